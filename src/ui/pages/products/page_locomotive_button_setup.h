#pragma once

#include <array>
#include <cstdint>

#include "core/slider_target.h"
#include "ui/pages/page_base.h"

namespace zk {

class PageSelectText;
class PageSelectButton;
struct ButtonDefinition;

// The selected locomotive's function buttons, one at a time: what each one
// does (a light effect, a sound or an action), its picture, name, effect,
// outputs, volume or brightness, latching or momentary, and the DCC function
// it also answers to. Every change goes to the locomotive at once, the
// brightness while the slider moves; the locomotive setup page's save stores
// the table.
class PageLocomotiveButtonSetup final : public ControllerPage, public SliderTarget {
 public:
  static constexpr PageId kId = kPageLocomotiveButtonSetup;
  static constexpr int kButtons = 16;
  // Effect names are read six to a selection screen.
  static constexpr int kNamesPerScreen = 6;
  static constexpr std::uint32_t kReplyMs = 4000;

  PageLocomotiveButtonSetup(PageContext& context, PageSelectText& selectText,
                            PageSelectButton& selectButton)
      : ControllerPage(context, kId), selectText_(selectText), selectButton_(selectButton) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  // The brightness slider: the button's light effect follows the knob.
  void ApplySliderValue(std::uint8_t kind, std::int32_t value) override;

  // The way in from the locomotive's other setup pages: the button last
  // edited is read again from the locomotive when the page opens.
  static void Open(PageContext& context);

  // The button being edited, kept between visits.
  int CurrentButton() const { return button_; }
  bool ReadingEffects() const { return listRequested_ || reading_; }

 private:
  enum class Selection : std::uint8_t { None, Light, Sound, Action };

  ButtonDefinition& Definition();
  bool HasSound() const;
  int OutputCount() const;
  std::uint16_t OutputState(int output) const;
  bool DccShown() const;

  void TakeReturns();
  bool TakeSelection();
  void TypeDefaults();
  void Send();
  void DrawHeader();
  void DrawDefinition();
  void DrawType();
  void DrawDcc();
  void ClearArea(std::size_t element);

  void ListStep();
  void StartNames();
  void NameStep();
  void OpenSelection();
  void EndReading(const char* status);

  void StepType();
  void ChooseEffect();
  void OpenSlider(bool volume);
  void LeaveFor(PageId page);

  PageSelectText& selectText_;
  PageSelectButton& selectButton_;

  std::array<Widget, 20> b_{};
  std::array<Widget, 5> f_{};
  std::array<Widget, 3> r_{};

  int button_ = 0;
  bool redraw_ = false;
  // The DCC word last read from the locomotive, as shown; -1: not read yet.
  int shownDcc_ = -1;
  // The effect list and the reading of its names for selection screen `screen_`.
  Selection selection_ = Selection::None;
  bool selectionOpen_ = false;
  bool listRequested_ = false;
  bool reading_ = false;
  std::array<std::uint8_t, 32> list_{};
  int screen_ = 0;
  int nameNext_ = 0;
  int nameEnd_ = 0;
  bool nameAsked_ = false;
  int namesRead_ = 0;
};

}  // namespace zk
