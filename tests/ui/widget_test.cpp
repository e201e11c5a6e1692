/*
 * Exercises Widgets, the drawing layer, against layouts built in memory by LayoutBuilder and
 * stored in the UiRig's file system, reading results back from the rig's 320 x 240 pixel cells.
 * The fixture describes a page with two images, three buttons and one field of each kind.
 * StoreLayouts writes that page together with a "KE Common" layout of 39 images, and tests that
 * skip it see no layout at all. Loading copies table records into Widget values and drawing turns
 * them into pixels; the damaged-file tests check that both stop at the file's end.
 */
#include "ui/widget.h"

#include <gtest/gtest.h>

#include "ui/layout_builder.h"

namespace zk::test {
namespace {

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kRed = 0x001F;
constexpr std::uint16_t kGreen = 0x07E0;
constexpr std::uint16_t kBlue = 0xF800;

class WidgetTest : public ::testing::Test {
 protected:
  WidgetTest() {
    rig.Clear(kWhite);
    // Image entries are width, height and fill colour. Button entries are x, y, width, height,
    // image source and image number, as the load test confirms.
    page.images = {{10, 6, kRed}, {4, 4, kGreen}};
    page.buttons = {{20, 30, 60, 40, 0, 1}, {100, 30, 12, 8, 1, 2}, {0, 0, 5, 5, 2, 0}};
    page.fields = {{10, 200, 100, 19, 0, 0, kBlue, kGreen}};
    page.fields2 = {{50, 100, 40, 14, 100, 0, kRed, kGreen}};
    rig.widgets.SetLayoutName("KE PageTest");
  }

  void StoreLayouts() {
    rig.Store(page.File("KE PageTest"));
    LayoutBuilder common;
    common.images = {{1, 1, 0}, {1, 1, 0}, {3, 2, kBlue}};
    // Common images 3 to 38 are 2 x 2 and filled with their own number, so a cell value names the
    // image drawn there; image 8 leaves cells of value 8.
    for (int i = 3; i <= 38; ++i) common.images.push_back({2, 2, static_cast<std::uint16_t>(i)});
    rig.Store(common.File("KE Common"));
  }

  // The number of cells that are not white, which is every pixel touched since the last clear to
  // white.
  int Drawn() const { return 320 * 240 - rig.CountColour(kWhite); }

