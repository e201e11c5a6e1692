/*
 * Reads layout records and images from controller files and draws widgets and status symbols with
 * them. Every read goes through OpenSource, which finds the file for an image source and notes its
 * index, header length and whole length. It then goes through ReadBytes, which turns a data offset
 * into a file offset and refuses any range past the end; ReadRecord adds the table lookup on top.
 * Nothing is cached, so each call finds the file again. The battery, slot and busy indicators keep
 * their own last-drawn state, so pages can call them on every poll.
 */
#include "ui/widget.h"

#include "core/bytes.h"

namespace zk {

namespace {

// Record sizes in bytes, the same ones resource_check's Table uses for these tables.
constexpr std::size_t kButtonRecord = 11;
constexpr std::size_t kFieldRecord = 16;
// Offsets of the four table offsets at the start of a layout file's data.
constexpr std::uint64_t kImageIndexAt = 0;
// Each of these holds a u32 table offset, which is itself relative to the data start.
constexpr std::uint64_t kButtonTableAt = 4;
constexpr std::uint64_t kFieldTableAt = 8;
constexpr std::uint64_t kFieldTable2At = 12;

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kBlack = 0x0000;
constexpr std::uint16_t kBusyColour = 0xF800;
constexpr std::uint8_t kBatteryFull = 8;
constexpr std::uint8_t kBatteryEmpty = 9;
constexpr std::uint16_t kSlotNotResponding = 13;
constexpr std::uint16_t kSlotResponding = 14;
constexpr std::uint16_t kSlotConnectingImage = 38;
// The busy square's position runs from 0 to 18 in steps of 2.
constexpr int kBusyTravel = 18;
constexpr int kBusySquare = 7;

// An unknown source gives null, so OpenSource fails and nothing is loaded or drawn.
const char* SourceName(std::uint8_t imageSource, const std::array<char, 32>& layoutName) {
  switch (imageSource) {
    case kImageSourceLayout:
      return layoutName.data();
    case kImageSourceCommon:
      return "KE Common";
    case kImageSourceButtons:
      return "KE Buttons";
    default:
      return nullptr;
  }
}

}  // namespace

void Widgets::SetLayoutName(const char* name) {
  CopyText(LayoutName, name);
}

bool Widgets::OpenSource(std::uint8_t imageSource, LayoutFile& file) const {
  const char* name = SourceName(imageSource, LayoutName);
  if (name == nullptr) return false;
  FileSystem& fs = drawing_.Files();
  file.index = fs.FsFindFile(name);
  if (file.index < 0) return false;
  file.length = fs.FsFileLength(file.index);
  // Data begins after the header, and every offset read from the file counts from there.
  file.data = static_cast<std::uint64_t>(fs.FsHeaderLength(file.index));
  return true;
}

bool Widgets::ReadBytes(const LayoutFile& file, std::uint64_t offset, std::size_t size,
                        std::uint8_t* out) const {
  // Offsets are data offsets; whatever does not lie wholly in the file is missing.
  const std::uint64_t at = file.data + offset;
  // For example, with data at 40, offset 100, size 4 and length 143: 144 > 143, so the read is
  // refused.
  if (at + size > file.length) return false;
  drawing_.Files().FsReadFile(file.index, static_cast<std::uint32_t>(at), std::span(out, size));
  return true;
}

bool Widgets::ReadRecord(const LayoutFile& file, int table, int record, std::size_t size,
                         std::uint8_t* out) const {
  // A negative record would turn into a huge offset, so it is refused first.
  if (record < 0) return false;
  std::array<std::uint8_t, 4> offset;
  if (!ReadBytes(file, static_cast<std::uint64_t>(table), offset.size(), offset.data()))
    return false;
  // Skips the table's 2-byte count. For example, table offset 200 and record 3 of 11 bytes gives
  // 200 + 2 + 33 = 235.
  const std::uint64_t at =
      std::uint64_t{GetU32(offset, 0)} + 2 + size * static_cast<std::uint64_t>(record);
  return ReadBytes(file, at, size, out);
}

int Widgets::LoadButtonWidget(Widget& widget, int record) {
  LayoutFile file;
  std::array<std::uint8_t, kButtonRecord> bytes;
  if (!OpenSource(kImageSourceLayout, file) ||
      !ReadRecord(file, kButtonTableAt, record, bytes.size(), bytes.data())) {
    return 0;
  }
  // Record layout: x, y, width and height as u16 at bytes 0-7, the source at byte 8, and the image
  // number at bytes 9-10.
  widget.x = static_cast<std::int16_t>(GetU16(bytes, 0));
  widget.y = static_cast<std::int16_t>(GetU16(bytes, 2));
  widget.width = static_cast<std::int16_t>(GetU16(bytes, 4));
  widget.height = static_cast<std::int16_t>(GetU16(bytes, 6));
  widget.ImageSource = bytes[8];
  widget.ImageNumber = GetU16(bytes, 9);
  return 1;
}

int Widgets::LoadField(Widget& widget, int table, int record) {
  LayoutFile file;
  std::array<std::uint8_t, kFieldRecord> bytes;
  if (!OpenSource(kImageSourceLayout, file) ||
      !ReadRecord(file, table, record, bytes.size(), bytes.data())) {
    return 0;
  }
  widget.x = static_cast<std::int16_t>(GetU16(bytes, 0));
  widget.y = static_cast<std::int16_t>(GetU16(bytes, 2));
  widget.width = static_cast<std::int16_t>(GetU16(bytes, 4));
  widget.height = static_cast<std::int16_t>(GetU16(bytes, 6));
  // font takes byte 8 alone and maximum takes the two bytes from 8, so one record serves as either
  // a text field or a bar.
  widget.font = bytes[8];
  widget.maximum = GetU16(bytes, 8);
  widget.flags = bytes[10];
  widget.foreground = GetU16(bytes, 12);
  widget.background = GetU16(bytes, 14);
  return 1;
}

int Widgets::LoadFieldWidget(Widget& widget, int record) {
  return LoadField(widget, kFieldTableAt, record);
}

int Widgets::LoadFieldWidget2(Widget& widget, int record) {
  return LoadField(widget, kFieldTable2At, record);
}

int Widgets::ImageCount(std::uint8_t imageSource) const {
  LayoutFile file;
  std::array<std::uint8_t, 4> offset;
  std::array<std::uint8_t, 2> count;
  if (!OpenSource(imageSource, file) || !ReadBytes(file, kImageIndexAt, 4, offset.data()) ||
      !ReadBytes(file, GetU32(offset, 0), 2, count.data())) {
    return 0;
  }
  return GetU16(count, 0);
}

int Widgets::DrawWidget(const Widget& widget) {
  LayoutFile file;
  std::array<std::uint8_t, 4> index;
  std::array<std::uint8_t, 2> count;
  if (!OpenSource(widget.ImageSource, file) || !ReadBytes(file, kImageIndexAt, 4, index.data())) {
    return 0;
  }
  const std::uint64_t indexAt = GetU32(index, 0);
  // An image number at or past the index's count draws nothing.
  if (!ReadBytes(file, indexAt, 2, count.data()) || widget.ImageNumber >= GetU16(count, 0))
    return 0;
  std::array<std::uint8_t, 4> imageAt;
  std::array<std::uint8_t, 4> size;
  // Index entry n sits at 2 + 4n. The image it points to starts with width and height, with the
  // pixels behind them.
  if (!ReadBytes(file, indexAt + 2 + 4 * std::uint64_t{widget.ImageNumber}, 4, imageAt.data()) ||
      !ReadBytes(file, GetU32(imageAt, 0), 4, size.data())) {
    return 0;
  }
  const int width = GetU16(size, 0);
  const int height = GetU16(size, 2);
  if (width > Drawing::kMaxImageWidth) return 0;
  // DrawPixels gets an absolute file offset: data start plus the image offset plus its 4 size
  // bytes.
  drawing_.DrawPixels(file.index, file.data + GetU32(imageAt, 0) + 4, widget.x, widget.y, width,
                      height);
  return 1;
}

void Widgets::DrawLabel(const Widget& widget, const char* text) {
  if ((widget.flags & kLabelTransparent) == 0) {
    FillWidget(widget, widget.background);
  }
  drawing_.SetCurrentColour(widget.foreground);
  drawing_.DrawText(widget.font, widget.x, widget.y, text, widget.width, widget.flags);
}

void Widgets::DrawBar(const Widget& widget, std::uint32_t value) {
  // A maximum of 0 would divide by zero in the fill, so the bar is skipped.
  if (widget.maximum == 0) return;
  FillWidget(widget, widget.background);
  const bool vertical = (widget.flags & kBarVertical) != 0;
  const std::int64_t full = vertical ? widget.height : widget.width;
  if (full <= 0) return;
  // For example, width 40, maximum 100 and value 37 give 37*40/100 = 14 pixels. A value above
  // maximum fills the whole bar.
  const std::int64_t filled =
      std::min<std::int64_t>(full, static_cast<std::int64_t>(value) * full / widget.maximum);
  drawing_.SetCurrentColour(widget.foreground);
  if (vertical) {
    // A vertical bar grows up from its bottom edge.
    drawing_.FillRect(widget.x, widget.y + widget.height - static_cast<int>(filled), widget.width,
                      static_cast<int>(filled));
  } else {
    drawing_.FillRect(widget.x, widget.y, static_cast<int>(filled), widget.height);
  }
}

void Widgets::FillWidget(const Widget& widget, std::uint16_t colour) {
  drawing_.SetCurrentColour(colour);
  drawing_.FillRect(widget.x, widget.y, widget.width, widget.height);
}

bool Widgets::WidgetHit(const Widget* widget, int x, int y) {
  return widget != nullptr && x > widget->x && x < widget->x + widget->width && y > widget->y &&
         y < widget->y + widget->height;
}

void Widgets::DrawBatteryIndicator(bool force, Widget& widget) {
  // A nonzero level shows the full symbol plus a 40×14 bar of the level out of 100. Level 50, for
  // example, fills 20 pixels.
  if (BatteryLevel != 0) {
    widget.ImageNumber = kBatteryFull;
    // Without force, a level equal to the one last drawn is not redrawn.
    if (!force && BatteryLevel == LastBatteryLevelDrawn) return;
    LastBatteryLevelDrawn = BatteryLevel;
    DrawWidget(widget);
    Widget bar;
    bar.x = 248;
    bar.y = 5;
    bar.width = 40;
    bar.height = 14;
    bar.maximum = 100;
    bar.foreground = kWhite;
    bar.background = kBlack;
    DrawBar(bar, BatteryLevel);
    return;
  }
  // A zero level draws the empty symbol once, then only again when forced.
  if (!force && LastBatteryLevelDrawn == 0) return;
  LastBatteryLevelDrawn = 0;
  widget.ImageNumber = kBatteryEmpty;
  DrawWidget(widget);
}

void Widgets::DrawSlotIndicator(bool force, Widget& widget) {
  // With no source or no selected locomotive, nothing is drawn.
  std::uint16_t* status = SlotSource != nullptr ? SlotSource->SelectedSlotStatus() : nullptr;
  if (status == nullptr) return;
  const std::uint8_t responding = SlotSource->SelectedResponding();
  const std::uint16_t connecting = (*status & kSlotConnecting) != 0 ? 1 : 0;
  // Their starting value of 2 differs from any connecting value, 0 or 1, so the first call always
  // redraws.
  const bool redraw = force || connecting != slotConnectingSeen_ ||
                      responding != slotRespondingSeen_ || (*status & kSlotBlink) != 0;
  slotConnectingSeen_ = connecting;
  slotRespondingSeen_ = responding;
  if (!redraw) return;
  if (connecting != 0) {
    // Connecting and responding both clear the blink bit.
    widget.ImageNumber = kSlotConnectingImage;
    *status = static_cast<std::uint16_t>(*status & ~kSlotBlink);
  } else if (responding != 0) {
    widget.ImageNumber = kSlotResponding;
    *status = static_cast<std::uint16_t>(*status & ~kSlotBlink);
  } else if ((*status & kSlotBlink) != 0) {
    // While the blink bit stays set, every call redraws the not-responding image.
    widget.ImageNumber = kSlotNotResponding;
  } else {
    *status = static_cast<std::uint16_t>(*status | kSlotBlink);
  }
  DrawWidget(widget);
}

void Widgets::DrawBusyIndicator(const Widget& widget) {
  // On the change from idle to busy, the track restarts at 0 and the widget's image is drawn.
  if (busyShown_ == 0 && OperationBusy == 1) {
    busyLeft_ = false;
    busyPosition_ = 0;
    DrawWidget(widget);
  }
  // Each call moves the square 2 pixels: right until the position reaches 18, then left back to 0.
  // A 2-pixel white strip erases the edge it left. Moving right from 2 to 4 puts x at widget.x + 7
  // and clears x-2 to x.
  if (OperationBusy == 1) {
    const int row = widget.y + 11;
    int x = 0;
    drawing_.SetCurrentColour(kWhite);
    if (!busyLeft_) {
      busyPosition_ = static_cast<std::uint8_t>(busyPosition_ + 2);
      x = widget.x + 3 + busyPosition_;
      drawing_.FillRect(x - 2, row, 2, kBusySquare);
      if (busyPosition_ >= kBusyTravel) busyLeft_ = true;
    } else {
      busyPosition_ = static_cast<std::uint8_t>(busyPosition_ - 2);
      x = widget.x + 3 + busyPosition_;
      drawing_.FillRect(x + kBusySquare, row, 2, kBusySquare);
      if (busyPosition_ == 0) busyLeft_ = false;
    }
    drawing_.SetCurrentColour(kBusyColour);
    drawing_.FillRect(x, row, kBusySquare, kBusySquare);
  }
  // When busy ends, the widget is blanked in white.
  if (busyShown_ != 0 && OperationBusy == 0) FillWidget(widget, kWhite);
  busyShown_ = OperationBusy;
}

}  // namespace zk
