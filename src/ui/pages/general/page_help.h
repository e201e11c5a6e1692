#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// One topic of the help file "KE Help", with up to two links to others.
class PageHelp final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageHelp;

  explicit PageHelp(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

 private:
  using Link = std::array<char, 32>;
  void DrawHelpTopic();
  void FollowLink(const Link& link);
  void Fail(const char* message);
  static bool IsLink(const Link& link);

  std::array<Widget, 5> b_{};
  std::array<Widget, 2> f_{};
  Link firstLink_{};
  Link secondLink_{};
};

}  // namespace zk
