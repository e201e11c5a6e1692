// The accessory control and basic setup pages on a whole controller on the
// demo layout: the depot's accessory module is opened as the selection page
// hands one over, then worked through touches only, and the module's own
// state read back as the layout reports it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/controller_fixture.h"
#include "controller/demo_layout_fixture.h"
#include "core/bytes.h"
#include "devices/device_records.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_layout.h"

namespace zk {
namespace {

// The identity given to the controller's own virtual DI-1.
constexpr std::uint32_t kController = 0x12345678;
// Address of the demo's accessory module; RecordOf, Module and OpenDepot all find it by this
// value.
constexpr std::uint32_t kDepot = 0x00AB0203;
// Screen layout names, used to look up widget records and to draw widgets on each page.
constexpr const char* kControl = "KE PageAccessoryControl";
constexpr const char* kSetup = "KE PageProductBasicSetup";
constexpr const char* kInformation = "KE PageTurnoutInformation";
constexpr const char* kKeyboard = "KE PageKeyboardAlphaNumeric";
// The demo's screen file: buttons at these places, "Bell" (4) momentary.
constexpr std::array<std::array<int, 2>, 7> kDepotButtons{
    {{2, 158}, {66, 158}, {130, 158}, {194, 158}, {258, 158}, {2, 200}, {66, 200}}};
// Image numbers, in the common image source, of a button's unlit and lit lamp; LampOn compares
// pixels against both.
constexpr std::uint16_t kLampOff = 23, kLampOn = 24;

// Each test gets a fresh world built from the demo layout file, with one controller added, brought
// past its start page to the main page, and given a product list holding only the depot.
class AccessoryPagesTest : public test::ControllerFixture {
 protected:
  void SetUp() override {
    std::string error;
    // The layout file is looked for in a virtual-layouts folder beside the resource folder; on
    // failure `error` carries the reason into the assertion.
    auto demo =
        ReadLayoutFile(ResourceFolder().parent_path() / "virtual-layouts" / "demo.json", error);
    ASSERT_TRUE(demo) << error;
    // Runs before the products are copied and the world is built, so a change made here reaches
    // both RecordOf and the world.
    AdjustDemo(*demo);
    products_ = demo->products;
    layout_ = std::make_unique<VirtualLayout>(*demo);
    c_ = &layout_->World().AddController({host_, guard_, storage_, disk_}, kController)->Controller;
    // 100 ms of passes so the start page is up before the tap that leaves it.
    Run(100);
    TapAt(160, 120);  // past the start page
    ASSERT_EQ(Page(), kPageMain);
    // A product list of one record: the 16-bit value 1 at offset 0, then the depot's record from
    // offset 2.
    std::vector<std::uint8_t> data(2 + ProductRecord::kSize);
    PutU16(data, 0, 1);
    RecordOf(kDepot).ToBytes(std::span(data).subspan(2).first<ProductRecord::kSize>());
    WriteStorageFile(ProductList::kFileName, ProductList::kFileName, ProductList::kFileVersion,
                     data);
  }
  // The default keeps the demo as read; DamagedScreenTest overrides it.
  virtual void AdjustDemo(LayoutDescription&) {}

  // Built from the layout's description; an address the layout lacks gives a default record, and
  // if an address is listed twice the last match wins.
  ProductRecord RecordOf(std::uint32_t address) const {
    ProductRecord record;
    for (const ProductDescription& product : products_) {
      if (product.address != address) continue;
      record.Address = address;
      record.Kind = product.kind;
      CopyText(record.Model, product.model.c_str());
      CopyText(record.Name, product.name.c_str());
      CopyText(record.Password, product.password.c_str());
    }
    return record;
  }

