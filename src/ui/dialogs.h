#pragma once

#include <array>
#include <cstdint>

#include "core/page_id.h"
#include "core/slider_target.h"

namespace zk {

class PageManager;
class PageInformation;
class PageKeyboardAlphaNumeric;
class PageKeyboardNumeric;
class PageSliderAdjust;

// MessageAnswer bits: which answers are offered, and which one was chosen.
constexpr std::uint16_t kAnswerFirstShown = 0x0001;
constexpr std::uint16_t kAnswerMiddleShown = 0x0002;
constexpr std::uint16_t kAnswerThirdShown = 0x0004;
constexpr std::uint16_t kAnswerFirstChosen = 0x0010;
constexpr std::uint16_t kAnswerMiddleChosen = 0x0020;
constexpr std::uint16_t kAnswerThirdChosen = 0x0040;

// What the text keyboard is asked for.
struct KeyboardRequest {
  std::array<char, 24> prompt{};
  std::uint8_t minimumLength = 0;
  std::uint8_t maximumLength = 25;
  std::uint32_t returnPage = kPageMain;
};

enum KeyboardOutcome : std::uint8_t { kKeyboardAccepted = 1, kKeyboardCancelled = 2 };

// What the number keyboard is asked for.
struct NumericRequest {
  std::array<std::array<char, 28>, 3> texts{};  // the prompt and two further lines
  std::int16_t minimum = 0;
  std::int16_t maximum = 0;
  std::uint32_t returnPage = kPageMain;
};

// What the slider's value is applied to while the knob turns.
enum SliderKindValue : std::uint8_t {
  kSliderCallerReads = 0,
  kSliderMasterVolume = 1,
  kSliderChuffRate = 6,
  kSliderBacklight = 7,
  kSliderTurnoutValue = 8,
  kSliderProductVolume = 10,
  kSliderButtonBrightness = 12,
};

enum SliderOutcome : std::uint8_t { kSliderDone = 1, kSliderCancelled = 2 };

// What the slider is asked for.
struct SliderRequest {
  std::int32_t value = 0;
  std::int32_t minimum = 0;
  std::int32_t maximum = 100;
  std::int32_t scale = 100;  // percent; 100 shows the value itself
  std::uint8_t format = 0;   // 0 decimal, 1 tenths
  std::array<char, 24> title{};
  std::array<char, 5> unit{};  // up to "Sec."
  std::uint8_t SliderKind = kSliderCallerReads;
  std::uint8_t speedTablePoint = 0;
  std::array<std::int16_t, 2> extraImages{-1, -1};
  std::uint32_t returnPage = kPageMain;
};

// Who asked: the page the dialog returns to, and which of its questions.
struct DialogTicket {
  PageId returnPage = kPageMain;
  std::uint8_t tag = 0;
  bool operator==(const DialogTicket&) const = default;
};

enum class DialogOutcome : std::uint8_t { None, Accepted, Cancelled };

// How a dialog ended, as the page that asked reads it on its return.
struct DialogResult {
  DialogOutcome outcome = DialogOutcome::None;
  std::uint16_t answer = 0;  // the question's MessageAnswer bits
  std::int32_t value = 0;    // the number typed or the slider's value
  const char* text = "";     // the text typed

  bool Accepted() const { return outcome == DialogOutcome::Accepted; }
};

// The sub-pages a page hands a question to: the message page, the two
// keyboards and the slider. The page that asks names itself in a ticket and
// takes the result when it is back; a result is given once, and a dialog
// left by the home or help button gives none.
class Dialogs {
 public:
  static constexpr std::size_t kSliderKinds = 64;

  Dialogs(PageManager& pages, PageInformation& information, PageKeyboardAlphaNumeric& text,
          PageKeyboardNumeric& number, PageSliderAdjust& slider)
      : pages_(pages), information_(information), text_(text), number_(number), slider_(slider) {}

  // A message with the one answer "Exit".
  void Message(const char* text, PageId returnPage);
  // A question with a first and a third answer.
  void Ask(DialogTicket ticket, const char* question, const char* first, const char* third);
  void EditText(DialogTicket ticket, const char* prompt, std::uint8_t minimumLength,
                std::uint8_t maximumLength);
  void EditNumber(DialogTicket ticket, const NumericRequest& request);
  void Slide(DialogTicket ticket, const SliderRequest& request);

  // The result of the ticket's dialog, once it ended; nothing otherwise.
  DialogResult Take(DialogTicket ticket);

  // The dialog pages report how they ended.
  void Finish(DialogOutcome outcome);

  // The part that applies a slider kind's value live.
  void SetSliderTarget(std::uint8_t kind, SliderTarget& target);
  SliderTarget* SliderTargetFor(std::uint8_t kind) const;

 private:
  enum class Kind : std::uint8_t { None, Question, Text, Number, Slider };
  void Open(Kind kind, DialogTicket ticket);

  PageManager& pages_;
  PageInformation& information_;
  PageKeyboardAlphaNumeric& text_;
  PageKeyboardNumeric& number_;
  PageSliderAdjust& slider_;
  Kind open_ = Kind::None;
  DialogTicket ticket_{};
  DialogOutcome outcome_ = DialogOutcome::None;
  std::array<SliderTarget*, kSliderKinds> sliderTargets_{};
};

}  // namespace zk
