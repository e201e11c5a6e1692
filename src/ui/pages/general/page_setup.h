#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// The controller's own settings: name, password, brightness, keyboard layout,
// automatic power-off, repeaters; and their save to the file system.
class PageSetup final : public ControllerPage {
 public:
  static constexpr std::size_t kPasswordChars = 12;
  static constexpr std::size_t kNameChars = 30;

  static constexpr PageId kId = kPageSetup;

  explicit PageSetup(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  // One step of the save per poll; the progress 0..4 it has reached.
  int ConfigSaveStep();
  std::uint8_t SaveStep() const { return saveStep_; }

 private:
  void DrawBrightness();
  void DrawKeyboardLayout();
  void DrawAutoPowerOff();
  void StartSave();
  bool WriteCalibrationFile();
  void SaveRefused();
  bool FsReady();

  std::array<Widget, 15> b_{};
  std::array<Widget, 9> f_{};
  std::array<Widget, 2> r_{};
  std::uint8_t saveStep_ = 0;
  int saveProgress_ = 0;
  int shownProgress_ = 0;
  BusyHold saveBusy_;
  int shownBrightness_ = -1;
};

}  // namespace zk