  void Run(int ms) { layout_->World().RunMs(static_cast<std::uint64_t>(ms)); }
  // The condition is checked before each step, so one that already holds costs no time; false once
  // `limitMs` of world time has passed without it.
  bool RunUntil(const std::function<bool()>& done, int limitMs = 5000) {
    VirtualWorld& world = layout_->World();
    const std::uint64_t end = world.Now() + static_cast<std::uint64_t>(limitMs);
    while (!done()) {
      if (world.Now() >= end) return false;
      world.Step();
    }
    return true;
  }
  // Writes the touch input directly and runs one step so a pass picks it up; TouchState 0 is down
  // here, 1 up, and TouchPending flags the new event.
  void PressAt(int x, int y) {
    TouchInput& t = c_->Touch;
    t.TouchX = t.TouchDownX = static_cast<std::int16_t>(x);
    t.TouchY = t.TouchDownY = static_cast<std::int16_t>(y);
    t.TouchState = 0;
    t.TouchPending = 1;
    layout_->World().Step();
  }
  // After the up event, 210 ms more of passes run before the caller looks at the page.
  void Release() {
    TouchInput& t = c_->Touch;
    t.TouchState = 1;
    t.TouchPending = 1;
    layout_->World().Step();
    Run(210);
  }
  void TapAt(int x, int y) {
    PressAt(x, y);
    Release();
  }
  // Taps the widget's centre: one at x 10 and width 60 is tapped at x 40.
  void TapOn(const char* layout, int record) {
    const Widget w = Record(layout, record);
    TapAt(w.x + w.width / 2, w.y + w.height / 2);
  }
  // Keys are numbered row by row, ten 32-pixel keys to a row, rows 41 pixels apart from y 60: key
  // 15 is tapped at x 32 × 5 + 16 = 176, y 60 + 41 + 20 = 121.
  void Type(const std::vector<int>& keys) {
    for (int key : keys) TapAt(32 * (key % 10) + 16, 60 + 41 * (key / 10) + 20);
    TapOn(kKeyboard, 0);  // OK
  }

  // The depot's entry in the layout's JSON state, or an empty value when no product has that
  // address.
  nlohmann::json Module() const {
    const nlohmann::json state = layout_->State();
    for (const nlohmann::json& product : state["products"]) {
      if (product["address"] == kDepot) return product;
    }
    return {};
  }
  // The controller's side of the accessory, where Module is the module's side.
  AccessoryState& State() { return c_->Devices.Accessory.State; }

  // The control page, as the selection page opens it for an accessory
  // module, with its screen built.
  void OpenDepot() {
    // The same three steps the selection page takes: address, record selected, page requested; the
    // following passes switch pages.
    c_->Selection.AccessoryAddress = kDepot;
    c_->Devices.Accessory.Select(RecordOf(kDepot));
    c_->Pages.RequestedPage = kPageAccessoryControl;
    // Waits, within the default 5000 ms, for the page, the control grant and the module's name.
    ASSERT_TRUE(RunUntil([&] {
      return Page() == kPageAccessoryControl &&
             (State().ControlFlags & kAccessoryControlGranted) != 0 &&
             (State().DataMarks & kAccessoryNameArrived) != 0;
    }));
    Run(300);
  }

  // True when the rectangle shows exactly `image` of its source.
  bool Shows(Widget w, std::uint8_t source, std::uint16_t image) {
    // Draws the widget with the given image into a fresh frame buffer through the controller's
    // file system, then compares each pixel of the rectangle, clipped to the screen, with the
    // controller's screen.
    w.ImageSource = source;
    w.ImageNumber = image;
    auto scratch = std::make_unique<FrameBuffer>();
    Drawing drawing(*scratch, c_->Fs);
    Widgets widgets(drawing);
    widgets.SetLayoutName(kControl);
    // A draw result other than 1 counts as not showing.
    if (widgets.DrawWidget(w) != 1) return false;
    for (int y = w.y; y < w.y + w.height && y < FrameBuffer::kHeight; ++y) {
      for (int x = w.x; x < w.x + w.width && x < FrameBuffer::kWidth; ++x) {
        if (Pixel(x, y) != scratch->Cell(x, y)) return false;
      }
    }
    return true;
  }
  // The lamp is an 11 by 7 rectangle 2 pixels in from the button's corner: button 1 at (66, 158)
  // has its lamp at (68, 160). A lamp showing neither image fails the EXPECT and returns false.
  bool LampOn(int button) {
    const auto& at = kDepotButtons[static_cast<std::size_t>(button)];
    Widget lamp{static_cast<std::int16_t>(at[0] + 2), static_cast<std::int16_t>(at[1] + 2), 11, 7};
    if (Shows(lamp, kImageSourceCommon, kLampOn)) return true;
    EXPECT_TRUE(Shows(lamp, kImageSourceCommon, kLampOff)) << "a lamp, on or off";
    return false;
  }
  // Taps 30 right and 12 down from the button's corner: button 1 is tapped at (96, 170).
  void TapButton(int button) {
    const auto& at = kDepotButtons[static_cast<std::size_t>(button)];
    TapAt(at[0] + 30, at[1] + 12);
  }
  Widget Field(const char* layout, int record) { return Record(layout, record, true); }

