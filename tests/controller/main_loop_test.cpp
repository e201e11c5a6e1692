/*
 * Tests the controller's start-up and main-loop pieces: soft timers advanced by the clock, the
 * clock's uneven pass length, the single-instance guard, default and bounded reads of the hardware
 * description and configuration files, the charger and battery state one second after start, knob
 * binding, the home button's refusals, and the update-required screen. The fixture builds a
 * controller with Make, or with Start to also run its first start, and then drives it by
 * milliseconds, passes or touches. Restart reloads the controller from the same storage. Files
 * written or deleted before a restart are therefore what the next start finds.
 */
#include "core/soft_timers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/bytes.h"
#include "controller/controller_fixture.h"

namespace zk {
namespace {

using test::ControllerFixture;

TEST(SoftTimerTest, RepeatingAndOneShotTimers) {
  SoftTimer repeating{.period = 10, .kind = SoftTimer::Kind::Repeating};
  // Nine of the ten units leave the period unreached; the tenth brings the count to 10 and the
  // timer expires.
  repeating.Advance(9);
  EXPECT_FALSE(repeating.Expired());
  repeating.Advance(1);
  EXPECT_TRUE(repeating.Expired());
  // The clock never restarts it: the count keeps growing until its user does.
  repeating.Advance(5);
  EXPECT_EQ(repeating.count, 15u);
  repeating.Restart();
  EXPECT_FALSE(repeating.Expired());

  // A one-shot sets its flag one pass after the count reached the period.
  SoftTimer oneShot{.period = 5, .kind = SoftTimer::Kind::OneShot};
  oneShot.Advance(5);
  EXPECT_FALSE(oneShot.Expired());
  // The one-shot's count is held at the period, so it stays 5 rather than becoming 8, and only
  // this second advance sets the flag.
  oneShot.Advance(3);
  EXPECT_TRUE(oneShot.Expired());
  EXPECT_EQ(oneShot.count, 5u);

  // 16-bit timers wrap as the controller's do.
  SoftTimer narrow{.period = 0xFFFF, .count = 0xFFFE, .kind = SoftTimer::Kind::Repeating};
  // 0xFFFE plus 3 is 0x10001, which leaves 1 in 16 bits.
  narrow.Advance(3);
  EXPECT_EQ(narrow.count, 1u);
}

TEST(ControllerClockTest, RunsAPassAt391Over156Milliseconds) {
  ControllerClock clock;
  std::uint32_t total = 0;
  // Successive calls return different step lengths that add up to 391 ms over 156 passes, about
  // 2.506 ms each, and Milliseconds reports the same running total.
  for (int i = 0; i < 156; ++i) total += clock.TimeBase();
  EXPECT_EQ(total, 391u);
  EXPECT_EQ(clock.Milliseconds(), 391u);
}

class MainLoopTest : public ControllerFixture {};

TEST_F(MainLoopTest, SecondInstanceStopsBeforeLoadingAnything) {
  // With the guard owned by another process, ControllerInit stops after one message box: no
  // storage is loaded or saved and no RscLoaded marker is written.
  guard_.heldElsewhere = true;
  Controller& c = Make();
  EXPECT_EQ(c.ControllerInit(), StartResult::kAnotherInstance);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].caption, "Message");
  EXPECT_EQ(host_.boxes[0].text,
            "Only one instance of this program is allowed to run at a time - Program already "
            "running!");
  EXPECT_FALSE(c.Storage.StorageLoaded);
  EXPECT_EQ(storage_.saves, 0);
  EXPECT_FALSE(std::filesystem::exists(Paths{data_.path()}.DataFolder() / "RscLoaded"));
}

