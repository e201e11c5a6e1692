/*
 * Drives WindowsHidTransport through FakeHidSystem, a scripted HidSystem whose virtual clock
 * completes each transfer at now plus transferMs, or never. The fake queues the started transfers
 * and resolves only the oldest one into a single shared result and signal. It counts opens,
 * closes, cancels and waits, so the tests can check four things: the transport opens the matching
 * device, it pads writes to the output length, it cancels every timed-out transfer and waits for
 * that cancel before returning, and it gives the device up when a cancel never finishes.
 * startedWhileOwned and closedWhileOwned record a transfer that was still queued when another
 * started or when the device closed.
 */
#include "platform/hid_transport_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <optional>
#include <vector>

namespace zk {
namespace {

// The Windows calls with a device that takes its time. Like the real system,
// all transfers share one record and one event: whichever transfer finishes
// last leaves its result there and signals, also one a caller gave up on.
class FakeHidSystem final : public HidSystem {
 public:
  // As transferMs, this gives doneAt a value that no wait reaches, so the transfer ends only
  // through CancelTransfer.
  static constexpr long long kNever = LLONG_MAX;

  struct Device {
    std::wstring path;
    std::uint16_t vendorId = 0x04D8;
    std::uint16_t productId = 0xF321;
    bool opens = true;
  };
  // PresentDevices lists these in order. OpenDevice matches a path exactly and fails for a path
  // that is not listed or whose opens is false.
  std::vector<Device> devices;
  std::size_t inputLength = 65;
  std::size_t outputLength = 65;
  long long transferMs = 0;  // kNever: the device stalls until cancelled
  bool cancelIgnored = false;
  std::vector<std::uint8_t> input;  // what every read brings

  // The counters and flags below are read by the tests. waits holds every timeoutMs in call order,
  // and written holds each write that finished without being aborted.
  int opened = 0;
  int closed = 0;
  int cancels = 0;
  bool startedWhileOwned = false;
  bool closedWhileOwned = false;
  std::vector<int> waits;
  std::vector<std::vector<std::uint8_t>> written;

  std::vector<std::wstring> PresentDevices() override {
    std::vector<std::wstring> paths;
    for (const Device& d : devices) paths.push_back(d.path);
    return paths;
  }
  bool OpenDevice(const std::wstring& path) override {
    const auto d = std::find_if(devices.begin(), devices.end(),
                                [&](const Device& x) { return x.path == path; });
    if (d == devices.end() || !d->opens) return false;
    ++opened;
    open_ = &*d;
    return true;
  }
  // Reads the device opened last. open_ is null after CloseDevice, so this holds only between
  // OpenDevice and CloseDevice.
  bool DeviceIds(std::uint16_t& vendorId, std::uint16_t& productId) override {
    vendorId = open_->vendorId;
    productId = open_->productId;
    return true;
  }
  bool ReportLengths(std::size_t& in, std::size_t& out) override {
    in = inputLength;
    out = outputLength;
    return true;
  }
  void CloseDevice() override {
    ++closed;
    // Closing drops the queued transfers without finishing them, so they leave no result or signal
    // behind.
    closedWhileOwned = closedWhileOwned || !owned_.empty();
    owned_.clear();
    open_ = nullptr;
  }

  Started StartWrite(std::span<const std::uint8_t> report) override {
    return Start({true, {report.begin(), report.end()}, {}});
  }
  Started StartRead(std::span<std::uint8_t> report) override { return Start({false, {}, report}); }

  Waited WaitForCompletion(int timeoutMs) override {
    waits.push_back(timeoutMs);
    // Only the oldest transfer can complete during a wait. For example, with now_ 0 and doneAt
    // 300, a 200 ms wait times out and leaves now_ at 200; a second 200 ms wait reaches 300 and
    // finishes the transfer.
    if (!signalled_ && !owned_.empty() && owned_.front().doneAt <= now_ + timeoutMs) {
      now_ = owned_.front().doneAt;
      Finish(false);
    }
    // A signal left by an earlier Finish, such as one from CancelTransfer, is reported at once and
    // does not move the clock.
    if (signalled_) return Waited::kSignalled;
    now_ += timeoutMs;
    return Waited::kTimedOut;
  }
  bool TransferResult(std::size_t& bytes) override {
    // An empty result means the last transfer to finish was aborted, because Finish resets the
    // result before filling it.
    if (!result_) return false;
    bytes = *result_;
    return true;
  }
  void CancelTransfer() override {
    ++cancels;
    // With cancelIgnored set, the queue stays as it is and no signal ever comes.
    if (cancelIgnored) return;
    while (!owned_.empty()) Finish(true);
  }

