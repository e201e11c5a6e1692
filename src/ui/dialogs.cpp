/*
 * Hands a page's question to the message page, the text or number keyboard, or the slider, and
 * remembers which ticket opened it. Each opener records the kind and ticket through Open and
 * passes the ticket's return page to the chosen page. The dialog page reports how it ended through
 * Finish, and the asking page reads the answer, number or text with Take, using the same ticket,
 * once.
 */
#include "ui/dialogs.h"

#include "core/bytes.h"
#include "ui/page_manager.h"
#include "ui/pages/general/page_information.h"
#include "ui/pages/general/page_keyboard_alpha_numeric.h"
#include "ui/pages/general/page_keyboard_numeric.h"
#include "ui/pages/general/page_slider_adjust.h"

namespace zk {

// Clearing outcome_ here drops any result that an earlier dialog left untaken.
void Dialogs::Open(Kind kind, DialogTicket ticket) {
  open_ = kind;
  ticket_ = ticket;
  outcome_ = DialogOutcome::None;
}

void Dialogs::Message(const char* text, PageId returnPage) {
  // Kind None makes Finish record nothing, so a message never yields a result to its page.
  Open(Kind::None, DialogTicket{returnPage});
  information_.ShowMessage(text);
  information_.MessageReturnPage = returnPage;
  pages_.RequestedPage = kPageInformation;
}

void Dialogs::Ask(DialogTicket ticket, const char* question, const char* first, const char* third) {
  Open(Kind::Question, ticket);
  information_.ShowMessage(question);
  information_.SetMessageAnswerA(first);
  information_.SetMessageAnswerC(third);
  information_.MessageReturnPage = ticket.returnPage;
  pages_.RequestedPage = kPageInformation;
}

void Dialogs::EditText(DialogTicket ticket, const char* prompt, std::uint8_t minimumLength,
                       std::uint8_t maximumLength) {
  Open(Kind::Text, ticket);
  text_.Open(prompt, minimumLength, maximumLength, ticket.returnPage);
}

void Dialogs::EditNumber(DialogTicket ticket, const NumericRequest& request) {
  Open(Kind::Number, ticket);
  number_.Request = request;
  // The ticket's return page replaces any returnPage the caller put in the request.
  number_.Request.returnPage = ticket.returnPage;
  pages_.RequestedPage = kPageKeyboardNumeric;
}

void Dialogs::Slide(DialogTicket ticket, const SliderRequest& request) {
  Open(Kind::Slider, ticket);
  slider_.Request = request;
  slider_.Request.returnPage = ticket.returnPage;
  pages_.RequestedPage = kPageSliderAdjust;
}

void Dialogs::Finish(DialogOutcome outcome) {
  if (open_ != Kind::None) outcome_ = outcome;
}

DialogResult Dialogs::Take(DialogTicket ticket) {
  DialogResult result;
  // An empty result comes back while no dialog is open or finished, or for another ticket; in that
  // last case the pending result stays for its own ticket.
  if (open_ == Kind::None || outcome_ == DialogOutcome::None || !(ticket == ticket_)) {
    return result;
  }
  result.outcome = outcome_;
  switch (open_) {
    case Kind::Question:
      result.answer = information_.MessageAnswer;
      break;
    case Kind::Text:
      // Points into the keyboard page's own buffer rather than holding a copy.
      result.text = text_.KeyboardText.data();
      break;
    case Kind::Number:
      result.value = number_.NumericValue;
      break;
    case Kind::Slider:
      result.value = slider_.Request.value;
      break;
    case Kind::None:
      break;
  }
  // Clearing both means a second Take with the same ticket gets an empty result.
  open_ = Kind::None;
  outcome_ = DialogOutcome::None;
  return result;
}

void Dialogs::SetSliderTarget(std::uint8_t kind, SliderTarget& target) {
  if (kind < sliderTargets_.size()) sliderTargets_[kind] = &target;
}

SliderTarget* Dialogs::SliderTargetFor(std::uint8_t kind) const {
  return kind < sliderTargets_.size() ? sliderTargets_[kind] : nullptr;
}

}  // namespace zk