  std::vector<ProductDescription> products_;
  std::unique_ptr<VirtualLayout> layout_;
};

TEST_F(AccessoryPagesTest, TheScreenFilesButtonsSwitchTheModulesOutputs) {
  OpenDepot();
  EXPECT_STREQ(State().ScreenFileName.data(), "Depot Panel");
  EXPECT_TRUE(LabelShows(Field(kControl, 1), "Depot Lights and Bell"));
  // No lamp is lit before any tap.
  for (int n = 0; n < 7; ++n) EXPECT_FALSE(LampOn(n)) << n;
  EXPECT_FALSE(Drawn(Widget{130, 200, 60, 40})) << "seven buttons, the eighth place stays empty";

  // Button 1 is bit 0x02 and button 6 bit 0x40: the word goes 0x02, 0x42, then 0x40 when button 1
  // toggles off.
  TapButton(1);  // "Office" toggles
  ASSERT_TRUE(RunUntil([&] { return Module()["outputWord"] == 0x02; }));
  EXPECT_TRUE(LampOn(1));
  TapButton(6);
  ASSERT_TRUE(RunUntil([&] { return Module()["outputWord"] == 0x42; }));
  TapButton(1);
  ASSERT_TRUE(RunUntil([&] { return Module()["outputWord"] == 0x40; }));
  EXPECT_FALSE(LampOn(1));
  EXPECT_TRUE(LampOn(6));

  // "Bell" holds its output while the finger is down; letting go ends it.
  const auto& bell = kDepotButtons[4];
  // Press only, so the word is read while the finger is still down: 0x40 plus the bell's 0x10.
  PressAt(bell[0] + 30, bell[1] + 12);
  ASSERT_TRUE(RunUntil([&] { return Module()["outputWord"] == 0x50; }));
  EXPECT_TRUE(LampOn(4));
  Release();
  ASSERT_TRUE(RunUntil([&] { return Module()["outputWord"] == 0x40; }));
  EXPECT_FALSE(LampOn(4));

  // The page comes back with the module's word.
  TapOn(kControl, 7);
  ASSERT_EQ(Page(), kPageMain);
  EXPECT_EQ(State().StatusPollActive, 0);
  OpenDepot();
  EXPECT_TRUE(LampOn(6));
  EXPECT_FALSE(LampOn(1));
}

TEST_F(AccessoryPagesTest, RenameAndPasswordAreSavedInTheModuleAndReadBackAfterItsRestart) {
  OpenDepot();
  // Record 4 of the control page opens basic setup.
  TapOn(kControl, 4);
  ASSERT_EQ(Page(), kPageProductBasicSetup);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "Depot Lights and Bell"));
  EXPECT_TRUE(Drawn(Record(kSetup, 7))) << "an XT-1S has a master volume";
  EXPECT_TRUE(LabelShows(Field(kSetup, 4), "80 %"));

  TapOn(kSetup, 5);
  ASSERT_EQ(Page(), kPageKeyboardAlphaNumeric);
  Type({3, 4, 15, 14, 19});  // "Depot": stored in the module at once
  ASSERT_EQ(Page(), kPageProductBasicSetup);
  // The rename is sent as soon as the keyboard closes, so the controller is busy at once; the wait
  // allows 10 s.
  EXPECT_EQ(c_->OperationBusy, 1);
  ASSERT_TRUE(RunUntil([&] { return c_->OperationBusy == 0; }, 10000));
  EXPECT_EQ(Module()["name"], "Depot");
  ProductRecord listed;
  ASSERT_TRUE(c_->Products.ProductListFind(kDepot, listed));
  EXPECT_STREQ(listed.Name.data(), "Depot");