 private:
  struct Transfer {
    bool write;
    std::vector<std::uint8_t> data;
    std::span<std::uint8_t> into;
    long long doneAt = 0;
  };

  Started Start(Transfer transfer) {
    startedWhileOwned = startedWhileOwned || !owned_.empty();
    // A fresh transfer reuses the single event, so its start clears the earlier signal.
    signalled_ = false;
    transfer.doneAt = transferMs == kNever ? kNever : now_ + transferMs;
    owned_.push_back(std::move(transfer));
    // With transferMs 0 the transfer finishes inside this call, and the caller never has to wait.
    if (transferMs != 0) return Started::kPending;
    Finish(false);
    return Started::kCompleted;
  }

  // The oldest transfer finishes, done or aborted, into the shared record.
  void Finish(bool aborted) {
    // The transfer is copied before it is popped, because Finish reads its data and target span
    // afterwards.
    const Transfer t = owned_.front();
    owned_.pop_front();
    signalled_ = true;
    result_.reset();
    if (aborted) return;
    if (t.write) {
      written.push_back(t.data);
      result_ = t.data.size();
    } else {
      // A read copies at most the target's size. For example, 65 input bytes into a 64-byte span
      // give a result of 64.
      const std::size_t n = std::min(input.size(), t.into.size());
      std::copy_n(input.begin(), n, t.into.begin());
      result_ = n;
    }
  }

  Device* open_ = nullptr;
  std::deque<Transfer> owned_;
  long long now_ = 0;
  bool signalled_ = false;
  std::optional<std::size_t> result_;
};

class WindowsHidTransportTest : public ::testing::Test {
 protected:
  WindowsHidTransportTest() { system.devices = {{L"\\\\?\\hid#di-1"}}; }

  std::vector<std::uint8_t> Report(std::uint8_t type) {
    // Byte 0 stays zero as the report id, and byte 1 carries the type.
    std::vector<std::uint8_t> report(65);
    report[1] = type;
    return report;
  }

