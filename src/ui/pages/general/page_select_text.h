#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// SelectTextResult: how the text selection page was left.
enum SelectTextResultValue : std::uint8_t {
  kSelectTextNone = 0,
  kSelectTextChosen = 1,
  kSelectTextCancelled = 2,
  kSelectTextNextPage = 3,
  kSelectTextPreviousPage = 4,
};

// Up to six rows of text, or pages of six file names, one of which the user
// touches; the page that asked reads the choice when it is back.
class PageSelectText final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageSelectText;
  static constexpr int kRows = 6;
  static constexpr std::size_t kRowChars = 24;
  static constexpr std::size_t kFileNameChars = 22;
  static constexpr std::size_t kMaxFiles = 64;

  explicit PageSelectText(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;

  // Row 0 first empties every row.
  void SelectTextAddRow(int row, const char* text);
  // The chosen row's text.
  const char* SelectTextGetChoice() const { return rows_[0].data(); }
  // In file mode, the chosen row's file index (its name may be longer than
  // the row shows); -1 otherwise.
  int ChosenFile() const { return fileMode_ ? rowFiles_[static_cast<std::size_t>(ChosenRow)] : -1; }
  // What the caller sets before it requests the page.
  void SetTitle(const char* text);
  void SetReturnPage(PageId page) { returnPage_ = page; }
  // File mode: the names of these files, six to a page, from the first page.
  void UseFiles(const int* indices, std::size_t count);
  // Row mode: no rows yet, both arrows offered until SetRowArrows says otherwise.
  void UseRows();
  // Whether the caller has a next or an earlier screen of rows to give.
  void SetRowArrows(bool more, bool earlier) {
    rowMore_ = more;
    rowEarlier_ = earlier;
  }

  std::uint8_t SelectTextResult = kSelectTextNone;
  int ChosenRow = 0;

 private:
  void FillFilePage();
  bool More() const;
  bool Earlier() const { return fileMode_ ? filePage_ > 0 : rowEarlier_; }
  void Finish(std::uint8_t result);

  std::array<Widget, 4> b_{};
  Widget title_{};
  std::array<Widget, kRows> rowFields_{};
  std::array<std::array<char, kRowChars + 1>, kRows> rows_{};
  int rowCount_ = 0;
  std::array<char, kRowChars + 1> titleText_{};
  PageId returnPage_ = kPageMain;
  bool fileMode_ = false;
  bool rowMore_ = true;
  bool rowEarlier_ = true;
  std::array<int, kMaxFiles> files_{};
  std::size_t fileCount_ = 0;
  std::array<int, kRows> rowFiles_{};
  int filePage_ = 0;
};

}  // namespace zk
