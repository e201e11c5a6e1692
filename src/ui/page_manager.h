#pragma once

#include <array>
#include <cstdint>

namespace zk {

// Page ids as the controller numbers them.
enum PageId : std::uint32_t {
  kPageNone = 0,
  kPageMain = 3,
  kPageSelectProduct = 4,
  kPageSearchForNewProducts = 5,
  kPageSetup = 8,
  kPageCharging = 10,
  kPageInformation = 13,
  kPageKeyboardNumeric = 14,
  kPageKeyboardAlphaNumeric = 15,
  kPageStart = 17,
  kPageResetPassword = 18,
  kPageRemoveProductSelect = 20,
  kPageSliderAdjust = 26,
  kPageStopAll = 30,
  kPageTools = 31,
  kPageSoftwareUpdate1 = 33,
  kPageSelectRepeaters = 38,
  kPageHelp = 40,
  kPageDcc = 51,
};

// One full-screen page. The manager runs PageLoad before every PageDraw, so a
// page is loaded afresh each time it is entered.
class Page {
 public:
  virtual ~Page() = default;
  // Fill the widgets from the layout file and reset the page's entry state.
  virtual void PageLoad() = 0;
  // The screen is the page's: clear it and draw everything.
  virtual void PageDraw() = 0;
  virtual void PageTouch() {}
  virtual void PagePoll() {}
  // Home button while the page is current.
  virtual void PageLeave() {}

  bool PageLoaded = false;
};

class PageManager {
 public:
  static constexpr std::uint32_t kTableSize = 58;
  enum class Call : std::uint8_t { Poll = 0, Touch = 1 };

  // Puts a page into the table; an id without a page is ignored when requested.
  void Register(PageId id, Page& page);
  // Touch events and the 100 ms poll, from the main loop.
  void Run(Call call);
  Page* Find(std::uint32_t id) const { return id < kTableSize ? table_[id] : nullptr; }

  std::uint32_t RequestedPage = kPageStart;
  std::uint32_t CurrentPage = kPageNone;

 private:
  std::array<Page*, kTableSize> table_{};
};

}  // namespace zk
