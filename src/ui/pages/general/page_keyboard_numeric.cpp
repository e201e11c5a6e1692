/*
 * Runs the number keyboard. Presses append up to kMaxTyped characters to typed_. OK turns them
 * into a value with ParseNumber and checks it against Request.minimum and Request.maximum. Only a
 * value in range is stored in NumericValue, sets NumericResult and requests Request.returnPage.
 */
#include "ui/pages/general/page_keyboard_numeric.h"

#include "core/bytes.h"
#include "products/product_control.h"
#include "ui/pages/general/page_keyboard_alpha_numeric.h"

namespace zk {

namespace {
// Records of "KE PageKeyboardNumeric" by role: B0..B9 are the digits.
enum : std::size_t {
  kMinus = 10,
  kPoint = 11,
  kBackspace = 12,
  kOk = 13,
  kCancel = 14,
  kBattery = 20,
};
enum : std::size_t { kValueField = 0, kFirstText = 1 };

// The characters ParseNumber reads over; spaces and tabs are passed but add nothing to the value.
bool InNumber(char ch) {
  return (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == ' ' || ch == '\t';
}
}  // namespace

std::int16_t PageKeyboardNumeric::ParseNumber(const char* text) {
  std::size_t end = 0;
  while (text[end] != '\0' && InNumber(text[end])) ++end;
  std::int32_t magnitude = 0;
  std::int32_t place = 1;
  int sign = 1;
  // Scanned right to left so each digit's place value is known. Example "12.5": the 5 is taken,
  // the point discards it, then 2 and 1 give 12.
  for (std::size_t i = end; i-- > 0;) {
    const char ch = text[i];
    if (ch == '-') {
      sign = -sign;
    } else if (ch == '.') {
      magnitude = 0;
      place = 1;
    } else if (ch >= '0' && ch <= '9') {
      magnitude += (ch - '0') * place;
      // Magnitude is held at 32767 and place stops growing at 100000, so "40000" gives 32767.
      if (magnitude > 32767) magnitude = 32767;
      if (place < 100000) place *= 10;
    }
  }
  return static_cast<std::int16_t>(sign * magnitude);
}

void PageKeyboardNumeric::PageLoad() {
  UseLayout("KE PageKeyboardNumeric");
  LoadButtons(b_);
  LoadFields(f_);
  typed_[0] = '\0';
}

void PageKeyboardNumeric::PageDraw() {
  ClearScreen();
  for (std::size_t i = 0; i < kBattery; ++i) c_.Ui.DrawWidget(b_[i]);
  c_.Ui.DrawLabel(f_[kValueField], "Value");
  c_.Ui.DrawWidget(b_[kBackspace]);
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  // Each text of the request is drawn in the field after the value field.
  for (std::size_t i = 0; i < Request.texts.size(); ++i) {
    c_.Ui.DrawLabel(f_[kFirstText + i], Request.texts[i].data());
  }
}

void PageKeyboardNumeric::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
}

void PageKeyboardNumeric::PageTouch() {
  if (!IsPress()) return;
  const auto append = [&](char ch) {
    const std::size_t n = BoundedLength(typed_);
    if (n >= kMaxTyped) return;
    typed_[n] = ch;
    typed_[n + 1] = '\0';
    c_.Ui.DrawLabel(f_[kValueField], typed_.data());
  };
  for (std::size_t digit = 0; digit <= 9; ++digit) {
    if (Pressed(b_[digit])) append(static_cast<char>('0' + digit));
  }
  if (Pressed(b_[kMinus])) append('-');
  if (Pressed(b_[kPoint])) append('.');
  if (Pressed(b_[kBackspace])) {
    const std::size_t n = BoundedLength(typed_);
    if (n > 0) typed_[n - 1] = '\0';
    c_.Ui.DrawLabel(f_[kValueField], typed_.data());
  }
  if (Pressed(b_[kOk])) {
    const std::int16_t value = ParseNumber(typed_.data());
    // Out of range, the error is shown in the value field while typed_ is kept, and the next key
    // press redraws the typed text.
    if (value < Request.minimum) {
      c_.Ui.DrawLabel(f_[kValueField], "Error - Value too low");
    } else if (value > Request.maximum) {
      c_.Ui.DrawLabel(f_[kValueField], "Error - Value too high");
    } else {
      NumericValue = value;
      NumericResult = kKeyboardAccepted;
      c_.Dialogs.Finish(DialogOutcome::Accepted);
      c_.Pages.RequestedPage = Request.returnPage;
      c_.Control.LeaveLocomotivePages();
    }
  }
  if (Pressed(b_[kCancel])) {
    NumericResult = kKeyboardCancelled;
    c_.Dialogs.Finish(DialogOutcome::Cancelled);
    c_.Pages.RequestedPage = Request.returnPage;
    c_.Control.LeaveLocomotivePages();
  }
}

}  // namespace zk
