#pragma once

#include <cstdint>

#include "core/page_id.h"

namespace zk {

enum class PanelAnswer : std::uint8_t { None, Yes, No };

// What the parts below the pages may ask of the screen: a reply handler that
// must tell the user something, or a part that opens a page when its work
// is done. The controller implements it; nothing below the pages sees them.
class ControllerPanel {
 public:
  virtual ~ControllerPanel() = default;
  // The message page with `text`, returning to `returnPage` when answered.
  virtual void ShowMessage(const char* text, PageId returnPage) = 0;
  virtual void RequestPage(PageId page) = 0;
  // A question with the answers "Yes" and "No", returning to `returnPage`
  // when answered; TakeAnswer gives the answer once, when it was given.
  virtual void AskYesNo(const char* question, PageId returnPage) = 0;
  virtual PanelAnswer TakeAnswer() = 0;
};

}  // namespace zk
