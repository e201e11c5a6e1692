#pragma once

#include <array>
#include <cstdint>

#include "ui/dialogs.h"
#include "ui/pages/page_base.h"

namespace zk {

// The controller's one message page: a message of up to three lines and up to
// three answers; the asking page reads MessageAnswer when it is back.
class PageInformation final : public ControllerPage {
 public:
  static constexpr std::size_t kMessageChars = 99;
  static constexpr std::size_t kCaptionChars = 24;
  static constexpr std::size_t kLineChars = 35;
  using Line = std::array<char, kLineChars + 1>;

  static constexpr PageId kId = kPageInformation;

  explicit PageInformation(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  void ShowMessage(const char* text);
  void SetMessageAnswerA(const char* caption);
  void SetMessageAnswerC(const char* caption);

  // The message cut into display lines at spaces; a first line that cannot
  // be broken gives no line at all.
  static void SplitLines(const char* message, std::array<Line, 3>& lines);

  const char* Message() const { return message_.data(); }

  std::uint16_t MessageAnswer = 0;
  std::uint32_t MessageReturnPage = kPageMain;

 private:
  std::array<char, kMessageChars + 1> message_{};
  std::array<std::array<char, kCaptionChars + 1>, 3> captions_{};  // first, middle, third
  bool messageChanged_ = false;
  std::array<Line, 3> lines_{};
  std::array<Widget, 5> b_{};
  std::array<Widget, 4> f_{};
  std::array<Widget, 3> lineFields_{};
};

}  // namespace zk
