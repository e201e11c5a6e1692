/*
 * Sets a value within a range by turning the knob. PageLoad takes the knob away from its current
 * target, clamps the requested value and turns it into a knob position from 0 to 1000. PagePoll
 * maps the knob back to a value and redraws the track, thumb and text only when the value changes.
 * For kinds other than kSliderCallerReads, it also applies each new value through the dialogs'
 * slider target. Finish and PageLeave both call Release, which restores the knob's target.
 */
#include "ui/pages/general/page_slider_adjust.h"

#include <cstdio>
#include <cstdlib>

#include "products/product_control.h"

namespace zk {

namespace {
enum : std::size_t { kFrame = 0, kDone = 1, kSecond = 2, kCancel = 3, kExtra2 = 4, kExtra1 = 5 };
enum : std::size_t { kValueField = 0, kTitle = 1, kCaption = 2, kHint = 3 };
constexpr std::uint16_t kTrackImage = 8, kThumbImage = 9;
constexpr std::int16_t kTrackX = 109, kTrackY = 56, kThumbTop = 62;
}  // namespace

void PageSliderAdjust::PageLoad() {
  UseLayout("KE PageSliderAdjust");
  LoadButtons(b_);
  LoadFields(f_);
  // With the target cleared, turning the knob only moves KnobValue for this page until Release
  // puts the saved target back.
  savedKnobTarget_ = c_.KnobTarget;
  c_.KnobTarget = nullptr;
  shown_ = false;
  SliderRequest& r = Request;
  if (r.value < r.minimum) r.value = r.minimum;
  if (r.value > r.maximum) r.value = r.maximum;
  // An empty range leaves the knob at the bottom instead of dividing by 0.
  const std::int32_t span = r.maximum - r.minimum;
  // Example: with minimum 12, maximum 100 and value 50, the knob is set to 38 * 1000 / 88 = 431.
  c_.KnobValue = span > 0 ? static_cast<std::uint16_t>((r.value - r.minimum) * 1000 / span) : 0;
}

void PageSliderAdjust::PageDraw() {
  ClearScreen();
  c_.Ui.DrawWidget(b_[kFrame]);
  c_.Ui.DrawWidget(b_[kDone]);
  c_.Ui.DrawWidget(b_[kSecond]);
  c_.Ui.DrawLabel(f_[kCaption], "Adjust Value");
  c_.Ui.DrawLabel(f_[kHint], "Turn Knob to Adjust!");
  c_.Ui.DrawLabel(f_[kTitle], Request.title.data());
  if (Request.SliderKind == kSliderCallerReads) c_.Ui.DrawWidget(b_[kCancel]);
  if (Request.extraImages[0] != -1) {
    b_[kExtra1].ImageNumber = static_cast<std::uint16_t>(Request.extraImages[0]);
    c_.Ui.DrawWidget(b_[kExtra1]);
  }
  if (Request.extraImages[1] != -1) {
    b_[kExtra2].ImageNumber = static_cast<std::uint16_t>(Request.extraImages[1]);
    c_.Ui.DrawWidget(b_[kExtra2]);
  }
}

void PageSliderAdjust::PagePoll() {
  const SliderRequest r = Request;
  const std::int32_t knob = c_.KnobValue;
  // Rounds to the nearest value. Knob 431 over the range 12..100 gives 12 + (88 * 431 + 500) /
  // 1000 = 12 + 38 = 50.
  const std::int32_t value = r.minimum + ((r.maximum - r.minimum) * knob + 500) / 1000;
  if (shown_ && value == lastShown_) return;
  shown_ = true;
  lastShown_ = value;
  c_.Ui.DrawWidget(Widget{.x = kTrackX, .y = kTrackY, .ImageNumber = kTrackImage});
  // The thumb's y is (1000 - knob) / 10 + kThumbTop. Knob 1000 puts it at 62 and knob 0 at 162.
  c_.Ui.DrawWidget(Widget{.x = kTrackX,
                          .y = static_cast<std::int16_t>((1000 - knob) / 10 + kThumbTop),
                          .ImageNumber = kThumbImage});
  // The scale is in percent and rounds. Value 57 at scale 50 shows (2850 + 50) / 100 = 29. Format
  // 1 shows tenths, so -15 prints as "-1.5" followed by the unit.
  const std::int32_t number = r.scale == 100 ? value : (value * r.scale + 50) / 100;
  std::array<char, 32> text{};
  if (r.format == 1) {
    std::snprintf(text.data(), text.size(), "%s%ld.%ld %s", number < 0 ? "-" : "",
                  static_cast<long>(std::abs(number) / 10),
                  static_cast<long>(std::abs(number) % 10), r.unit.data());
  } else {
    std::snprintf(text.data(), text.size(), "%ld %s", static_cast<long>(number), r.unit.data());
  }
  c_.Ui.DrawLabel(f_[kValueField], text.data());
  // The value is kept in Request, where the caller reads it after returning.
  Request.value = value;
  if (r.SliderKind != kSliderCallerReads) Apply(value);
}

// A kind without a target is read by the caller when it is back.
void PageSliderAdjust::Apply(std::int32_t value) {
  if (SliderTarget* target = c_.Dialogs.SliderTargetFor(Request.SliderKind)) {
    target->ApplySliderValue(Request.SliderKind, value);
  }
}

void PageSliderAdjust::Release() {
  c_.KnobTarget = savedKnobTarget_;
  // The extra images are reset, so the next request draws none unless its caller sets them.
  Request.extraImages = {-1, -1};
  c_.Control.LeaveLocomotivePages();
}

void PageSliderAdjust::Finish(std::uint8_t result) {
  Release();
  SliderResult = result;
  // Done counts as accepted and anything else as cancelled. The page then returns to
  // Request.returnPage.
  c_.Dialogs.Finish(result == kSliderDone ? DialogOutcome::Accepted : DialogOutcome::Cancelled);
  c_.Pages.RequestedPage = Request.returnPage;
}

void PageSliderAdjust::PageTouch() {
  if (!IsPress()) return;
  if (Pressed(b_[kDone])) Finish(kSliderDone);
  // Cancel exists only for kSliderCallerReads, because other kinds have already applied each value
  // as it changed.
  if (Request.SliderKind == kSliderCallerReads && Pressed(b_[kCancel])) Finish(kSliderCancelled);
}

void PageSliderAdjust::PageLeave() {
  Release();
}

}  // namespace zk
