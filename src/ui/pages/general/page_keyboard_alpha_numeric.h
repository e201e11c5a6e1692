/*
 * Declares the text keyboard page. A caller uses Open, then reads KeyboardText and KeyboardResult
 * once the return page is back.
 */
#pragma once

#include <array>
#include <cstdint>

#include "ui/dialogs.h"
#include "ui/pages/page_base.h"

namespace zk {

// The on-screen text keyboard: 27 key cells, shift and symbol sets.
class PageKeyboardAlphaNumeric final : public ControllerPage {
 public:
  // Cap on typed characters, whatever Request.maximumLength asks for.
  static constexpr std::size_t kMaxText = 25;
  // Number of key cells; each key caption string must have at least this many characters.
  static constexpr std::size_t kKeys = 27;

  static constexpr PageId kId = kPageKeyboardAlphaNumeric;

  explicit PageKeyboardAlphaNumeric(PageContext& context) : ControllerPage(context, kId) {}
  void PageLoad() override;
  void PageDraw() override;
  void PageTouch() override;
  void PagePoll() override;

  // Fills the request and switches to the keyboard.
  void Open(const char* prompt, std::uint8_t minimumLength, std::uint8_t maximumLength,
            PageId returnPage);

  KeyboardRequest Request;
  std::array<char, kMaxText + 1> KeyboardText{};
  // Set to kKeyboardAccepted or kKeyboardCancelled when the page is left by OK or cancel.
  std::uint8_t KeyboardResult = 0;

 private:
  enum class KeySet : std::uint8_t { ShiftOn, ShiftOff, Symbols1, Symbols2 };
  const char* Keys() const;
  void DrawKeys();
  void DrawText();
  void Append(char ch);
  void SetKeySet(KeySet set);
  bool Secret() const;

  std::array<Widget, 10> b_{};
  std::array<Widget, 2> f_{};
  KeySet keySet_ = KeySet::ShiftOn;
};

}  // namespace zk
