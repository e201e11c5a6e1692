#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

class PageSelectText;

// Sends one of the controller's sound, picture, light-effect or
// accessory-project files to the selected product: the product's control
// for software update is taken, an old file of the same name deleted, the
// file written and read back, and the control given back.
class PageCopyFile final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageCopyFile;
  static constexpr std::uint32_t kProgressMaximum = 200;

  // The controller's files of a type are chosen on the text selection page.
  PageCopyFile(PageContext& context, PageSelectText& selectText)
      : ControllerPage(context, kId), selectText_(selectText) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  // Page states; the numbers are the controller's own.
  enum State : std::uint8_t {
    kIdle = 0,
    kReady = 2,
    kTakingControl = 3,
    kDeletingOld = 4,
    kSending = 5,
    kReadingBack = 6,
    kReleasing = 7,
  };
  std::uint8_t PageState() const { return state_; }
  std::uint32_t Progress() const { return progress_; }

 private:
  void TakeChoices();
  void DrawProduct();
  void DrawFileName();
  void DrawProgress();
  bool TakesProjects() const;
  void ListFiles(std::size_t type);
  void StartCopy();
  void Step();
  void Fail(const char* text);
  void SetProgress(std::uint32_t value);
  // Takes a step's done bit; false while the step still runs.
  bool StepDone();

  PageSelectText& selectText_;
  std::array<Widget, 10> b_{};
  std::array<Widget, 8> f_{};
  Widget bar_{};
  std::uint8_t state_ = kIdle;
  std::uint32_t productAddress_ = 0;
  std::array<char, 32> fileName_{};
  // The type whose list the text selection page shows; -1 when none does.
  int listedType_ = -1;
  std::uint32_t progress_ = 0;
  std::uint32_t shownProgress_ = 0;
};

}  // namespace zk
