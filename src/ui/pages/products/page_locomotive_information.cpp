/*
 * Shows the selected locomotive's live level, percent, track voltage and fault readings, and its
 * program and hardware identification. PageLoad asks for product information. Each PagePoll
 * redraws a reading only when it differs from the value last drawn, and PageDraw sets forgetShown_
 * so the next poll resets those values to -1 and draws them all again. DescribeLocomotiveFault
 * turns a fault word and model name into a text and a help topic through kFaultBits; both the
 * fault line and the fault help button use it.
 */
#include "ui/pages/products/page_locomotive_information.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <utility>

#include "core/bytes.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "ui/draw.h"

namespace zk {

namespace {
// Indices into b_ as loaded from the layout.
enum : std::size_t {
  kFaultHelp = 1,
  kBack = 2,
  kHelp = 3,
  kBattery = 4,
  kSlot = 8,
};
// Indices into f_.
enum : std::size_t {
  kPercentText = 0,
  kFaultText = 1,
  kVoltageText = 2,
  kTitle = 4,
  kProgram = 5,
  kHardware = 6,
};
// Indices into r_.
enum : std::size_t { kPercentBar = 0, kVoltageBar = 1, kLevelBar = 2 };

// Bit 7 is no fault anywhere.
constexpr std::uint16_t kFaultMask = 0xFF7F;
// Flag bit in a field's flags; the hardware line clears it so its background is drawn.
constexpr std::uint8_t kTransparent = 0x40;
// Level bar: the reading minus 60, kept within 2..120; a reading of 100 draws 40 and 50 draws 2.
constexpr int kLevelOffset = 60, kLowestLevel = 2, kHighestLevel = 120;
constexpr int kVoltageOffset = 70;

// A nullptr outputText or outputTopic means the first text or topic serves every model.
struct FaultBit {
  const char* text;
  // Models that have one output, or a sound output, say so instead.
  const char* outputText;
  const char* topic;
  const char* outputTopic;
};

// Bits 0..14. For bits 3, 5 and 6 the first text and topic belong to the
// models of the family the row names, the second ones to any other model.
constexpr std::array<FaultBit, 15> kFaultBits{{
    {"Motor Over Peak Current", nullptr, "FaultVD-1MotorOverCurrent", nullptr},
    {"Motor Overload", nullptr, "FaultVD-1MotorI2T", nullptr},
    {"Module Over Temperature Fault", nullptr, "FaultVD-1ModuleOverTempFault", nullptr},
    {"Output Short", "Output 1 Short", "FaultVD-1OutputShort", "FaultVD-1OutputShort"},
    {"Output 2 Short", nullptr, "FaultVD-1OutputShort", nullptr},
    {"Sound File Not Found", "Output 3 Short", "FaultFileNameNotFound", "FaultVD-1OutputShort"},
    {"Light File Not Found", "Output 3 Short", "FaultFileNameNotFound", "FaultVD-1OutputShort"},
    {"", nullptr, "", nullptr},
    {"Module Over Temperature Warning", nullptr, "WarningVD-1ModuleOverTemp", nullptr},
    {"Track Over Voltage", nullptr, "WarningVD-1TrackOverVoltage", nullptr},
    {"Track Under voltage", nullptr, "WarningVD-1TrackUnderVoltage", nullptr},
    {"Sound File Incompatible Revision", nullptr, "WarningVD-1SoundFileBadRev", nullptr},
    // The help file keeps topic names to 31 characters.
    {"Light Effect Incompatible Revision", nullptr, "WarningVD-1LightEffectFileBadRe", nullptr},
    {"Error Calibrating Motor Zero Current", nullptr, "WarningVD-1CalMotorZeroCurrent", nullptr},
    {"Motor Full Load Current Not Set", nullptr, "WarningVD-1MotorCurrentNotSet", nullptr},
}};

// Compares only the first four characters; a model name shorter than that has to equal a prefix.
bool ModelIn(std::string_view model, std::initializer_list<std::string_view> family) {
  const std::string_view head = model.substr(0, 4);
  return std::ranges::find(family, head) != family.end();
}

// Whether the bit's first text and topic apply to this model.
bool FamilyText(int bit, std::string_view model) {
  // Only bits 3, 5 and 6 depend on the family; every other bit uses its first text.
  if (bit == 3) return ModelIn(model, {"VD-2", "VD-3", "VD-4", "VD-5"});
  if (bit == 5 || bit == 6) return ModelIn(model, {"VD-2", "VD-3", "VD-4"});
  return true;
}

// `parts` one after another in `line`, cut where the line ends.
template <std::size_t N>
void Compose(std::array<char, N>& line, std::initializer_list<const char*> parts) {
  // Starts empty; each part goes after the text so far and is cut to the space left.
  line[0] = '\0';
  for (const char* part : parts) {
    const std::size_t at = BoundedLength(line);
    CopyText(std::span(line).subspan(at), part);
  }
}

}  // namespace

LocomotiveFault DescribeLocomotiveFault(std::uint16_t faultWord, std::string_view model) {
  LocomotiveFault fault;
  // Bit 7 is masked away, so a word of 0x0080 reads as no fault.
  const int f = faultWord & kFaultMask;
  if (f == 0) {
    CopyText(fault.text, "OK - No Faults");
    fault.topic = "FaultVD-1NoFault";
    return fault;
  }
  // Only the lowest set bit is described: 0x0009 names bit 0 and adds "+" for bit 3.
  const int bit = std::countr_zero(static_cast<unsigned>(f));
  // Bit 15 alone has no meaning here: the word is shown as it came.
  if (bit >= static_cast<int>(kFaultBits.size())) {
    // The masked word is printed in hex with no topic.
    std::snprintf(fault.text.data(), fault.text.size(), "Fault 0x%04X", f);
    return fault;
  }
  const FaultBit& row = kFaultBits[static_cast<std::size_t>(bit)];
  const bool family = FamilyText(bit, model);
  // Another model takes the output text when the row has one.
  const char* text = family || row.outputText == nullptr ? row.text : row.outputText;
  // Any other bit set adds "+" after the text.
  const bool more = (f & ~(1 << bit)) != 0;
  Compose(fault.text, {text, more ? "+" : ""});
  // Without a model the file faults cannot be told from the output ones.
  const bool unknown = model.empty() && row.outputTopic != nullptr && bit != 3;
  // No topic is set when it is unknown, and PageTouch only asks for help when the topic is not
  // empty.
  if (!unknown) fault.topic = family || row.outputTopic == nullptr ? row.topic : row.outputTopic;
  return fault;
}

void PageLocomotiveInformation::PageLoad() {
  UseLayout("KE PageLocomotiveInformation");
  LoadButtons(b_);
  LoadFields(f_);
  LoadFields2(r_);
  // Cleared before the request, so DrawIdentification draws only a reply that came after it.
  c_.Control.ProductInfo.arrived = false;
  c_.Control.RequestProductInformation();
}

void PageLocomotiveInformation::PageDraw() {
  ClearScreen();
  Widgets& ui = c_.Ui;
  for (const Widget& w : b_) ui.DrawWidget(w);
  ui.DrawLabel(f_[kTitle], "Locomotive Information");
  ui.DrawLabel(f_[kHardware], "Hardware - ");
  ui.DrawBatteryIndicator(true, b_[kBattery]);
  ui.DrawSlotIndicator(true, b_[kSlot]);
  // The next poll redraws every reading.
  forgetShown_ = true;
}

void PageLocomotiveInformation::PagePoll() {
  c_.Ui.DrawBatteryIndicator(false, b_[kBattery]);
  c_.Ui.DrawSlotIndicator(false, b_[kSlot]);
  if (c_.Control.SelectedLocomotive == nullptr) return;
  if (forgetShown_) {
    forgetShown_ = false;
    // -1 makes the four readings differ from what was drawn, so they are drawn again.
    shownLevel_ = shownPercent_ = shownVoltage_ = shownFault_ = -1;
  }
  DrawLevel();
  DrawPercent();
  DrawVoltage();
  DrawFault();
  DrawIdentification();
}

// An empty array when no locomotive is selected or it is not in the product list.
std::array<char, 32> PageLocomotiveInformation::Model() const {
  ProductRecord record;
  if (c_.Control.SelectedLocomotive == nullptr ||
      !c_.Products.ProductListFind(c_.Control.SelectedLocomotive->SlotAddress, record)) {
    return {};
  }
  return record.Model;
}

void PageLocomotiveInformation::DrawLevel() {
  const int level = c_.Control.LocomotiveStatus.LevelReading;
  // Drawn only on change.
  if (level == shownLevel_) return;
  shownLevel_ = level;
  c_.Ui.DrawBar(r_[kLevelBar], static_cast<std::uint32_t>(
                                   std::clamp(level - kLevelOffset, kLowestLevel, kHighestLevel)));
}

void PageLocomotiveInformation::DrawPercent() {
  const int percent = c_.Control.LocomotiveStatus.PercentReading;
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  c_.Ui.DrawBar(r_[kPercentBar], static_cast<std::uint32_t>(percent));
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%d%%", percent);
  c_.Ui.DrawLabel(f_[kPercentText], text.data());
}

// Two families count the track voltage in tenths of a volt, the others in
// fifths; the bar reaches its top at each family's highest plausible value.
void PageLocomotiveInformation::DrawVoltage() {
  const int u = c_.Control.LocomotiveStatus.VoltageReading;
  if (u == shownVoltage_) return;
  shownVoltage_ = u;
  const std::array<char, 32> name = Model();
  const std::string_view model(name.data());
  const std::string_view family = model.substr(0, std::min<std::size_t>(7, model.size()));
  // Tenths models: bar = 12*(2u - 70)/23, so u = 140 (14.0V) gives 12*210/23 = 109. Other models
  // use u - 70, scaled by 12/18 for one family.
  const bool tenths = family == "VD-4S-G" || family == "VD-5S-G";
  int bar = std::max(0, u - kVoltageOffset);
  if (tenths) {
    bar = 12 * std::max(0, 2 * u - kVoltageOffset) / 23;
  } else if (family == "VD-3S-G") {
    bar = 12 * bar / 18;
  }
  c_.Ui.DrawBar(r_[kVoltageBar], static_cast<std::uint32_t>(bar));
  std::array<char, 8> text{};
  if (tenths) {
    std::snprintf(text.data(), text.size(), "%d.%dV", u / 10, u % 10);
  } else {
    // Fifths: the decimal digit is 2*(u % 5), so 72 shows 14.4V.
    std::snprintf(text.data(), text.size(), "%d.%dV", u / 5, 2 * (u % 5));
  }
  c_.Ui.DrawLabel(f_[kVoltageText], text.data());
}

void PageLocomotiveInformation::DrawFault() {
  const int word = c_.Control.LocomotiveStatus.FaultWord;
  if (word == shownFault_) return;
  shownFault_ = word;
  // The same description the fault help button uses, here for its text only.
  const LocomotiveFault fault =
      DescribeLocomotiveFault(static_cast<std::uint16_t>(word), Model().data());
  c_.Ui.DrawLabel(f_[kFaultText], fault.text.data());
}

// The model comes from the locomotive's own information page, so the line
// is cut to its length whatever the texts hold.
void PageLocomotiveInformation::DrawIdentification() {
  ProductInfo& info = c_.Control.ProductInfo;
  // Drawn once per reply; the flag is cleared so later polls skip it.
  if (!info.arrived) return;
  info.arrived = false;
  std::array<char, 40> line{};
  Compose(line, {"Program - ", info.programName.data(), ", Rev ", info.programRevision.data()});
  c_.Ui.DrawLabel(f_[kProgram], line.data());
  std::array<char, kHardwareLineChars + 1> hardware{};
  const std::array<char, 32> model = Model();
  Compose(hardware,
          {model.data(), " - ", info.hardwareName.data(), ", Rev ", info.hardwareRevision.data()});
  // The caption under it was drawn without background; the line covers it.
  f_[kHardware].flags = static_cast<std::uint8_t>(f_[kHardware].flags & ~kTransparent);
  c_.Ui.DrawLabel(f_[kHardware], hardware.data());
}

void PageLocomotiveInformation::PageTouch() {
  if (!IsPress()) return;
  if (Pressed(b_[kBack])) {
    // Back goes to ReturnPage and resets it to the control page for the next visit.
    c_.Pages.RequestedPage = std::exchange(ReturnPage, kPageControlLocomotive);
    c_.Control.LeaveLocomotivePages();
    return;
  }
  if (Pressed(b_[kFaultHelp])) {
    const LocomotiveFault fault =
        DescribeLocomotiveFault(c_.Control.LocomotiveStatus.FaultWord, Model().data());
    // A fault with no topic opens no help.
    if (fault.topic[0] != '\0') c_.RequestHelp(fault.topic, kId);
    return;
  }
  if (Pressed(b_[kHelp])) c_.RequestHelp("PageLocomotiveInformation", kId);
}

}  // namespace zk
