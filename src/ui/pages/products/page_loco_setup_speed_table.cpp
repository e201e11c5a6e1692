/*
 * Shows the selected locomotive's speed table as one column with a mark for each point. The user
 * can pick a point and set it on a slider dialog, or reset the whole table. The poll redraws the
 * curve whenever the table differs from drawn_, and highlighted_ remembers which column carries
 * the selected mark. The slider and the defaults question both return through PageLoad, which
 * takes their results and reads the table back.
 */
#include "ui/pages/products/page_loco_setup_speed_table.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "products/product_catalogue.h"
#include "products/product_control.h"
#include "ui/dialogs.h"

namespace zk {

namespace {
enum : std::size_t {
  kFrame = 0,
  kSlot = 1,
  kBattery = 2,
  kHelp = 3,
  kDccOrBack = 4,
  kSoundOrButtons = 5,
  kDefaults = 6,
  kBack = 7,
  kPrevious = 11,
  kNext = 12,
  kAdjust = 13,
};
constexpr std::size_t kTitle = 0;

// The curve: a column per point from x 42, 13 pixels apart; 0 % puts the
// mark's top at y 174 and 100 % at y 24.
constexpr std::uint16_t kColumnImage = 6, kPointImage = 7, kSelectedImage = 8;
constexpr int kCurveX = 42, kColumnStep = 13, kCurveTop = 24, kZeroY = 174, kCurveRange = 150;
constexpr int kFullSpeed = 1000;

constexpr DialogTicket kPointSlider{kPageLocoSetupSpeedTable, 0};
constexpr DialogTicket kDefaultsQuestion{kPageLocoSetupSpeedTable, 1};
}  // namespace

void PageLocoSetupSpeedTable::PageLoad() {
  UseLayout("KE PageLocoSetupSpeedTable");
  LoadButtons(b_);
  LoadFields(f_);
  column_ = Widget{.width = kColumnStep, .ImageSource = 0, .ImageNumber = kColumnImage};
  mark_ = Widget{.width = kColumnStep, .ImageSource = 0, .ImageNumber = kPointImage};
  // A value of -1 matches no table value, so the first poll draws the whole curve.
  drawn_.fill(-1);
  ProductControl& control = c_.Control;
  if (control.SelectedLocomotive == nullptr) return;
  // The point slider sent every change as the knob turned; the table is
  // read back whichever way the user returns.
  c_.Dialogs.Take(kPointSlider);
  const DialogResult question = c_.Dialogs.Take(kDefaultsQuestion);
  // Only an answer with kAnswerFirstChosen set straightens the table, and that happens before the
  // table is read.
  if ((question.answer & kAnswerFirstChosen) != 0) control.StraightenSpeedTable();
  control.ReadConfigurationItem(kLocoConfigSpeedTable);
}

void PageLocoSetupSpeedTable::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  ui.DrawWidget(b_[kFrame]);
  ui.DrawLabel(f_[kTitle], "Loco Setup Speed Table");
  for (std::size_t i = 1; i < b_.size(); ++i) ui.DrawWidget(b_[i]);
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
}

void PageLocoSetupSpeedTable::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  const ProductControl& control = c_.Control;
  if (control.SelectedLocomotive == nullptr) return;
  c_.Ui.DrawSlotIndicator(false, b_[kSlot]);
  const auto& table = control.LocomotiveConfiguration.SpeedTable;
  bool changed = false;
  // One changed point is enough to redraw every column.
  for (std::size_t i = 0; i < kPoints; ++i) {
    if (drawn_[i] == table[i]) continue;
    drawn_[i] = table[i];
    changed = true;
  }
  if (changed) DrawCurve();
}