  // Record 6 is the password field; the password is stored only by the save at record 8.
  TapOn(kSetup, 6);
  Type({15, 4, 18});  // "Pes"
  Run(300);
  EXPECT_TRUE(LabelShows(Field(kSetup, 2), "***"));
  TapOn(kSetup, 8);  // save
  EXPECT_EQ(c_->OperationBusy, 1);
  ASSERT_TRUE(RunUntil([&] { return c_->OperationBusy == 0; }, 10000));
  ASSERT_TRUE(c_->Products.ProductListFind(kDepot, listed));
  EXPECT_STREQ(listed.Password.data(), "Pes");

  // The module keeps what was saved, and the page reads it back.
  layout_->World().FindProduct(kDepot)->PowerCycle();
  EXPECT_EQ(Module()["name"], "Depot");
  TapOn(kSetup, 4);  // back
  ASSERT_EQ(Page(), kPageAccessoryControl);
  // Selected again with the listed record, which now carries the password "Pes"; control must be
  // granted again before setup is opened.
  c_->Devices.Accessory.Select(listed);  // taken again with the new password
  ASSERT_TRUE(RunUntil([&] { return (State().ControlFlags & kAccessoryControlGranted) != 0; }));
  TapOn(kControl, 4);
  ASSERT_EQ(Page(), kPageProductBasicSetup);
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kSetup, 1), "Depot"));
  EXPECT_TRUE(LabelShows(Field(kSetup, 2), "***"));
}

// Back from the volume slider the page shows the volume the module kept,
// read from it again, not the one it showed before.
TEST_F(AccessoryPagesTest, TheVolumeIsReadAgainAfterTheSlider) {
  OpenDepot();
  TapOn(kControl, 4);
  ASSERT_EQ(Page(), kPageProductBasicSetup);
  Run(500);
  ASSERT_TRUE(LabelShows(Field(kSetup, 4), "80 %"));
  TapOn(kSetup, 7);
  ASSERT_EQ(Page(), kPageSliderAdjust);
  // The worked value: 20 + (100 − 20) × 650 / 1000 = 72.
  c_->KnobValue = 650;  // 72 % between the module's 20 and 100
  Run(500);
  TapOn("KE PageSliderAdjust", 1);  // done
  ASSERT_EQ(Page(), kPageProductBasicSetup);
  // The done sends the volume; the page must then read it from the module rather than keep its 80
  // %.
  ASSERT_TRUE(RunUntil([&] { return Module()["volume"] == 72; }));
  Run(500);
  EXPECT_TRUE(LabelShows(Field(kSetup, 4), "72 %"));
}

TEST_F(AccessoryPagesTest, ControlTakenAwayDuringASaveLeavesTheHomeButtonWorking) {
  OpenDepot();
  TapOn(kControl, 4);
  Run(300);
  TapOn(kSetup, 8);  // save
  ASSERT_EQ(c_->OperationBusy, 1);
  Run(200);
  // Control is taken away while the save is still busy; the page must move to information and
  // clear the busy flag.
  c_->Devices.ReleaseControlReceived(kDepot);
  ASSERT_TRUE(RunUntil([&] { return Page() == kPageInformation; }));
  EXPECT_EQ(c_->OperationBusy, 0);
  // GoHome is then tried from the tools page, after 300 ms there.
  c_->Pages.RequestedPage = kPageTools;
  Run(300);
  c_->GoHome();
  Run(300);
  EXPECT_EQ(Page(), kPageMain) << "the home button works again";
}

// A fault word set in the module, the text expected on the information page and the help topic
// expected after its help button.
struct FaultCase {
  std::int64_t faultWord;
  const char* text;
  const char* topic;
};

