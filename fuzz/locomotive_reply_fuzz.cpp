// Random replies into the locomotive reply handler, between random slot,
// link and take-control operations and main-loop steps of product control.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/host.h"
#include "core/soft_timers.h"
#include "products/product_control.h"
#include "products/product_list.h"
#include "radio/radio_link.h"
#include "radio/rf_commands.h"
#include "storage/file_system.h"
#include "storage/storage_image.h"
#include "virtual/virtual_air.h"
#include "virtual/virtual_di1.h"

namespace {

// Next returns 0 once the input is used up, so a trailing operation finishes with zero bytes.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
  bool Empty() const { return at_ >= data_.size(); }
  std::uint8_t Next() { return Empty() ? 0 : data_[at_++]; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

class QuietHost final : public zk::Host {
 public:
  void ShowMessageBox(const char*, const char*) override {}
  void RequestWindowRepaint() override {}
};

class NoStorageFile final : public zk::StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  // Every save reports success, so writes that save the image go on as if they were stored.
  bool Save(std::span<const std::uint8_t>) override { return true; }
};

class NoHooks final : public zk::ProductListHooks {
 public:
  void FreeLocomotiveSlot(zk::ProductAddress) override {}
  void RebuildRepeaterRoutes(const zk::RepeaterAddresses&) override {}
};

// Answers questions as the input says.
class Panel final : public zk::ControllerPanel {
 public:
  void ShowMessage(const char*, zk::PageId) override {}
  void RequestPage(zk::PageId) override {}
  void AskYesNo(const char*, zk::PageId) override {}
  zk::PanelAnswer TakeAnswer() override { return answer; }
  // Set by operation 5 from the input, and kept until the next such operation.
  zk::PanelAnswer answer = zk::PanelAnswer::None;
};

constexpr std::array<std::uint8_t, 6> kCommands = {zk::COMMAND_PING,     zk::COMMAND_TAKE_CONTROL,
                                                   zk::COMMAND_GET_DATA, zk::COMMAND_UNLINK,
                                                   zk::COMMAND_SET_DATA, zk::COMMAND_STOP_ALL};

// Few addresses, so that replies, links and slots meet.
zk::ProductAddress Address(Bytes& bytes) {
  // For example, byte 25 gives 1 + 25 % 12 = 2. The result always lies between 1 and 12, never 0.
  return 1 + bytes.Next() % 12u;
}

// The world around product control, built once: the flash image is large.
struct Bench {
  Bench() : image(file), fs(image), list(fs, hooks) {
    fs.FsMount();
    fs.FsServiceUntilIdle();
  }
  NoStorageFile file;
  zk::StorageImage image;
  zk::FileSystem fs;
  NoHooks hooks;
  zk::ProductList list;
};

void Run(Bytes& bytes) {
  // Shared by every input, so changes to the product list and the file system carry from one input
  // to the next. Radio, timers and control are rebuilt on each call.
  static Bench bench;
  QuietHost host;
  zk::RadioClient client;
  zk::SoftTimers timers;
  timers.Reset();
  zk::VirtualAir air;
  zk::VirtualDi1 di1(0x12345678, &air);
  std::optional<zk::RadioLink> radio;
  radio.emplace(di1, host, client, timers);
  radio->Start();
  Panel panel;
  std::int32_t* knobTarget = nullptr;
  std::uint16_t knobValue = 0;
  std::uint32_t requestedPage = zk::kPageStart;
  zk::ProductControl control(
      {radio, bench.list, panel, timers, knobTarget, knobValue, requestedPage});
  zk::ControllerClock clock;

  while (!bytes.Empty()) {
    const std::uint8_t op = bytes.Next();
    // The low three bits pick the operation, while bits 0x10 and 0x20 are flags that several cases
    // read.
    switch (op % 8) {
      case 0:
      case 1: {
        zk::RfCommandSlot reply;
        // The index runs from 0 to 29, past the slot count. The slot whose address may be copied
        // is chosen modulo that count.
        reply.productIndex = bytes.Next() % 30;
        const zk::LocomotiveSlot& slot =
            control.LocomotiveSlots[reply.productIndex % zk::kLocomotiveSlotCount];
        // Without bit 0x10 the reply takes the slot's own address, so it matches a slot that
        // exists.
        reply.address = (op & 0x10) != 0 ? Address(bytes) : slot.SlotAddress;
        reply.command =
            (op & 0x20) != 0 ? bytes.Next() : kCommands[bytes.Next() % kCommands.size()];
        reply.kind = zk::kRfLocomotive;
        reply.replyType = bytes.Next() & 1;
        // Any length from 0 to 255. Only as many data bytes as fit in replyData are read, so the
        // length may claim more than is there.
        reply.replyLength = bytes.Next();
        for (std::size_t i = 0; i < reply.replyData.size() && i < reply.replyLength; ++i) {
          reply.replyData[i] = bytes.Next();
        }
        control.RfReply(reply);
        break;
      }
      case 2: {
        zk::ProductRecord record;
        record.Address = Address(bytes);
        record.Kind = (op & 0x10) != 0 ? zk::PRODUCT_DCC_LOCOMOTIVE : zk::PRODUCT_LOCOMOTIVE;
        // A null result means no slot was added, and then nothing is picked.
        if (zk::LocomotiveSlot* slot = control.LocomotiveSlotAdd(record)) {
          if ((op & 0x20) != 0) control.PickLocomotive(*slot);
        }
        break;
      }
      case 3:
        // With bit 0x10 set, the third address is 0.
        control.LinkSet(Address(bytes), Address(bytes), (op & 0x10) != 0 ? 0 : Address(bytes));
        break;
      case 4:
        switch (bytes.Next() % 8) {
          case 0:
            control.StartLink();
            break;
          case 1:
            control.FinishLink();
            break;
          case 2:
            control.UnlinkByCommand();
            break;
          case 3:
            control.ReverseLink();
            break;
          case 4:
            control.StopAllLocomotives();
            break;
          case 5:
            control.ReleaseControlReceived(Address(bytes));
            break;
          case 6:
            control.LeaveLocomotivePages();
            break;
          default:
            control.ReleaseAll();
            break;
        }
        break;
      case 5:
        // A value from 0 to 2, returned by TakeAnswer until changed. The requested page changes
        // here too.
        panel.answer = static_cast<zk::PanelAnswer>(bytes.Next() % 3);
        requestedPage = (op & 0x10) != 0 ? zk::kPageMain : zk::kPageStart;
        control.RfMarkNotResponding(Address(bytes));
        break;
      default:
        // A value from 0 to 1020 in steps of 4, also written through the target pointer whenever
        // control has set one.
        knobValue = static_cast<std::uint16_t>(bytes.Next() * 4);
        if (knobTarget != nullptr) *knobTarget = knobValue;
        control.SpeedChanged();
        // Runs 1 to 16 main-loop passes. For example, op 0x2E is 46: 46 % 8 = 6 chooses this case
        // and 46 % 16 = 14 gives 15 passes.
        for (int pass = 1 + op % 16; pass > 0; --pass) {
          timers.Advance(clock.TimeBase());
          control.ProductControlStep();
          radio->Engine.RfConstantUpdatePoll();
          radio->Engine.RfEnginePoll();
          // A fatal error from the engine ends the run for this input.
          if (radio->Engine.TakeFatalError() != nullptr) return;
        }
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(std::span(data, size));
  Run(bytes);
  return 0;
}