  LayoutBuilder page;
  UiRig rig;
};

TEST_F(WidgetTest, RecordsLoadFromTheirTables) {
  StoreLayouts();
  Widget button;
  ASSERT_EQ(rig.widgets.LoadButtonWidget(button, 1), 1);
  EXPECT_EQ(button.x, 100);
  EXPECT_EQ(button.y, 30);
  EXPECT_EQ(button.width, 12);
  EXPECT_EQ(button.height, 8);
  EXPECT_EQ(button.ImageSource, 1);
  EXPECT_EQ(button.ImageNumber, 2);

  Widget field;
  ASSERT_EQ(rig.widgets.LoadFieldWidget(field, 0), 1);
  EXPECT_EQ(field.y, 200);
  EXPECT_EQ(field.font, 0);
  EXPECT_EQ(field.foreground, kBlue);
  EXPECT_EQ(field.background, kGreen);
  Widget bar;
  ASSERT_EQ(rig.widgets.LoadFieldWidget2(bar, 0), 1);
  EXPECT_EQ(bar.maximum, 100);
  EXPECT_EQ(bar.x, 50);
}

TEST_F(WidgetTest, MissingLayoutLeavesTheWidgetAsItWas) {
  Widget widget;
  widget.x = 7;
  // Without StoreLayouts no layout exists. Loads return 0 and leave x at 7, and drawing returns 0
  // and draws nothing.
  EXPECT_EQ(rig.widgets.LoadButtonWidget(widget, 0), 0);
  EXPECT_EQ(rig.widgets.LoadFieldWidget(widget, 0), 0);
  EXPECT_EQ(widget.x, 7);
  EXPECT_EQ(rig.widgets.DrawWidget(widget), 0);
  EXPECT_EQ(Drawn(), 0);
}

TEST_F(WidgetTest, DrawWidgetDrawsTheImageAtItsOwnSizeFromEachSource) {
  StoreLayouts();
  Widget own;
  rig.widgets.LoadButtonWidget(own, 0);
  EXPECT_EQ(rig.widgets.DrawWidget(own), 1);
  EXPECT_EQ(rig.CountColour(kGreen), 16);  // image 1 is 4 x 4, not the record's 60 x 40
  // The image is drawn from the button's top left, covering (20,30) to (23,33).
  EXPECT_EQ(rig.At(20, 30), UiRig::Cell(kGreen));
  EXPECT_EQ(rig.At(23, 33), UiRig::Cell(kGreen));

  Widget common;
  rig.widgets.LoadButtonWidget(common, 1);
  EXPECT_EQ(rig.widgets.DrawWidget(common), 1);
  // Common image 2 is 3 x 2, which gives six blue pixels.
  EXPECT_EQ(rig.CountColour(kBlue), 6);
  EXPECT_EQ(rig.widgets.ImageCount(kImageSourceCommon), 39);
  EXPECT_EQ(rig.widgets.ImageCount(kImageSourceLayout), 2);

  // "KE Buttons" is missing, and an image number equal to the count is out of range.
  Widget buttons;
  rig.widgets.LoadButtonWidget(buttons, 2);
  EXPECT_EQ(rig.widgets.DrawWidget(buttons), 0);
  own.ImageNumber = 2;
  EXPECT_EQ(rig.widgets.DrawWidget(own), 0);
  own.ImageSource = 3;
  own.ImageNumber = 0;
  EXPECT_EQ(rig.widgets.DrawWidget(own), 0);
  // Only the two earlier successful draws left pixels: 16 green plus 6 blue.
  EXPECT_EQ(Drawn(), 16 + 6);
}

TEST_F(WidgetTest, ImagesWiderThan320DrawNothing) {
  // Image 0, 400 wide, is refused. Image 1 at exactly 320 is drawn as one row of 320 pixels.
  page.images = {{400, 1, kRed}, {320, 1, kGreen}};
  StoreLayouts();
  Widget widget;
  widget.ImageNumber = 0;
  EXPECT_EQ(rig.widgets.DrawWidget(widget), 0);
  widget.ImageNumber = 1;
  EXPECT_EQ(rig.widgets.DrawWidget(widget), 1);
  EXPECT_EQ(Drawn(), 320);
}

// Offsets, counts and record numbers from a damaged file never reach past it.
TEST_F(WidgetTest, DamagedLayoutsLoadAndDrawNothingOutsideTheFile) {
  Bytes file = page.File("KE PageTest");
  // The data starts right after the header, and its first 32-bit word is the image index offset.
  const std::size_t data = Header("KE PageTest", "Layout", "1").size();

  // The image index offset far past the end.
  Bytes farIndex = file;
  // With the offset at 0xFFFFFFF0, far past the file, the image count reads as 0 and nothing is
  // drawn.
  PutU32(farIndex, data, 0xFFFFFFF0u);
  rig.Store(farIndex);
  Widget widget;
  widget.ImageNumber = 0;
  EXPECT_EQ(rig.widgets.DrawWidget(widget), 0);
  EXPECT_EQ(rig.widgets.ImageCount(kImageSourceLayout), 0);

  // Record numbers whose record would lie past the end of the file.
  for (const int record : {1000, 0x7FFFFFFF, -1}) {
    EXPECT_EQ(rig.widgets.LoadButtonWidget(widget, record), 0) << record;
  }
  EXPECT_EQ(rig.widgets.LoadFieldWidget2(widget, 1), 0);
  EXPECT_EQ(Drawn(), 0);
}

TEST_F(WidgetTest, EveryTruncationOfALayoutIsSafe) {
  const Bytes file = page.File("KE PageTest");
  // Every third length from 1 byte up to the whole file is stored alone after the previous copy is
  // deleted. There are no expectations: the loop passes by running to completion for each length.
  for (std::size_t length = 1; length <= file.size(); length += 3) {
    rig.fs.FsServiceUntilIdle();
    if (rig.fs.FsFileCount() > 0) rig.fs.FsDeleteFile(0);
    rig.Store(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
    Widget widget;
    for (int r = 0; r < 4; ++r) {
      if (rig.widgets.LoadButtonWidget(widget, r) == 1) rig.widgets.DrawWidget(widget);
      rig.widgets.LoadFieldWidget(widget, r);
      rig.widgets.LoadFieldWidget2(widget, r);
    }
  }
  rig.fs.FsDeleteFile(0);
  // A huge image count with a short index.
  Bytes huge = file;
  const std::size_t data = Header("KE PageTest", "Layout", "1").size();
  // The 16-bit word 16 bytes into the data is the image count. With it at 0xFFFF and the index
  // still short, image 60000 is below the count and must still be refused.
  PutU16(huge, data + 16, 0xFFFF);
  rig.Store(huge);
  Widget widget;
  widget.ImageNumber = 60000;
  EXPECT_EQ(rig.widgets.DrawWidget(widget), 0);
}

TEST(WidgetHitTest, BordersDoNotCount) {
  Widget w;
  w.x = 10;
  w.y = 20;
  w.width = 30;
  w.height = 40;
  struct Case {
    int x, y;
    bool hit;
  };
  for (const Case c :
       {Case{10, 30, false}, Case{11, 30, true}, Case{25, 20, false}, Case{25, 21, true},
        Case{40, 30, false}, Case{39, 30, true}, Case{25, 60, false}, Case{25, 59, true}}) {
    EXPECT_EQ(Widgets::WidgetHit(&w, c.x, c.y), c.hit) << c.x << "," << c.y;
  }
  // A null widget is never hit.
  EXPECT_FALSE(Widgets::WidgetHit(nullptr, 25, 30));
}

class BarTest : public WidgetTest {
 protected:
  Widget Bar(int width, int height, int maximum, std::uint8_t flags) {
    Widget w;
    w.x = 10;
    w.y = 10;
    w.width = static_cast<std::int16_t>(width);
    w.height = static_cast<std::int16_t>(height);
    w.maximum = static_cast<std::uint16_t>(maximum);
    w.flags = flags;
    w.foreground = kRed;
    w.background = kGreen;
    return w;
  }
};

TEST_F(BarTest, FilledPartIsValueTimesFullOverMaximumAtMostFull) {
  struct Case {
    int width, height, maximum;
    std::uint8_t flags;
    std::uint32_t value;
    int filledPixels;
  };
  // The filled pixels are the cross size times min(value, maximum) * length / maximum, rounded
  // down. For example, 40 * 1 / 3 = 13 columns of 10 rows gives 130. The 65535 * 300 product needs
  // more than 16 bits yet must come out as 300.
  const Case cases[] = {
      {40, 10, 100, 0, 150, 400},            // clamped to the whole bar
      {10, 40, 100, kBarVertical, 25, 100},  // bottom 10 rows
      {40, 10, 100, 0, 0, 0},
      {40, 10, 3, 0, 1, 130},          // 40 / 3 = 13 columns
      {300, 1, 65535, 0, 65535, 300},  // no overflow of value x full
  };
  for (const Case& c : cases) {
    rig.Clear(kWhite);
    rig.widgets.DrawBar(Bar(c.width, c.height, c.maximum, c.flags), c.value);
    EXPECT_EQ(rig.CountColour(kRed), c.filledPixels)
        << c.width << "x" << c.height << " " << c.value;
    EXPECT_EQ(rig.CountColour(kGreen), c.width * c.height - c.filledPixels);
  }
  rig.Clear(kWhite);
  rig.widgets.DrawBar(Bar(30, 5, 0, 0), 50);  // maximum 0 draws nothing at all
  EXPECT_EQ(rig.CountColour(kWhite), 320 * 240);
  rig.Clear(kWhite);
  // Vertical bars fill from the bottom. With y 10 and height 40 the bar ends at y 49, so its 10
  // filled rows run from y 40 to 49.
  rig.widgets.DrawBar(Bar(10, 40, 100, kBarVertical), 25);
  EXPECT_EQ(rig.At(10, 39), UiRig::Cell(kGreen));
  EXPECT_EQ(rig.At(10, 40), UiRig::Cell(kRed));
  EXPECT_EQ(rig.At(19, 49), UiRig::Cell(kRed));
}

TEST_F(WidgetTest, LabelsFillTheirBackgroundUnlessTransparent) {
  Widget label;
  label.x = 10;
  label.y = 10;
  label.width = 100;
  label.height = 20;
  label.font = kFontMedium;
  label.foreground = kBlue;
  label.background = kGreen;
  rig.widgets.DrawLabel(label, "Main Page");
  // Ink plus background covers the whole 100 x 20 rectangle, so an opaque label paints every pixel
  // of it.
  const int ink = rig.CountColour(kBlue);
  EXPECT_GT(ink, 50);
  EXPECT_EQ(ink + rig.CountColour(kGreen), 100 * 20);

  rig.Clear(kWhite);
  // A transparent label draws the same ink and leaves the background untouched.
  label.flags = kLabelTransparent;
  rig.widgets.DrawLabel(label, "Main Page");
  EXPECT_EQ(rig.CountColour(kBlue), ink);
  EXPECT_EQ(rig.CountColour(kGreen), 0);
}

TEST_F(WidgetTest, BusySquareTravelsRightThenBack) {
  StoreLayouts();
  Widget busy;
  busy.x = 100;
  busy.y = 50;
  busy.width = 30;
  busy.height = 20;
  busy.ImageSource = kImageSourceCommon;
  busy.ImageNumber = 2;
  // Rows 61 and 67 both have to match, and the 3 x 2 busy symbol at y 50-51 cannot, so only the 7
  // x 7 square is found.
  auto squareLeft = [&] {
    for (int x = 95; x < 140; ++x) {
      if (rig.At(x, 61) == UiRig::Cell(0xF800) && rig.At(x, 67) == UiRig::Cell(0xF800)) return x;
    }
    return -1;
  };
  rig.widgets.OperationBusy = 1;
  rig.widgets.DrawBusyIndicator(busy);
  EXPECT_EQ(squareLeft(), 105);
  EXPECT_EQ(rig.At(100, 50), UiRig::Cell(kBlue));  // the busy symbol, image 2
  // Each draw moves the square 2 pixels, from 105 to 121 in eight steps. 121 is the right end, and
  // nine steps back reach 103.
  for (int i = 0; i < 8; ++i) rig.widgets.DrawBusyIndicator(busy);
  EXPECT_EQ(squareLeft(), 121);
  // The count stays at 49 + 6, so each step erases the square at its old place.
  EXPECT_EQ(rig.CountColour(0xF800), 49 + 6);  // the square and the symbol's pixels
  for (int i = 0; i < 9; ++i) rig.widgets.DrawBusyIndicator(busy);
  EXPECT_EQ(squareLeft(), 103);
  EXPECT_EQ(rig.CountColour(0xF800), 49 + 6);

  // With OperationBusy at 0, the first call erases both the square and the symbol.
  rig.widgets.OperationBusy = 0;
  rig.widgets.DrawBusyIndicator(busy);
  EXPECT_EQ(rig.CountColour(0xF800), 0);
  rig.Clear(kGreen);
  rig.widgets.DrawBusyIndicator(busy);  // not shown any more: nothing is erased
  EXPECT_EQ(rig.CountColour(kGreen), 320 * 240);
}

TEST_F(WidgetTest, BatteryIndicatorDrawsImage8WithTheFixedBarOrImage9) {
  StoreLayouts();
  Widget battery;
  battery.x = 240;
  battery.y = 2;
  battery.ImageSource = kImageSourceCommon;
  rig.widgets.BatteryLevel = 50;
  // The first argument true forces a draw. Image 8 goes at the widget position, and the bar spans
  // columns 248-287 over rows 5-18.
  rig.widgets.DrawBatteryIndicator(true, battery);
  EXPECT_EQ(battery.ImageNumber, 8);
  EXPECT_EQ(rig.At(248, 5), UiRig::Cell(kWhite));  // bar filled 20 of 40 columns
  EXPECT_EQ(rig.At(267, 18), UiRig::Cell(kWhite));
  EXPECT_EQ(rig.At(268, 5), UiRig::Cell(0x0000));
  EXPECT_EQ(rig.At(287, 18), UiRig::Cell(0x0000));
  EXPECT_EQ(rig.At(240, 2), UiRig::Cell(8));  // image 8 of "KE Common"

  rig.Clear(kGreen);
  rig.widgets.DrawBatteryIndicator(false, battery);  // same level: nothing drawn
  EXPECT_EQ(rig.CountColour(kGreen), 320 * 240);

  rig.widgets.BatteryLevel = 0;
  // Level 0 switches to image 9 and draws no bar.
  rig.widgets.DrawBatteryIndicator(false, battery);
  EXPECT_EQ(battery.ImageNumber, 9);
  EXPECT_EQ(rig.At(240, 2), UiRig::Cell(9));
  EXPECT_EQ(rig.At(248, 5), UiRig::Cell(kGreen));

  // The empty symbol was recorded, so a level of 50 again draws image 8.
  rig.widgets.BatteryLevel = 50;
  rig.widgets.DrawBatteryIndicator(false, battery);
  EXPECT_EQ(rig.At(240, 2), UiRig::Cell(8));
}

class FakeSlot final : public SlotIndicatorSource {
 public:
  // SelectedSlotStatus hands out the status word itself, so the indicator can set its blink bit
  // there. It returns null when nothing is selected.
  std::uint16_t* SelectedSlotStatus() override { return selected ? &status : nullptr; }
  std::uint8_t SelectedResponding() const override { return responding; }
  bool selected = true;
  std::uint16_t status = 0;
  std::uint8_t responding = 1;
};

TEST_F(WidgetTest, SlotIndicatorShowsConnectingRespondingAndBlinks) {
  StoreLayouts();
  FakeSlot slot;
  rig.widgets.SlotSource = &slot;
  Widget w;
  w.ImageSource = kImageSourceCommon;
  w.ImageNumber = 14;

  // kSlotConnecting shows image 38 in place of the widget's own image.
  slot.status = Widgets::kSlotConnecting;
  rig.widgets.DrawSlotIndicator(false, w);
  EXPECT_EQ(w.ImageNumber, 38);
  EXPECT_EQ(rig.At(0, 0), UiRig::Cell(38));

  slot.status = 0;
  rig.widgets.DrawSlotIndicator(false, w);
  EXPECT_EQ(w.ImageNumber, 14);
  rig.Clear(kWhite);
  rig.widgets.DrawSlotIndicator(false, w);  // nothing changed
  EXPECT_EQ(Drawn(), 0);

  // A slot that is not responding blinks. The first call only sets kSlotBlink, and the next one
  // draws image 13.
  slot.responding = 0;
  rig.widgets.DrawSlotIndicator(false, w);  // first: blink bit set, current image
  EXPECT_EQ(w.ImageNumber, 14);
  EXPECT_NE(slot.status & Widgets::kSlotBlink, 0);
  rig.widgets.DrawSlotIndicator(false, w);
  EXPECT_EQ(w.ImageNumber, 13);

  // With no slot selected, even a forced draw leaves the screen untouched.
  slot.selected = false;
  rig.Clear(kWhite);
  rig.widgets.DrawSlotIndicator(true, w);
  EXPECT_EQ(Drawn(), 0);
}

}  // namespace
}  // namespace zk::test
