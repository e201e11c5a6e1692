#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// The hub for software and files: the controller's own update from the
// companion program on the PC, with its progress and the free storage, and
// the ways to the file copy, file delete and program update pages.
class PageSoftwareUpdate final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageSoftwareUpdate1;

  explicit PageSoftwareUpdate(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  void DrawFreeStorage();
  void DrawStatus(const char* text);
  void DrawRunning();
  void StartUpdate();
  void StatusChanged(std::uint8_t status);
  void AllLoaded();

  std::array<Widget, 8> b_{};
  std::array<Widget, 7> f_{};
  std::array<Widget, 2> bars_{};
  std::uint8_t shownStatus_ = 0;
  int shownFile_ = -1;
  int shownOverall_ = -1;
};

}  // namespace zk