TEST_F(AccessoryPagesTest, AModuleFaultIsMarkedAndShownWithItsHelpTopic) {
  OpenDepot();
  EXPECT_FALSE(Drawn(Record(kControl, 5)));
  for (const FaultCase& test :
       {FaultCase{0x0100, "Cannot Use Sound File", "FaultXT-1Cannot Use Sound File"},
        FaultCase{0x0802, "Output Short+", "FaultXT-1Output Short"}}) {
    SCOPED_TRACE(test.text);
    // Writes the module's fault word by path; the wait that follows is for the controller to read
    // it.
    ASSERT_TRUE(
        layout_->World().FindProduct(kDepot)->SetStatus("faults.faultWord", test.faultWord));
    ASSERT_TRUE(RunUntil([&] { return State().FaultWord == test.faultWord; }));
    Run(200);
    EXPECT_TRUE(Drawn(Record(kControl, 5)));
    TapOn(kControl, 5);
    ASSERT_EQ(Page(), kPageTurnoutInformation);
    Run(500);
    EXPECT_TRUE(LabelShows(Field(kInformation, 0), "Accessory Information"));
    EXPECT_TRUE(LabelShows(Field(kInformation, 5), test.text));
    TapOn(kInformation, 4);
    EXPECT_STREQ(c_->Help.topic.data(), test.topic);
    c_->Pages.RequestedPage = kPageTurnoutInformation;  // as the help page's back button
    Run(300);
    // Record 5 of the information page leads back to the control page for the next case.
    TapOn(kInformation, 5);
    ASSERT_EQ(Page(), kPageAccessoryControl);
    Run(300);
  }
}

// A screen file that announces twenty buttons, whose names fill their fields
// and whose last blocks are cut off.
class DamagedScreenTest : public AccessoryPagesTest {
 protected:
  // Points the depot at a screen file named "Broken Panel", which the test writes itself before
  // opening the page.
  void AdjustDemo(LayoutDescription& demo) override {
    for (ProductDescription& product : demo.products) {
      if (product.address == kDepot) product.screen = "Broken Panel";
    }
  }
};

TEST_F(DamagedScreenTest, DrawsTheButtonsItCanAndNothingElse) {
  constexpr std::size_t n = 20;
  // A 52-byte head with 20 at byte 15, one byte per button from 52, x values from 52 + 20, y
  // values from 52 + 60, and after 52 + 6 × 20 = 172 three 13-byte name blocks.
  std::vector<std::uint8_t> data(52 + 6 * n + 13 * 3, 0);
  data[15] = n;
  for (std::size_t i = 0; i < n; ++i) {
    data[52 + i] = 14;
    // Button i is in column i % 5 at x 2 + 64 × (i % 5), so button 7 is at x 130; the first five
    // are at y 158, the rest at y 200.
    PutU16(data, 52 + n + 2 * i, static_cast<std::uint16_t>(2 + 64 * (i % 5)));
    PutU16(data, 52 + 3 * n + 2 * i, static_cast<std::uint16_t>(i < 5 ? 158 : 200));
  }
  std::fill(data.begin() + 52 + 6 * n, data.end(), 'W');  // three names, no NUL
  WriteStorageFile("Broken Panel", "Screen", "1.0", data);
  OpenDepot();
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(Drawn(Widget{static_cast<std::int16_t>(2 + 64 * i), 158, 60, 40}));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Drawn(Widget{static_cast<std::int16_t>(2 + 64 * i), 200, 60, 40}));
  EXPECT_FALSE(Drawn(Widget{194, 200, 60, 40})) << "only the first eight are built";
  // The tap at x 194 hits no button; the tap on button 7 alone sets the word to 0x80.
  TapAt(194 + 30, 200 + 12);
  TapAt(130 + 30, 200 + 12);
  ASSERT_TRUE(RunUntil([&] { return Module()["outputWord"] == 0x80; }));
}

// The demo's locomotive module that runs the accessory program, alone in the
// product list as a search would have put it there, chosen the way the user
// does: the main page's accessories button, then its tile.
class LocomotiveAccessoryTest : public test::DemoLayoutFixture {
 protected:
  // Address of the demo's locomotive that runs the accessory program.
  static constexpr std::uint32_t kEngineHouse = 0x00AB0005;
  static constexpr const char* kSelect = "KE PageSelectProduct";
  static constexpr const char* kLocoSetup = "KE PageLocomotiveSetup";
  static constexpr const char* kLocoInformation = "KE PageLocomotiveInformation";
  // Record numbers of those pages' back buttons.
  static constexpr int kLocoSetupBack = 12, kLocoInformationBack = 2;
  // The demo's "Engine House" screen file: five buttons in a row at y 158,
  // "Whistle" (4) momentary.
  static constexpr std::array<int, 5> kButtonX{2, 66, 130, 194, 258};
  static constexpr int kButtonY = 158;

