#pragma once

#include <array>
#include <cstdint>

#include "ui/pages/page_base.h"

namespace zk {

// Lists the sound, light-effect or picture files of the selected product,
// or of the controller itself, four at a time, and deletes the one chosen:
// a product's through its control for software update, the controller's
// own in its file system, the pictures it needs kept.
class PageDeleteFile final : public ControllerPage {
 public:
  static constexpr PageId kId = kPageDeleteFile;
  static constexpr std::size_t kShown = 4;
  // A product's list reply holds at most this many ids.
  static constexpr std::size_t kMaxIds = 30;
  static constexpr std::size_t kMaxOwnFiles = 64;

  explicit PageDeleteFile(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  enum State : std::uint8_t {
    kIdle = 0,
    kReady = 2,
    kListAsked = 3,
    kNameAsked = 5,
    kTakingControl = 6,
    kDeleting = 7,
    kReleasing = 8,
    kDeletingOwn = 9,
  };
  std::uint8_t PageState() const { return state_; }
  // The names shown, "" where none is.
  const char* ShownName(std::size_t entry) const { return names_[entry].data(); }

 private:
  bool OwnChosen() const;
  void DrawProduct();
  void DrawEntries();
  void DrawProgress(int value);
  void StartList(std::uint8_t item);
  void ListArrived(std::span<const char> reply);
  void ShowFrom(std::size_t first);
  void AskNextName();
  void NameArrived(const char* name);
  void ListStep();
  void StartDelete();
  void DeleteOwn();
  bool InUsePicture(const char* name) const;
  void DeleteStep();
  void Fail(const char* text);
  bool StepDone();
  std::uint8_t Settled() const;

  std::array<Widget, 10> b_{};
  std::array<Widget, 7> f_{};
  Widget bar_{};
  std::uint8_t state_ = kIdle;
  std::uint32_t productAddress_ = 0;
  // Data item 0 sound, 1 light effect, 2 picture; the type buttons' order.
  std::uint8_t item_ = 0;
  bool listed_ = false;
  // A product's file ids, or the controller's own file indices.
  std::array<int, kMaxOwnFiles> files_{};
  std::size_t fileCount_ = 0;
  std::size_t first_ = 0;
  std::array<std::array<char, 32>, kShown> names_{};
  std::size_t asking_ = 0;
  int pollsLeft_ = 0;
  int chosen_ = -1;
  std::array<char, 32> chosenName_{};
  int shownProgress_ = -1;
};

}  // namespace zk
