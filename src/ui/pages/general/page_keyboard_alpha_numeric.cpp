/*
 * Runs the text keyboard. Open stores the prompt, the length limits and the return page, then
 * requests this page, and PageLoad clears the text and starts on capitals. Touches append
 * characters from the 27-key set chosen by keySet_. OK or cancel records KeyboardResult, finishes
 * the dialog and requests the return page. SetKeySet keeps the shift and symbols key images and
 * the drawn keys in step with keySet_.
 */
#include "ui/pages/general/page_keyboard_alpha_numeric.h"

#include <cstring>

#include "core/bytes.h"
#include "core/controller_configuration.h"
#include "products/product_control.h"
#include "ui/draw.h"

namespace zk {

namespace {
// Records of "KE PageKeyboardAlphaNumeric" by role.
enum : std::size_t {
  kOk = 0,
  kCancel = 1,
  kShift = 2,
  kSymbols = 3,
  kSpace = 4,
  kBackspace = 5,
  kHelp = 6,
  kBattery = 9,
};
enum : std::size_t { kPrompt = 0, kTextField = 1 };

// Images of the shift and symbols keys.
constexpr std::uint16_t kShiftOffImage = 4, kShiftOnImage = 5, kSymbols1Image = 6,
                        kSymbols2Image = 7;
constexpr std::uint16_t kSymbolsKeyInSymbols = 0, kSymbolsKeyInLetters = 1;
constexpr std::uint16_t kKeyCellImage = 2;
constexpr int kKeyWidth = 32, kKeyHeight = 41, kKeysTop = 60, kCaptionDown = 11;

// Each string gives the 27 key captions in cell order. The first pair is alphabetical and the
// second follows QWERTY row order, each as capitals and then small letters.
constexpr std::array<std::array<const char*, 2>, 2> kLetters = {{
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ.", "abcdefghijklmnopqrstuvwxyz."},
    {"QWERTYUIOPASDFGHJKL:ZXCVBNM", "qwertyuiopasdfghjkl;zxcvbnm"},
}};
constexpr const char* kSymbols1 = "1234567890!@#$%^&*()_-+',.?";
constexpr const char* kSymbols2 = "1234567890~:^={}|/<>`[]\"\\.?";

// Cells run in rows of ten from the top left, so cell i sits at column i % 10 and row i / 10.
// Example: cell 23 is at x 96, y 60 + 82 = 142, and cells 20..26 make up the short third row.
Widget KeyCell(std::size_t i) {
  return Widget{.x = static_cast<std::int16_t>(kKeyWidth * (i % 10)),
                .y = static_cast<std::int16_t>(kKeysTop + kKeyHeight * (i / 10)),
                .width = kKeyWidth,
                .height = kKeyHeight,
                .ImageSource = kImageSourceLayout,
                .ImageNumber = kKeyCellImage};
}
}  // namespace

void PageKeyboardAlphaNumeric::Open(const char* prompt, std::uint8_t minimumLength,
                                    std::uint8_t maximumLength, PageId returnPage) {
  CopyText(Request.prompt, prompt);
  Request.minimumLength = minimumLength;
  Request.maximumLength = maximumLength;
  Request.returnPage = returnPage;
  c_.Pages.RequestedPage = kPageKeyboardAlphaNumeric;
}

void PageKeyboardAlphaNumeric::PageLoad() {
  UseLayout("KE PageKeyboardAlphaNumeric");
  LoadButtons(b_);
  LoadFields(f_);
  keySet_ = KeySet::ShiftOn;
  b_[kShift].ImageNumber = kShiftOnImage;
  b_[kSymbols].ImageNumber = kSymbolsKeyInLetters;
  KeyboardText[0] = '\0';
}

const char* PageKeyboardAlphaNumeric::Keys() const {
  // Keyboard layout setting 1 picks the QWERTY order; any other value picks the alphabetical one.
  const auto& letters = kLetters[c_.Configuration.KeyboardLayout() == 1 ? 1 : 0];
  switch (keySet_) {
    case KeySet::ShiftOn:
      return letters[0];
    case KeySet::ShiftOff:
      return letters[1];
    case KeySet::Symbols1:
      return kSymbols1;
    case KeySet::Symbols2:
      return kSymbols2;
  }
  // Reached only if keySet_ holds a value outside the enum, in which case the keyboard falls back
  // to capitals.
  return letters[0];
}

// Passwords are masked on screen; what the caller receives is unchanged.
bool PageKeyboardAlphaNumeric::Secret() const {
  return std::strcmp(Request.prompt.data(), "Password") == 0;
}

void PageKeyboardAlphaNumeric::DrawText() {
  if (!Secret()) {
    c_.Ui.DrawLabel(f_[kTextField], KeyboardText.data());
    return;
  }
  // The mask starts zero-filled, so writing n stars leaves it terminated; its size matches
  // KeyboardText.
  std::array<char, kMaxText + 1> mask{};
  const std::size_t n = BoundedLength(KeyboardText);
  for (std::size_t i = 0; i < n; ++i) mask[i] = '*';
  c_.Ui.DrawLabel(f_[kTextField], mask.data());
}

void PageKeyboardAlphaNumeric::DrawKeys() {
  const char* keys = Keys();
  c_.Draw.SetCurrentColour(0xFFFF);
  for (std::size_t i = 0; i < kKeys; ++i) {
    const Widget cell = KeyCell(i);
    c_.Ui.DrawWidget(cell);
    const char caption[2] = {keys[i], '\0'};
    c_.Draw.SetCurrentColour(0xFFFF);
    c_.Draw.DrawText(kFontMedium, cell.x, cell.y + kCaptionDown, caption, kKeyWidth, TextCentred);
  }
}

void PageKeyboardAlphaNumeric::PageDraw() {
  ClearScreen();
  for (std::size_t i = 0; i < b_.size(); ++i) c_.Ui.DrawWidget(b_[i]);
  c_.Ui.DrawBatteryIndicator(true, b_[kBattery]);
  c_.Ui.DrawLabel(f_[kPrompt], Request.prompt.data());
  DrawText();
  DrawKeys();
}

void PageKeyboardAlphaNumeric::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
}

