/*
 * Shows up to kRows text rows to pick from. The rows are either fed by the caller through
 * SelectTextAddRow or are file names read page by page. A pick, a cancel or a page request sets
 * SelectTextResult and requests the return page. In file mode, paging happens here and redraws the
 * page instead.
 */
#include "ui/pages/general/page_select_text.h"

#include <algorithm>

#include "core/bytes.h"
#include "storage/file_system.h"

namespace zk {

namespace {
enum : std::size_t { kFrame = 0, kCancel = 1, kPrevious = 2, kNext = 3 };
constexpr std::uint16_t kRowLight = 0xFFFF, kRowShaded = 0xC638;
}  // namespace

void PageSelectText::SelectTextAddRow(int row, const char* text) {
  // Row 0 starts a new list; any other row number only appends in call order, and rows past kRows
  // are dropped.
  if (row == 0) {
    for (auto& r : rows_) r.fill('\0');
    rowCount_ = 0;
  }
  if (rowCount_ >= kRows) return;
  CopyText(rows_[static_cast<std::size_t>(rowCount_++)], text);
}

void PageSelectText::SetTitle(const char* text) {
  CopyText(titleText_, text);
}

void PageSelectText::UseFiles(const int* indices, std::size_t count) {
  fileMode_ = true;
  fileCount_ = std::min(count, kMaxFiles);
  for (std::size_t i = 0; i < fileCount_; ++i) files_[i] = indices[i];
  filePage_ = 0;
}

void PageSelectText::UseRows() {
  fileMode_ = false;
  for (auto& r : rows_) r.fill('\0');
  rowCount_ = 0;
  // In row mode More() returns rowMore_, so next stays offered and the caller answers the page
  // results by refilling the rows.
  rowMore_ = true;
  rowEarlier_ = true;
}

void PageSelectText::PageLoad() {
  UseLayout("KE PageSelectText");
  LoadButtons(b_);
  c_.Ui.LoadFieldWidget(title_, 0);
  for (int i = 0; i < kRows; ++i) {
    Widget& row = rowFields_[static_cast<std::size_t>(i)];
    row.x = 0;
    // Rows are 28 high from y 30, with odd rows shaded; row 2 sits at y 86 on a light background.
    row.y = static_cast<std::int16_t>(30 + 28 * i);
    row.width = 320;
    row.height = 28;
    row.font = kFontLarge;
    row.flags = 0;
    row.foreground = 0x0000;
    row.background = i % 2 == 0 ? kRowLight : kRowShaded;
  }
  SelectTextResult = kSelectTextNone;
}

bool PageSelectText::More() const {
  if (!fileMode_) return rowMore_;
  // Next is offered once the file count reaches the end of the current page.
  return fileCount_ >= static_cast<std::size_t>(filePage_ + 1) * kRows;
}

void PageSelectText::FillFilePage() {
  for (auto& r : rows_) r.fill('\0');
  rowFiles_.fill(-1);
  rowCount_ = 0;
  for (int k = 0; k < kRows; ++k) {
    const std::size_t i = static_cast<std::size_t>(filePage_ * kRows + k);
    if (i >= fileCount_) break;
    std::array<char, kFileNameChars + 1> name{};
    // A file whose name cannot be read is skipped, so the rows close up; rowFiles_ keeps each
    // row's file index and -1 for empty rows.
    if (c_.Fs.FsGetHeaderField(files_[i], 0, name) == 0) continue;
    rowFiles_[static_cast<std::size_t>(rowCount_)] = files_[i];
    CopyText(rows_[static_cast<std::size_t>(rowCount_++)], name.data());
  }
}

void PageSelectText::PageDraw() {
  ClearScreen();
  for (const Widget& b : b_) c_.Ui.DrawWidget(b);
  DrawFittedLabel(title_, titleText_.data());
  if (fileMode_) FillFilePage();
  // An unavailable next or previous key is painted over with 0xFFFF.
  if (!More()) c_.Ui.FillWidget(b_[kNext], 0xFFFF);
  if (!Earlier()) c_.Ui.FillWidget(b_[kPrevious], 0xFFFF);
  for (int i = 0; i < kRows; ++i) {
    const auto r = static_cast<std::size_t>(i);
    DrawFittedLabel(rowFields_[r], rows_[r].data());
  }
}

void PageSelectText::Finish(std::uint8_t result) {
  SelectTextResult = result;
  c_.Pages.RequestedPage = returnPage_;
}

void PageSelectText::PageTouch() {
  if (!IsPress()) return;
  for (int k = 0; k < rowCount_; ++k) {
    if (Pressed(rowFields_[static_cast<std::size_t>(k)])) {
      ChosenRow = k;
      // The chosen text is copied into rows_[0], where the caller reads it along with ChosenRow;
      // cancel clears rows_[0] instead.
      if (k != 0) rows_[0] = rows_[static_cast<std::size_t>(k)];
      Finish(kSelectTextChosen);
      return;
    }
  }
  if (Pressed(b_[kCancel])) {
    rows_[0].fill('\0');
    Finish(kSelectTextCancelled);
  } else if (Pressed(b_[kNext]) && More()) {
    // File mode pages here, while row mode hands paging back to the caller through the result.
    if (fileMode_) {
      ++filePage_;
      PageDraw();
    } else {
      Finish(kSelectTextNextPage);
    }
  } else if (Pressed(b_[kPrevious]) && Earlier()) {
    if (fileMode_) {
      --filePage_;
      PageDraw();
    } else {
      Finish(kSelectTextPreviousPage);
    }
  }
}

}  // namespace zk
