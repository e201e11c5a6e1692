#pragma once

#include <array>
#include <cstdint>

#include "core/page_id.h"

namespace zk {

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

  // Puts a page into the table; a request for an id without a page is dropped.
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
