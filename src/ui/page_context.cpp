/*
 * Hands a help request to the help page with its topic and return page.
 */
#include "ui/page_context.h"

#include "core/bytes.h"
#include "ui/page_manager.h"

namespace zk {

void PageContext::RequestHelp(const char* topic, PageId returnPage) {
  CopyText(Help.topic, topic);
  Help.returnPage = returnPage;
  Pages.RequestedPage = kPageHelp;
}

}  // namespace zk
