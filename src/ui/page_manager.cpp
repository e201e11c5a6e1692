#include "ui/page_manager.h"

namespace zk {

void PageManager::Register(PageId id, Page& page) {
  if (id < kTableSize) table_[id] = &page;
}

void PageManager::Run(Call call) {
  // A request for a page that does not exist is dropped, so the page on the
  // screen keeps working instead of nothing answering until the home button.
  if (Find(RequestedPage) == nullptr) RequestedPage = CurrentPage;
  const bool entered = call == Call::Poll && RequestedPage != CurrentPage;
  if (entered) CurrentPage = RequestedPage;
  Page* page = Find(RequestedPage);
  if (page == nullptr) return;
  if (entered) {
    page->PageLoad();
    page->PageLoaded = true;
    page->PageDraw();
    return;
  }
  if (call == Call::Touch) {
    page->PageTouch();
    return;
  }
  if (!page->PageLoaded) {
    page->PageLoad();
    page->PageLoaded = true;
  }
  page->PagePoll();
}

}  // namespace zk