  // The record keeps only the accessory program capability, gets a picture name, and is written as
  // the only list entry.
  void SetUp() override {
    DemoLayoutFixture::SetUp();
    ProductRecord record = RecordOf(kEngineHouse);
    record.Capabilities = CAPABILITY_ACCESSORY_PROGRAM;
    CopyText(record.PictureName, "KE Loco");
    WriteList({record});
  }

  void OpenEngineHouse() {
    // Record 5 of the main page is its accessories button.
    TapOn("KE PageMain", 5);
    ASSERT_EQ(Page(), kPageSelectProduct);
    EXPECT_TRUE(LabelShows(Field(kSelect, 0), "Select Accessory"));
    TapAt(80, 54);  // the first tile
    ASSERT_EQ(Page(), kPageAccessoryControl);
    // Waits until the layout reports this controller as the locomotive's controller and the
    // screen's name has arrived.
    ASSERT_TRUE(RunUntil([&] {
      return Product(kEngineHouse)["controller"] == kController &&
             (c_->Control.AccessoryScreenMarks & kLocoScreenNameArrived) != 0;
    }));
    Run(300);
  }
  void TapButton(int n) { TapAt(kButtonX[static_cast<std::size_t>(n)] + 30, kButtonY + 12); }
  bool LampOn(int n) {
    const Widget lamp{static_cast<std::int16_t>(kButtonX[static_cast<std::size_t>(n)] + 2),
                      kButtonY + 2, 11, 7};
    // 24 is the lit lamp and 23 the unlit one, the same images the accessory fixture uses.
    if (Shows(lamp, kImageSourceCommon, 24)) return true;
    EXPECT_TRUE(Shows(lamp, kImageSourceCommon, 23)) << "a lamp, on or off";
    return false;
  }
  // True when the rectangle shows exactly `image`; `firstRow` skips the
  // rows above it (the lamp's).
  bool Shows(Widget w, std::uint8_t source, std::uint16_t image, int firstRow = 0) {
    w.ImageSource = source;
    w.ImageNumber = image;
    return WidgetShows(kControl, w, firstRow);
  }
  // Rows 10 to 25 of a screen button: below its lamp, above its name.
  static constexpr std::int16_t kButtonHeightAboveName = 26;
  // Compares from row 10 down, leaving out the lamp rows above the icon.
  bool IconShows(const Widget& w, std::uint16_t image) {
    return Shows(w, kImageSourceButtons, image, 10);
  }
  // The output word from the layout state, or -1 when the product reports none.
  std::int64_t Outputs() const { return Product(kEngineHouse).value("outputWord", -1); }
};