void PageLocoSetupSpeedTable::DrawColumn(std::size_t point, bool selected) {
  // Point 20, for example, sits at x 42 + 13 × 20 = 302.
  const auto x = static_cast<std::int16_t>(kCurveX + kColumnStep * static_cast<int>(point));
  column_.x = x;
  column_.y = kCurveTop;
  // The column is drawn first, covering the old mark before the new one is placed.
  c_.Ui.DrawWidget(column_);
  const int speed =
      std::clamp<int>(c_.Control.LocomotiveConfiguration.SpeedTable[point], 0, kFullSpeed);
  mark_.x = x;
  mark_.y = static_cast<std::int16_t>(kZeroY - speed * kCurveRange / kFullSpeed);
  mark_.ImageNumber = selected ? kSelectedImage : kPointImage;
  c_.Ui.DrawWidget(mark_);
}

void PageLocoSetupSpeedTable::DrawCurve() {
  for (std::size_t i = 0; i < kPoints; ++i) DrawColumn(i, i == SelectedPoint);
  highlighted_ = SelectedPoint;
}

void PageLocoSetupSpeedTable::DrawSelectionChange() {
  // Only the old column and the new column are redrawn.
  DrawColumn(highlighted_, false);
  DrawColumn(SelectedPoint, true);
  highlighted_ = SelectedPoint;
}

// The slider's range keeps the point near the straight line through it:
// point 0 runs from 0 to 60 %, point 20 from 30 to 100 %.
void PageLocoSetupSpeedTable::OpenSlider() {
  ProductControl& control = c_.Control;
  const auto point = static_cast<int>(SelectedPoint);
  SliderRequest request;
  // Points are 5 % apart, so point 4 is titled "Speed Table 20%".
  std::snprintf(request.title.data(), request.title.size(), "Speed Table %d%%", 5 * point);
  CopyText(request.unit, "%");
  request.value = control.LocomotiveConfiguration.SpeedTable[SelectedPoint];
  // The range widens with the point: point 10, for example, gets 150 to 800.
  request.minimum = 15 * point;
  request.maximum = 20 * point + 600;
  request.format = 1;
  request.extraImages = {10, 6};
  request.SliderKind = kSliderSpeedTablePoint;
  request.speedTablePoint = static_cast<std::uint8_t>(SelectedPoint);
  request.returnPage = kId;
  // The controller is given the point and its starting value before the dialog opens.
  control.BeginSpeedTableSlider(SelectedPoint, request.value);
  c_.Dialogs.Slide(kPointSlider, request);
}

void PageLocoSetupSpeedTable::PageTouch() {
  if (!IsPress()) return;
  const ProductControl& control = c_.Control;
  if (control.SelectedLocomotive == nullptr) return;
  const ProductAddress address = control.SelectedLocomotive->SlotAddress;
  if (Pressed(b_[kBack])) {
    c_.Pages.RequestedPage = kPageLocomotiveSetup;
  } else if (Pressed(b_[kPrevious])) {
    // Previous and Next wrap around, so going back from point 0 selects the last point.
    SelectedPoint = SelectedPoint == 0 ? kPoints - 1 : SelectedPoint - 1;
    DrawSelectionChange();
  } else if (Pressed(b_[kNext])) {
    SelectedPoint = SelectedPoint == kPoints - 1 ? 0 : SelectedPoint + 1;
    DrawSelectionChange();
  } else if (Pressed(b_[kAdjust])) {
    OpenSlider();
  } else if (Pressed(b_[kDefaults])) {
    // The answer is handled in PageLoad when the page comes back.
    c_.Dialogs.Ask(kDefaultsQuestion, "Default all values?", "Yes", "No");
  } else if (Pressed(b_[kDccOrBack])) {
    // By model, the same button leads either to DCC setup or back to locomotive setup.
    c_.Pages.RequestedPage =
        ModelHasDccSetup(c_.Products, address) ? kPageLocoSetupDccAnalog : kPageLocomotiveSetup;
  } else if (Pressed(b_[kSoundOrButtons])) {
    c_.Pages.RequestedPage = ModelHasSound(c_.Products, address) ? kPageLocoSetupAdvancedSound
                                                                 : kPageLocomotiveButtonSetup;
  } else if (Pressed(b_[kHelp])) {
    c_.RequestHelp("PageLocoSetupSpeedTable", kId);
  }
}

}  // namespace zk
