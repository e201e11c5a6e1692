#pragma once

#include <array>
#include <cstdint>

#include "ui/draw.h"

namespace zk {

// Where a button's image comes from.
enum ImageSourceId : std::uint8_t {
  kImageSourceLayout = 0,   // the page's own layout file (LayoutName)
  kImageSourceCommon = 1,   // "KE Common"
  kImageSourceButtons = 2,  // "KE Buttons"
};

// Widget flags.
constexpr std::uint8_t kBarVertical = 0x01;       // bar fills from the bottom
constexpr std::uint8_t kLabelTransparent = 0x40;  // text without background fill

// One on-screen element, filled from a record of the page's layout file.
// Button records fill the image fields, field records font (or, for bars,
// maximum), flags and colours.
struct Widget {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::uint8_t ImageSource = 0;
  std::uint16_t ImageNumber = 0;
  std::uint8_t font = 0;
  std::uint16_t maximum = 0;  // bars; the same record bytes as font
  std::uint8_t flags = 0;
  std::uint16_t foreground = 0;
  std::uint16_t background = 0;
};

// The selected locomotive's slot as the slot indicator sees it; the
// locomotive slots provide it.
class SlotIndicatorSource {
 public:
  virtual ~SlotIndicatorSource() = default;
  // SlotStatus of the selected locomotive, or null when none is selected.
  virtual std::uint16_t* SelectedSlotStatus() = 0;
  virtual std::uint8_t SelectedResponding() const = 0;
};

// Layout readers, widget drawing and the status symbols of one controller.
// Layout files are read on every call, and every offset, record and image
// taken from them is checked against the file: what lies outside it counts
// as missing.
class Widgets {
 public:
  static constexpr std::uint16_t kSlotConnecting = 0x0200;
  static constexpr std::uint16_t kSlotBlink = 0x1000;

  explicit Widgets(Drawing& drawing) : drawing_(drawing) {}

  Drawing& Draw() { return drawing_; }

  // Set by each page's PageLoad before it reads its records.
  void SetLayoutName(const char* name);
  std::array<char, 32> LayoutName{};

  // 1 when the record was copied into `widget`; 0 when the layout file or the
  // record is missing (the widget is then left as it was).
  int LoadButtonWidget(Widget& widget, int record);
  int LoadFieldWidget(Widget& widget, int record);   // first field table
  int LoadFieldWidget2(Widget& widget, int record);  // second field table (bars)

  // Image ImageNumber of the widget's source at (x, y) at the image's own
  // size; 1 when drawn, 0 when the source or image is missing.
  int DrawWidget(const Widget& widget);
  // Number of images in a source's image index (0 when the file is missing).
  int ImageCount(std::uint8_t imageSource) const;

  void DrawLabel(const Widget& widget, const char* text);
  // A bar whose maximum is 0 is not drawn at all.
  void DrawBar(const Widget& widget, std::uint32_t value);
  void FillWidget(const Widget& widget, std::uint16_t colour);
  // Strictly inside: a touch on the border does not count. False for null.
  static bool WidgetHit(const Widget* widget, int x, int y);

  void DrawBatteryIndicator(bool force, Widget& widget);
  void DrawSlotIndicator(bool force, Widget& widget);
  void DrawBusyIndicator(const Widget& widget);

  // Shared status the helpers show. BatteryLevel is kept by the main loop;
  // pages that draw the level themselves update LastBatteryLevelDrawn.
  std::uint8_t BatteryLevel = 0;
  std::uint8_t LastBatteryLevelDrawn = 0;
  std::uint8_t OperationBusy = 0;
  SlotIndicatorSource* SlotSource = nullptr;

 private:
  struct LayoutFile {
    int index = -1;
    std::uint64_t data = 0;    // file offset of the data behind the header
    std::uint64_t length = 0;  // whole file length
  };
  bool OpenSource(std::uint8_t imageSource, LayoutFile& file) const;
  bool ReadRecord(const LayoutFile& file, int table, int record, std::size_t size,
                  std::uint8_t* out) const;
  bool ReadBytes(const LayoutFile& file, std::uint64_t offset, std::size_t size,
                 std::uint8_t* out) const;
  int LoadField(Widget& widget, int table, int record);

  Drawing& drawing_;
  std::uint8_t busyPosition_ = 0;
  bool busyLeft_ = false;
  std::uint8_t busyShown_ = 0;
  std::uint16_t slotConnectingSeen_ = 2;
  std::uint8_t slotRespondingSeen_ = 2;
};

}  // namespace zk
