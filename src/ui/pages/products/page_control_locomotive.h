#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

struct LocomotiveSlot;
struct LocomotiveStatus;
class PageProductBasicSetup;

// Where the user drives: the knob sets the speed of the selected locomotive
// (or its link), the arrow reverses it, eight function buttons at a time
// switch its lights, sounds and actions, and the page shows its picture,
// name, speed, link, radio contact, load and faults.
class PageControlLocomotive final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageControlLocomotive;
  static constexpr int kFunctionButtons = 8;

  PageControlLocomotive(PageContext& context, PageProductBasicSetup& basicSetup)
      : ControllerPage(context, kId), basicSetup_(basicSetup) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  // The function shown by button 0: 0 or 8.
  int ButtonPage() const { return buttonPage_; }
  bool ReadingButtons() const { return readPosition_ < kNotReading; }

 private:
  static constexpr int kNotReading = 16;

  void ControlJustTaken(LocomotiveSlot& selected);
  void LoadUserButtons(const LocomotiveSlot& selected);
  void ReadButtonsStep();
  void DrawLink(const LocomotiveSlot& selected);
  void DrawFunctionButton(int i, const LocomotiveSlot& selected);
  void DrawFunctionButtons(const LocomotiveSlot& selected);
  void DrawDirection(const LocomotiveSlot& selected);
  void DrawSpeed();
  const LocomotiveStatus& Status(const LocomotiveSlot& selected) const;
  void DrawStatus(const LocomotiveSlot& selected);
  void DrawFault(const LocomotiveSlot& selected);
  void DrawUserLoad(const LocomotiveSlot& selected);

  void FunctionPressed(int i, LocomotiveSlot& selected);
  void FunctionReleased(LocomotiveSlot& selected);
  void SetFunction(LocomotiveSlot& selected, int function, bool on);
  void Reverse(LocomotiveSlot& selected);
  void LinkPressed(LocomotiveSlot& selected);
  void UnlinkPressed(LocomotiveSlot& selected);
  void SetupPressed(const LocomotiveSlot& selected);
  void ChooseAnotherLocomotive();
  void LeaveFor(PageId page);
  int FunctionButtonAt(int x, int y) const;

  PageProductBasicSetup& basicSetup_;
  std::array<Widget, 15> b_{};
  std::array<Widget, 7> f_{};
  std::array<Widget, kFunctionButtons> buttons_{};
  std::array<Widget, kFunctionButtons> lamps_{};

  std::uint8_t buttonPage_ = 0;
  int readPosition_ = kNotReading;
  bool functionsEnabled_ = true;
  bool firstPoll_ = false;
  bool linkRedraw_ = false;
  bool functionsRedraw_ = false;
  // What the screen shows, so that a poll redraws only what changed; -1:
  // nothing yet.
  std::int32_t shownSpeed_ = -1;
  int shownPercent1_ = -1;
  int shownPercent2_ = -1;
  int shownUserLoad_ = -1;
  int shownFaultWord_ = -1;
};

}  // namespace zk
