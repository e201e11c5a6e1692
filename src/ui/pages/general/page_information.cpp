/*
 * Shows the controller's message page. A caller stores the text with ShowMessage, may name the
 * first and third answers, and requests the page. PagePoll wraps the text into three centred
 * lines, and PageDraw shows each button whose shown bit is set in MessageAnswer. A touch on a
 * shown button sets its chosen bit and returns to MessageReturnPage. ShowMessage must come before
 * SetMessageAnswerA and SetMessageAnswerC, because it can clear MessageAnswer.
 */
#include "ui/pages/general/page_information.h"

#include <algorithm>

#include "core/bytes.h"
#include "products/product_control.h"

namespace zk {

namespace {
enum : std::size_t {
  kFrame = 0,
  kMiddleButton = 1,
  kFirstButton = 2,
  kThirdButton = 3,
  kExtra = 4
};
enum : std::size_t { kFirstCaption = 0, kMiddleCaption = 1, kThirdCaption = 2, kTitle = 3 };
constexpr std::size_t kScanChars = 100;
constexpr std::array<std::int16_t, 3> kLineY = {115, 133, 151};
}  // namespace

void PageInformation::ShowMessage(const char* text) {
  CopyText(message_, text);
  messageChanged_ = true;
  // A new question starts with no answer bits, but while this page is already the requested one
  // the bits set for it are kept.
  if (c_.Pages.RequestedPage != kPageInformation) MessageAnswer = 0;
}

void PageInformation::SetMessageAnswerA(const char* caption) {
  CopyText(captions_[0], caption);
  MessageAnswer |= kAnswerFirstShown;
}

void PageInformation::SetMessageAnswerC(const char* caption) {
  CopyText(captions_[2], caption);
  MessageAnswer |= kAnswerThirdShown;
}

void PageInformation::SplitLines(const char* message, std::array<Line, 3>& lines) {
  for (Line& line : lines) line[0] = '\0';
  // Copies message[from, to) into a line, capped at kLineChars so the terminator still fits in the
  // 36-character array.
  const auto copy = [&](std::size_t line, std::size_t from, std::size_t to) {
    const std::size_t n = std::min(to - from, kLineChars);
    std::copy_n(message + from, n, lines[line].begin());
    lines[line][n] = '\0';
  };
  std::size_t start = 0;
  std::size_t lastSpace = 0;
  std::size_t line = 0;
  for (std::size_t j = 0; j < kScanChars; ++j) {
    if (message[j] == '\0') {
      copy(line, start, j);
      return;
    }
    if (message[j] == ' ') lastSpace = j;
    // At j = start + 35 the line is one character too long, so it is cut at the last space seen,
    // which may be j itself. Example: a space at 30 and none up to 35 gives a first line of
    // characters 0..29, and the next line starts at 30.
    if (j - start + 1 > kLineChars) {
      // If no space was seen since the line began, the scan stops and this line and the later ones
      // stay empty.
      if (lastSpace == 0) return;
      copy(line, start, lastSpace);
      if (++line == lines.size()) return;
      // The next line begins with the space it was broken at.
      start = lastSpace;
      lastSpace = 0;
    }
  }
}

void PageInformation::PageLoad() {
  UseLayout("KE PageInformation");
  LoadButtons(b_);
  LoadFields(f_);
  for (std::size_t i = 0; i < lineFields_.size(); ++i) {
    // The message lines are built here, not read from the layout: three rows 320 wide and 18 high,
    // at y 115, 133 and 151.
    lineFields_[i] = Widget{.x = 0,
                            .y = kLineY[i],
                            .width = 320,
                            .height = 18,
                            .font = kFontMedium,
                            .flags = TextCentred,
                            .foreground = 0xF800,
                            .background = 0xFFFF};
  }
}

void PageInformation::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawLabel(f_[kTitle], "Information");
  c_.Ui.DrawWidget(b_[kExtra]);
  if ((MessageAnswer & kAnswerFirstShown) != 0) {
    c_.Ui.DrawWidget(b_[kFirstButton]);
    c_.Ui.DrawLabel(f_[kFirstCaption], captions_[0].data());
  }
  // When no answer is named, a middle Exit button is supplied so the page can still be left.
  if ((MessageAnswer & (kAnswerFirstShown | kAnswerMiddleShown | kAnswerThirdShown)) == 0) {
    MessageAnswer |= kAnswerMiddleShown;
    CopyText(captions_[1], "Exit");
  }
  if ((MessageAnswer & kAnswerMiddleShown) != 0) {
    c_.Ui.DrawWidget(b_[kMiddleButton]);
    c_.Ui.DrawLabel(f_[kMiddleCaption], captions_[1].data());
  }
  if ((MessageAnswer & kAnswerThirdShown) != 0) {
    c_.Ui.DrawWidget(b_[kThirdButton]);
    c_.Ui.DrawLabel(f_[kThirdCaption], captions_[2].data());
  }
}

void PageInformation::PagePoll() {
  if (!messageChanged_) return;
  SplitLines(message_.data(), lines_);
  // Every line is drawn, an empty one too: a message that replaces the one
  // on the screen leaves nothing of it.
  for (std::size_t i = 0; i < lines_.size(); ++i) c_.Ui.DrawLabel(lineFields_[i], lines_[i].data());
  messageChanged_ = false;
}

void PageInformation::PageTouch() {
  struct Answer {
    std::size_t button;
    std::uint16_t shown;
    std::uint16_t chosen;
  };
  constexpr std::array<Answer, 3> kAnswers = {
      Answer{kFirstButton, kAnswerFirstShown, kAnswerFirstChosen},
      Answer{kMiddleButton, kAnswerMiddleShown, kAnswerMiddleChosen},
      Answer{kThirdButton, kAnswerThirdShown, kAnswerThirdChosen}};
  for (const Answer& a : kAnswers) {
    // An answer counts only if its button is both shown and pressed. The chosen bit is added
    // beside the shown bit, so the asking page tests the chosen bits.
    if ((MessageAnswer & a.shown) == 0 || !Pressed(b_[a.button])) continue;
    MessageAnswer |= a.chosen;
    c_.Dialogs.Finish(DialogOutcome::Accepted);
    c_.Pages.RequestedPage = MessageReturnPage;
    c_.Control.LeaveLocomotivePages();
  }
}

}  // namespace zk