TEST_F(LocomotiveAccessoryTest, ItsScreenButtonsSwitchTheLocomotivesOutputWord) {
  OpenEngineHouse();
  const LocomotiveSlot* slot = c_->Control.SelectedLocomotive;
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->SlotAddress, kEngineHouse);
  EXPECT_EQ(slot->PingRegistered, 1) << "kept in contact while its page is open";
  EXPECT_STREQ(c_->Control.LocomotiveConfiguration.AccessoryScreen.data(), "Engine House");
  EXPECT_TRUE(LabelShows(Field(kControl, 1), "Engine House Effects"));
  // Expected icon images of the five buttons, in button order.
  const std::array<std::uint16_t, 5> images{17, 14, 8, 12, 2};
  for (int n = 0; n < 5; ++n) {
    // The picture's icon, between the lamp and the name.
    Widget icon{static_cast<std::int16_t>(kButtonX[static_cast<std::size_t>(n)]), kButtonY, 60,
                kButtonHeightAboveName};
    icon.ImageSource = kImageSourceButtons;
    EXPECT_TRUE(IconShows(icon, images[static_cast<std::size_t>(n)])) << n;
    EXPECT_FALSE(LampOn(n)) << n;
  }
  EXPECT_FALSE(Drawn(Widget{2, 200, 60, 40})) << "five buttons, the second row stays empty";

  // Button 2 is bit 0x04 and button 0 bit 0x01: the word goes 0x04, 0x05, then 0x01.
  TapButton(2);  // "Smoke" toggles
  ASSERT_TRUE(RunUntil([&] { return Outputs() == 0x04; }));
  EXPECT_TRUE(LampOn(2));
  TapButton(0);
  ASSERT_TRUE(RunUntil([&] { return Outputs() == 0x05; }));
  TapButton(2);
  ASSERT_TRUE(RunUntil([&] { return Outputs() == 0x01; }));
  EXPECT_FALSE(LampOn(2));

  // "Whistle" blows while the finger is down; press and release both arrive.
  PressAt(kButtonX[4] + 30, kButtonY + 12);
  ASSERT_TRUE(RunUntil([&] { return Outputs() == 0x11; }));
  EXPECT_TRUE(LampOn(4));
  // The release is written out here without Release's own step, so Run alone carries the up event
  // to the controller.
  TouchInput& t = c_->Touch;
  t.TouchState = 1;
  t.TouchPending = 1;
  Run(210);
  ASSERT_TRUE(RunUntil([&] { return Outputs() == 0x01; }));
  EXPECT_FALSE(LampOn(4));
}

TEST_F(LocomotiveAccessoryTest, ItsSetupAndInformationAreTheLocomotivePagesAndLeadBack) {
  OpenEngineHouse();
  TapButton(1);  // "Lights"
  ASSERT_TRUE(RunUntil([&] { return Outputs() == 0x02; }));

  // Record 4 here opens the locomotive setup page, not the accessory setup page.
  TapOn(kControl, 4);
  ASSERT_EQ(Page(), kPageLocomotiveSetup);
  Run(500);
  TapOn(kLocoSetup, kLocoSetupBack);
  ASSERT_EQ(Page(), kPageAccessoryControl);
  Run(500);
  EXPECT_TRUE(LampOn(1)) << "the word read back from the locomotive";
  ASSERT_NE(c_->Control.SelectedLocomotive, nullptr) << "still under control";

  // A fault the locomotive reports marks the page, and leads to its text.
  EXPECT_FALSE(Drawn(Record(kControl, 5)));
  // Fault word 0x0002 is set in the locomotive itself.
  ASSERT_TRUE(layout_->World().FindProduct(kEngineHouse)->SetStatus("faults.faultWord", 0x0002));
  ASSERT_TRUE(RunUntil([&] { return c_->Control.LocomotiveStatus.FaultWord == 0x0002; }));
  Run(200);
  EXPECT_TRUE(Drawn(Record(kControl, 5)));
  TapOn(kControl, 5);
  ASSERT_EQ(Page(), kPageLocomotiveInformation);
  Run(500);
  TapOn(kLocoInformation, kLocoInformationBack);
  ASSERT_EQ(Page(), kPageAccessoryControl);
  ASSERT_NE(c_->Control.SelectedLocomotive, nullptr);

  // The main page lets it go.
  TapOn(kControl, 7);
  ASSERT_EQ(Page(), kPageMain);
  EXPECT_EQ(c_->Control.SelectedLocomotive, nullptr);
}

TEST_F(LocomotiveAccessoryTest, HomeFromItsLocomotivePagesLeavesThemToTheControlPageAgain) {
  OpenEngineHouse();
  // Records 4 and 6 each open a locomotive page; home from it, then reopening, must leave both
  // pages returning to the locomotive control page.
  for (int button : {4, 6}) {
    TapOn(kControl, button);
    ASSERT_NE(Page(), kPageAccessoryControl);
    c_->GoHome();
    Run(300);
    ASSERT_EQ(Page(), kPageMain);
    OpenEngineHouse();
  }
  EXPECT_EQ(c_->AllPages.LocomotiveSetup.ReturnPage, kPageControlLocomotive);
  EXPECT_EQ(c_->AllPages.LocomotiveInformation.ReturnPage, kPageControlLocomotive);
}

}  // namespace
}  // namespace zk
