#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/devices/device_page.h"
#include "ui/pages/page_base.h"

namespace zk {

// Setup of the power supply under control: its name and password, the
// option of the EBX-75, and the save that stores them in the supply.
class PagePowerSupplySetup final : public ControllerPage {
 public:
  static constexpr PageId kId = kPagePowerSupplySetup;

  explicit PagePowerSupplySetup(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;
  void PageLeave() override;

 private:
  // Idle, then the supply's store status through its stages, then the
  // product list when the name or password changed.
  enum class SaveState : std::uint8_t { Idle, Started, Storing, Finishing, ListWrite };

  void KeyboardReturned();
  void DrawOption();
  void DrawPassword();
  void StartSave();
  void SaveStep();
  void SaveEnded();
  bool EngineMessageShown();
  void LeaveFor(PageId next);

  std::array<Widget, 12> b_{};
  std::array<Widget, 3> f_{};
  std::array<Widget, 1> r_{};

  bool ebx75_ = false;
  SaveState save_ = SaveState::Idle;
  int progress_ = 0;
  int shownProgress_ = -1;
  bool nameChanged_ = false;
  bool passwordChanged_ = false;
  bool listWriteAsked_ = false;
  EngineMessage engineMessage_;
  // What the screen shows; -1 and empty texts: nothing yet.
  int shownResponding_ = -1;
  int shownOption_ = -1;
  std::array<char, 32> shownName_{};
  std::array<char, 13> shownPassword_{};
  bool textsShown_ = false;
};

}  // namespace zk