TEST_F(MainLoopTest, StartWithoutHardwareDescriptionUsesTheDefaults) {
  Start();
  EXPECT_EQ(guard_.acquires, 1);
  EXPECT_EQ(c_->SystemMode, kModeNormal);
  // With no hardware description stored, these defaults are used, and byte 0 of OwnInfo's record
  // carries the address's low byte: 4 here, and 0x78 for address 0x12345678 in the next test.
  EXPECT_EQ(c_->Hardware.address, 4u);
  EXPECT_STREQ(c_->Hardware.serial.data(), "PC");
  EXPECT_STREQ(c_->Hardware.hardwareVersion.data(), "1.00");
  EXPECT_EQ(c_->OwnInfo.record[0], 4);
  EXPECT_EQ(c_->OwnInfo.record[4], 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(&c_->OwnInfo.record[5]), "VA-2RA");
  EXPECT_STREQ(reinterpret_cast<const char*>(&c_->OwnInfo.record[69]), "DA-1");
  EXPECT_EQ(c_->Configuration.Brightness(), 65);
  EXPECT_TRUE(c_->Configuration.AutoPowerOff());
  EXPECT_EQ(Page(), kPageStart);
}

// Files from outside may lack their terminators: the texts stop at their fields.
TEST_F(MainLoopTest, HardwareDescriptionAndConfigurationAreReadBounded) {
  Start();
  // Every byte but the address is nonzero, so no text in the file ends on its own; the serial is
  // cut to nine characters and the version to four.
  std::array<std::uint8_t, 20> hardware{};
  hardware.fill(0x41);
  PutU32(hardware, 0, 0x12345678);
  WriteStorageFile("ZK-2 Hardware Description", "Hardware", "1", hardware);
  std::array<std::uint8_t, 72> configuration{};
  configuration.fill(0x42);
  // Byte 0 sets the brightness to 40; the filler runs the password to its 12 characters and the
  // name to its 31.
  configuration[0] = 40;
  WriteStorageFile("ZK-2 Configuration", "Configuration", "2", configuration);
  Restart();
  EXPECT_EQ(c_->Hardware.address, 0x12345678u);
  EXPECT_STREQ(c_->Hardware.serial.data(), "AAAAAAAAA");
  EXPECT_STREQ(c_->Hardware.hardwareVersion.data(), "AAAA");
  EXPECT_EQ(c_->Configuration.Brightness(), 40);
  EXPECT_EQ(std::strlen(c_->Configuration.Password()), 12u);
  EXPECT_EQ(std::strlen(c_->Configuration.Name()), 31u);
  EXPECT_EQ(c_->OwnInfo.record[0], 0x78);
  EXPECT_STREQ(c_->OwnInfo.serial.data(), "AAAAAAAAA");
  // The setup page shows them without reading past their fields.
  c_->Pages.RequestedPage = kPageSetup;
  RunMs(250);
  EXPECT_EQ(Page(), kPageSetup);
}

TEST_F(MainLoopTest, ChargerFaultsAndBatteryIsCappedOneSecondAfterStart) {
  // Only ControllerInit runs here, so the level still reads 100 before the first second of passes.
  Make();
  ASSERT_EQ(c_->ControllerInit(), StartResult::kStarted);
  EXPECT_EQ(c_->BatteryLevel, 100);
  RunMs(1000);
  EXPECT_EQ(c_->Charger.state, kChargerFault);
  EXPECT_EQ(c_->Charger.fault, 4);
  EXPECT_EQ(c_->BatteryLevel, 70);
  EXPECT_EQ(c_->Timers[kChargeDoneTimer].period, 3000u);
}

TEST_F(MainLoopTest, PollsEvery100MillisecondsAndCountsTicks) {
  Start();
  const std::uint16_t before = c_->PollTickCount;
  RunMs(1000);
  // The controller clock runs 0.26 % fast, so ten polls come in 1000 ms.
  EXPECT_EQ(c_->PollTickCount - before, 1000);
}

TEST_F(MainLoopTest, KnobDrivesItsTargetAndLoadsFromANewOne) {
  Start();
  std::int32_t speed = 300;
  // The first pass after binding copies the target into the knob, so the knob starts at 300
  // instead of writing its own value over the speed.
  c_->KnobTarget = &speed;
  RunMs(60);
  EXPECT_EQ(c_->KnobValue, 300);
  c_->KnobValue = 420;
  RunMs(60);
  EXPECT_EQ(speed, 420);
  // With no target bound, knob moves reach no variable and the speed stays at 420.
  c_->KnobTarget = nullptr;
  c_->KnobValue = 10;
  RunMs(60);
  EXPECT_EQ(speed, 420);
}

