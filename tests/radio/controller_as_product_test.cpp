/*
 * Tests ControllerAsProduct's handlers for commands sent to the controller. The bench registers
 * them in an IncomingCommandTable, passes in a hand-built RfIncomingCommand, and reads the radio
 * engine's pending response. RecordingRequests captures the side effects. Stop-all is acted on
 * only in the normal mode and takes an optional type byte. Release control reads a four-byte
 * little-endian product address.
 */
#include "radio/controller_as_product.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/system_mode.h"
#include "radio/rf_command_set.h"
#include "radio/rf_engine.h"
#include "radio_fixture.h"
#include "storage/storage_image.h"

namespace zk::test {
namespace {

// Sender of every command built here; each response is expected to echo it.
constexpr std::uint32_t kPeer = 0x00000404;

// Records each takeover and stop request in order so the tests can compare them.
class RecordingRequests final : public RemoteControlRequests {
 public:
  void ProductTakenOver(std::uint32_t productAddress) override {
    takenOver.push_back(productAddress);
  }
  void RemoteStopAll(std::uint8_t stopType) override { stops.push_back(stopType); }
  std::vector<std::uint32_t> takenOver;
  std::vector<std::uint8_t> stops;
};

// A transfer engine with no product list behind it, idle throughout.
class NoLocalJobs final : public TransferLocalJobs {
 public:
  // Nothing is listed and every step reports Failed, so the transfer engine never completes local
  // work during these tests.
  int ProductCount() const override { return -1; }
  std::uint32_t ProductAddressAt(int) const override { return 0; }
  bool ProductListed(std::uint32_t) const override { return false; }
  TransferJobResult AppendProductStep(
      std::span<const std::uint8_t, kTransferRecordBytes>) override {
    return TransferJobResult::Failed;
  }
  TransferJobResult RemoveProductStep(std::uint32_t) override { return TransferJobResult::Failed; }
  TransferJobResult RemoveUserButtonsStep(std::uint32_t) override {
    return TransferJobResult::Failed;
  }
  TransferJobResult StoreUserButtonsStep() override { return TransferJobResult::Failed; }
};

// The controller's answers on their own, with the records they read.
struct AsProductBench {
  // The constructor body runs after every member, the table and radio included, has been built;
  // the storage image is loaded and mounted before the handlers are registered.
  AsProductBench() {
    image.LoadStorageImage();
    fs.FsMount();
    fs.FsServiceUntilIdle();
    EXPECT_TRUE(asProduct.Register(table));
  }
  // Builds a command from kPeer with sequence 42; data must fit in command.data, and its size
  // becomes the length the table checks.
  const RfPendingResponse& Handle(std::uint8_t code, std::vector<std::uint8_t> data) {
    RfIncomingCommand command;
    command.address = kPeer;
    command.command = code;
    command.sequence = 42;
    command.type = COMMAND_TO_CONTROLLING_DEVICE;
    command.length = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), command.data.begin());
    // The engine is reset before each command, so the returned response belongs to this command
    // alone even when one bench handles several.
    radio.link.Engine.Reset();
    table.Handle(command, radio.link.Engine);
    return radio.link.Engine.PendingResponse();
  }

  MemoryStorageFile file;
  StorageImage image{file};
  FileSystem fs{image};
  OwnProductInfo own;
  ControllerConfiguration configuration;
  std::int32_t systemMode = kModeNormal;
  // An empty radio and a companion link with no network give the transfer engine neither
  // transport.
  std::optional<RadioLink> noRadio;
  SoftTimers timers;
  NoLocalJobs noJobs;
  CompanionLink noCompanion{nullptr};
  HardwareDescription hardware;
  // Members are initialized in declaration order, so everything passed here is declared above it.
  TransferEngine transfers{{noRadio, fs, timers, systemMode, noJobs, noCompanion, hardware}};
  std::uint32_t currentPage = kPageMain;
  LoadingNotice loading;
  RecordingRequests requests;
  ControllerAsProduct asProduct{
      {own, configuration, fs, transfers, systemMode, currentPage, loading, requests}};
  IncomingCommandTable table;
  RadioBench radio;
};

// Refusing a stop is the unsafe direction: without a type it stops at zero
// speed, and only outside the normal mode is it refused as busy.
TEST(ControllerAsProduct, StopAllIsActedOnInTheNormalModeOnly) {
  struct Case {
    std::int32_t mode;
    std::vector<std::uint8_t> data;
    // -1 marks a case where the stop must be refused and nothing recorded.
    int stopType;  // -1: none
  };
  // In the normal mode, no data or 0 gives type 0, 1 gives type 1, and an unknown 7 falls back to
  // 0; every other mode is refused.
  const std::vector<Case> cases = {
      {kModeNormal, {}, 0},   {kModeNormal, {0}, 0},          {kModeNormal, {1}, 1},
      {kModeNormal, {7}, 0},  {kModeRadioOperation, {1}, -1}, {kModeUpdateRequired, {}, -1},
      {kModeHalted, {0}, -1},
  };
  for (const Case& c : cases) {
    // A fresh bench per case keeps the stops from earlier cases out of the comparison.
    AsProductBench b;
    // The mode is changed after the bench is built and before the command is handled.
    b.systemMode = c.mode;
    const RfPendingResponse& response = b.Handle(COMMAND_STOP_ALL, c.data);
    const std::string what =
        "mode " + std::to_string(c.mode) + ", " + std::to_string(c.data.size()) + " bytes";
    // Accepted or refused, exactly one response is queued, and it echoes the sender, sequence and
    // command.
    ASSERT_EQ(response.pending, 1) << what;
    EXPECT_EQ(response.address, kPeer);
    EXPECT_EQ(response.sequence, 42);
    EXPECT_EQ(response.command, COMMAND_STOP_ALL);
    if (c.stopType < 0) {
      EXPECT_TRUE(b.requests.stops.empty()) << what;
      EXPECT_EQ(response.ack, COMMAND_ACKNOWLEDGE_FAIL) << what;
      ASSERT_EQ(response.length, 1) << what;
      // A refusal carries a single reason byte, kNakBusy, and no stop is requested.
      EXPECT_EQ(response.data[0], kNakBusy) << what;
    } else {
      EXPECT_EQ(b.requests.stops, std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.stopType)})
          << what;
      EXPECT_EQ(response.ack, COMMAND_ACKNOWLEDGE_OK) << what;
      EXPECT_EQ(response.length, 0) << what;
    }
  }
}

TEST(ControllerAsProduct, ReleaseControlNamesTheProductTakenOver) {
  AsProductBench b;
  // The bytes 01 00 AB 00 read least significant first give 0x00AB0001.
  EXPECT_EQ(b.Handle(COMMAND_RELEASE_CONTROL, {0x01, 0x00, 0xAB, 0x00}).ack,
            COMMAND_ACKNOWLEDGE_OK);
  EXPECT_EQ(b.requests.takenOver, std::vector<std::uint32_t>{0x00AB0001});

  // Three bytes are one short of the address, so the command is refused with kNakBadData and no
  // takeover is added.
  const RfPendingResponse& shortOne = b.Handle(COMMAND_RELEASE_CONTROL, {0x01, 0x00, 0xAB});
  EXPECT_EQ(shortOne.ack, COMMAND_ACKNOWLEDGE_FAIL);
  EXPECT_EQ(shortOne.data[0], kNakBadData);
  EXPECT_EQ(b.requests.takenOver.size(), 1u);
}

}  // namespace
}  // namespace zk::test