  FakeHidSystem system;
  WindowsHidTransport transport{system};
};

TEST_F(WindowsHidTransportTest, OpensTheDeviceWithTheIdsAndClosesTheOthers) {
  system.devices = {{L"mouse", 0x046D, 0xC077},
                    {L"unopenable", 0x04D8, 0xF321, false},
                    {L"di-1", 0x04D8, 0xF321}};
  system.inputLength = 65;
  system.outputLength = 64;
  // The mouse opens but its ids differ, so it is closed. The unopenable device fails. DI-1 opens
  // and stays open, which makes two opens and one close.
  ASSERT_TRUE(transport.Open(0x04D8, 0xF321));
  EXPECT_EQ(system.opened, 2);
  EXPECT_EQ(system.closed, 1);
  EXPECT_EQ(transport.InputReportLength(), 65u);
  EXPECT_EQ(transport.OutputReportLength(), 64u);

  EXPECT_FALSE(transport.Open(0x04D8, 0x0001));
  EXPECT_EQ(system.closed, 4);  // the open DI-1, then the mouse and the DI-1 again
  // A failed Open leaves nothing open, so a write returns -1.
  EXPECT_EQ(transport.Write(Report(5), 200), -1);
}

TEST_F(WindowsHidTransportTest, WritesFillTheOutputReportAndReadsKeepTheReportId) {
  system.outputLength = 65;
  system.transferMs = 5;
  system.input.assign(65, 0);
  system.input[1] = 0x2A;
  ASSERT_TRUE(transport.Open(0x04D8, 0xF321));

  const std::vector<std::uint8_t> shortReport{0, 6, 57};
  // The caller gets its own 3 bytes back as the count, while the fake receives the report padded
  // with zeros to the 65-byte output length.
  EXPECT_EQ(transport.Write(shortReport, 500), 3);
  ASSERT_EQ(system.written.size(), 1u);
  std::vector<std::uint8_t> padded(65);
  padded[1] = 6;
  padded[2] = 57;
  EXPECT_EQ(system.written[0], padded);

  std::vector<std::uint8_t> reply(65, 0xEE);
  EXPECT_EQ(transport.Read(reply, 500), 65);
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(reply[1], 0x2A);
  // Each 5 ms transfer is pending when it starts and finishes within the first 500 ms wait, so
  // each call waits once and nothing is cancelled.
  EXPECT_EQ(system.waits, (std::vector<int>{500, 500}));
  EXPECT_EQ(system.cancels, 0);
}

// A device that stalls writes: every timed-out send fails and is cancelled
// before the call returns, so no transfer is ever left to finish late and
// pass for a later one; once the device keeps up, sends succeed again.
TEST_F(WindowsHidTransportTest, TimedOutTransfersAreCancelledBeforeTheCallReturns) {
  struct Case {
    long long deviceMs;
    bool write;
  };
  for (const Case c : {Case{300, true}, Case{FakeHidSystem::kNever, true}, Case{300, false},
                       Case{FakeHidSystem::kNever, false}}) {
    SCOPED_TRACE(testing::Message() << "device " << c.deviceMs << " ms, write " << c.write);
    FakeHidSystem slow;
    slow.devices = system.devices;
    slow.input.assign(65, 1);
    WindowsHidTransport radio(slow);
    ASSERT_TRUE(radio.Open(0x04D8, 0xF321));
    slow.transferMs = c.deviceMs;
    std::vector<std::uint8_t> report = Report(5);
    for (int i = 0; i < 3; ++i) {
      // For 300 ms the 200 ms wait times out, CancelTransfer aborts the transfer, and a second
      // wait of kCancelWaitMs sees that signal. kNever behaves the same way. That is two waits per
      // call, six over three calls, and each call returns 0.
      EXPECT_EQ(c.write ? radio.Write(report, 200) : radio.Read(report, 200), 0);
    }
    EXPECT_EQ(slow.cancels, 3);
    EXPECT_FALSE(slow.startedWhileOwned);
    EXPECT_TRUE(slow.written.empty());
    EXPECT_EQ(slow.waits.size(), 6u);
    EXPECT_EQ(slow.waits[0], 200);
    EXPECT_EQ(slow.waits[1], WindowsHidTransport::kCancelWaitMs);

    // At 50 ms the transfer finishes inside the 200 ms wait, and the call returns the full 65-byte
    // report.
    slow.transferMs = 50;
    EXPECT_EQ(c.write ? radio.Write(report, 200) : radio.Read(report, 200), 65);
    EXPECT_EQ(slow.written.size(), c.write ? 1u : 0u);
    EXPECT_FALSE(slow.startedWhileOwned);
  }
}

// A cancellation the system never finishes leaves the record to the system:
// the device is given up rather than used with it again, and found anew.
TEST_F(WindowsHidTransportTest, ACancellationThatNeverFinishesGivesTheDeviceUp) {
  ASSERT_TRUE(transport.Open(0x04D8, 0xF321));
  system.transferMs = FakeHidSystem::kNever;
  system.cancelIgnored = true;
  std::vector<std::uint8_t> report = Report(5);
  // The 200 ms wait times out, the cancel leaves the transfer queued, and the wait after it times
  // out too. The transport then closes the device with the transfer still queued.
  EXPECT_EQ(transport.Write(report, 200), -1);
  EXPECT_TRUE(system.closedWhileOwned);
  // Later calls fail at once, with no wait and no new transfer, until Open finds the device again.
  EXPECT_EQ(transport.Write(report, 200), -1);
  EXPECT_EQ(transport.Read(report, 200), -1);
  EXPECT_FALSE(system.startedWhileOwned);
  EXPECT_EQ(system.waits.size(), 2u);

  system.transferMs = 0;
  ASSERT_TRUE(transport.Open(0x04D8, 0xF321));
  EXPECT_EQ(transport.Write(report, 200), 65);
}

}  // namespace
}  // namespace zk