void PageKeyboardAlphaNumeric::SetKeySet(KeySet set) {
  keySet_ = set;
  switch (set) {
    case KeySet::ShiftOn:
      b_[kShift].ImageNumber = kShiftOnImage;
      break;
    case KeySet::ShiftOff:
      b_[kShift].ImageNumber = kShiftOffImage;
      break;
    case KeySet::Symbols1:
      b_[kShift].ImageNumber = kSymbols1Image;
      break;
    case KeySet::Symbols2:
      b_[kShift].ImageNumber = kSymbols2Image;
      break;
  }
  // The symbols key shows image 0 while a symbol set is up and image 1 while letters are up.
  b_[kSymbols].ImageNumber = (set == KeySet::Symbols1 || set == KeySet::Symbols2)
                                 ? kSymbolsKeyInSymbols
                                 : kSymbolsKeyInLetters;
  // Only the two mode keys and the key cells are redrawn; the prompt and the text are left as
  // drawn.
  c_.Ui.DrawWidget(b_[kShift]);
  c_.Ui.DrawWidget(b_[kSymbols]);
  DrawKeys();
}

void PageKeyboardAlphaNumeric::Append(char ch) {
  const std::size_t n = BoundedLength(KeyboardText);
  // Length is held at the smaller of Request.maximumLength and kMaxText. For example, a maximum of
  // 30 still stops at 25 characters, and further keys are ignored.
  if (n >= Request.maximumLength || n >= kMaxText) return;
  KeyboardText[n] = ch;
  KeyboardText[n + 1] = '\0';
  DrawText();
  const bool letters = keySet_ == KeySet::ShiftOn || keySet_ == KeySet::ShiftOff;
  // After a space the next word starts with a capital; after a capital the
  // keyboard drops back to small letters.
  if (ch == ' ' && letters) {
    SetKeySet(KeySet::ShiftOn);
  } else if (ch != ' ' && keySet_ == KeySet::ShiftOn) {
    SetKeySet(KeySet::ShiftOff);
  }
}

void PageKeyboardAlphaNumeric::PageTouch() {
  if (!IsPress()) return;
  // Taken before any handler runs, so shift and symbols act on the set that was up when the touch
  // began.
  const bool symbols = keySet_ == KeySet::Symbols1 || keySet_ == KeySet::Symbols2;
  if (Pressed(b_[kOk])) {
    // When the text is too short, the error replaces the shown text but KeyboardText keeps its
    // characters and the page stays.
    if (BoundedLength(KeyboardText) < Request.minimumLength) {
      c_.Ui.DrawLabel(f_[kTextField], "Error-To Few Characters");
    } else {
      KeyboardResult = kKeyboardAccepted;
      c_.Dialogs.Finish(DialogOutcome::Accepted);
      c_.Pages.RequestedPage = Request.returnPage;
      c_.Control.LeaveLocomotivePages();
    }
  }
  if (Pressed(b_[kCancel])) {
    KeyboardResult = kKeyboardCancelled;
    c_.Dialogs.Finish(DialogOutcome::Cancelled);
    c_.Pages.RequestedPage = Request.returnPage;
    c_.Control.LeaveLocomotivePages();
  }
  if (Pressed(b_[kShift])) {
    // In symbols, shift swaps between the two symbol sets; in letters, it swaps capitals and small
    // letters.
    if (symbols) {
      SetKeySet(keySet_ == KeySet::Symbols1 ? KeySet::Symbols2 : KeySet::Symbols1);
    } else {
      SetKeySet(keySet_ == KeySet::ShiftOn ? KeySet::ShiftOff : KeySet::ShiftOn);
    }
  }
  if (Pressed(b_[kSymbols])) SetKeySet(symbols ? KeySet::ShiftOn : KeySet::Symbols1);
  if (Pressed(b_[kSpace])) Append(' ');
  // Backspace on empty text does nothing, and the key set is never changed by it.
  if (Pressed(b_[kBackspace])) {
    const std::size_t n = BoundedLength(KeyboardText);
    if (n > 0) {
      KeyboardText[n - 1] = '\0';
      DrawText();
    }
  }
  for (std::size_t i = 0; i < kKeys; ++i) {
    // Keys() is read again at each press, so it reflects any set change made earlier in this same
    // touch.
    if (Pressed(KeyCell(i))) Append(Keys()[i]);
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageKeyboardAlphaNumeric", kPageKeyboardAlphaNumeric);
}

}  // namespace zk
