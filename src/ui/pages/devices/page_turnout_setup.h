#pragma once

#include <array>
#include <cstdint>

#include "devices/accessory_control.h"
#include "ui/pages/devices/device_page.h"
#include "ui/pages/page_base.h"

namespace zk {

// Setup of the turnout module under control: its name and password, each
// output's style and name, the turnout type, and the save that stores them
// in the module.
class PageTurnoutSetup final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageTurnoutSetup;

  explicit PageTurnoutSetup(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

 private:
  // Idle, then the module's store status through its stages, then the
  // product list when the password changed.
  enum class SaveState : std::uint8_t { Idle, Started, Storing, Finishing, ListWrite };

  void KeyboardReturned();
  void DrawStyle(std::size_t n);
  void DrawType();
  void DrawPassword();
  void StartSave();
  void SaveStep();
  void SaveEnded();
  bool EngineMessageShown();
  void LeaveFor(PageId next);

  std::array<Widget, 21> b_{};
  std::array<Widget, 9> f_{};
  std::array<Widget, 1> r_{};

  SaveState save_ = SaveState::Idle;
  int progress_ = 0;
  int shownProgress_ = -1;
  bool passwordChanged_ = false;
  bool listWriteAsked_ = false;
  EngineMessage engineMessage_;
  std::size_t editedOutput_ = 0;
  // What the screen shows; -1 and empty texts: nothing yet.
  int shownResponding_ = -1;
  int shownType_ = -1;
  std::array<int, kAccessoryOutputs> shownStyle_{};
  std::array<std::array<char, kOutputNameField>, kAccessoryOutputs> shownNames_{};
  std::array<char, 32> shownName_{};
  std::array<char, 13> shownPassword_{};
  bool textsShown_ = false;
};

}  // namespace zk