TEST_F(MainLoopTest, HomeButtonIsIgnoredWhileBusyOrOnChargingOutsideNormalMode) {
  Start();
  c_->Pages.RequestedPage = kPageTools;
  RunMs(120);
  // GoHome leaves the requested page alone while the busy count is set; once it is back to zero,
  // GoHome asks for the main page.
  c_->OperationBusy = 1;
  c_->GoHome();
  EXPECT_EQ(c_->Pages.RequestedPage, kPageTools);
  c_->OperationBusy = 0;
  c_->GoHome();
  EXPECT_EQ(c_->Pages.RequestedPage, kPageMain);

  c_->Pages.RequestedPage = kPageCharging;
  // The charging page is kept outside normal mode; in normal mode GoHome leaves it for the main
  // page too.
  c_->SystemMode = kModeRadioOperation;
  c_->GoHome();
  EXPECT_EQ(c_->Pages.RequestedPage, kPageCharging);
  c_->SystemMode = kModeNormal;
  c_->GoHome();
  EXPECT_EQ(c_->Pages.RequestedPage, kPageMain);
}

class UpdateRequiredTest : public ControllerFixture {
 protected:
  // A first start imports the resources; then "KE PageTools" goes missing.
  void StartWithoutToolsLayout() {
    Start();
    // The tools layout is deleted and the file system serviced until idle, so the restart finds
    // that layout missing.
    const int index = c_->Fs.FsFindFile("KE PageTools");
    ASSERT_GE(index, 0);
    ASSERT_EQ(c_->Fs.FsDeleteFile(index), kFsOk);
    c_->Fs.FsServiceUntilIdle();
    Restart();
  }
};

TEST_F(UpdateRequiredTest, ShowsTheUpdateScreenAndStartsOnlyInsideTheBand) {
  StartWithoutToolsLayout();
  EXPECT_EQ(c_->SystemMode, kModeUpdateRequired);
  EXPECT_STREQ(c_->Hardware.serial.data(), "NOT SET");
  // Pages are never polled here, so the start page is not drawn.
  EXPECT_EQ(Page(), kPageNone);
  EXPECT_EQ(Pixel(300, 140), Colour(0xF800));
  EXPECT_EQ(Pixel(5, 40), Colour(0xFFFF));
  // Both bars drawn empty at the first poll.
  EXPECT_EQ(Pixel(61, 171), Colour(0x7BCF));
  EXPECT_EQ(Pixel(259, 199), Colour(0x7BCF));

  // The start band begins at y 51: a touch at y 50 leaves the update stopped, while one at y 51
  // starts it and raises the busy count.
  Press(160, 50);
  EXPECT_FALSE(c_->Update.running);
  // The touch still reached the page manager: the start page took it.
  EXPECT_EQ(c_->Pages.RequestedPage, kPageMain);
  EXPECT_EQ(Page(), kPageNone);
  Press(160, 51);
  EXPECT_TRUE(c_->Update.running);
  EXPECT_EQ(c_->OperationBusy, 1);

  // At 50 % progress, one pass fills the bar through x 159 and leaves x 161 in the empty colour.
  c_->Transfers.TransferProgress = 50;
  RunPasses(1);
  EXPECT_EQ(Pixel(60 + 99, 175), Colour(0xF800));
  EXPECT_EQ(Pixel(60 + 101, 175), Colour(0x7BCF));
}

TEST_F(UpdateRequiredTest, AFailedUpdateCanBeStartedAgain) {
  StartWithoutToolsLayout();
  Press(160, 100);
  ASSERT_TRUE(c_->Update.running);
  // An aborted transfer ends the update within one pass, clearing the busy count and keeping the
  // update-required mode, so another touch can start it again.
  c_->Transfers.TransferAbort("No Response from USB!");
  RunPasses(1);
  EXPECT_FALSE(c_->Update.running);
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_EQ(c_->SystemMode, kModeUpdateRequired);
  Press(160, 100);
  EXPECT_TRUE(c_->Update.running);

  // A completed result puts the controller in normal mode within 120 ms, and a page is then shown.
  c_->Update.result = UpdateScreen::Result::Complete;
  RunMs(120);
  EXPECT_EQ(c_->SystemMode, kModeNormal);
  EXPECT_EQ(c_->OperationBusy, 0);
  EXPECT_NE(Page(), kPageNone);
}

}  // namespace
}  // namespace zk
