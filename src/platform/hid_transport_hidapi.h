#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/hid_device_watch.h"
#include "radio/hid_transport.h"

struct hid_device_;

namespace zk {

// A real DI-1 through hidapi (hidraw on Linux). hidraw writes are synchronous
// in the kernel and can hang for seconds on a stalled device, so writes run on
// a worker thread and the caller waits only its bounded time; a write that is
// still running makes later writes fail until it has finished.
//
// While no DI-1 is plugged in, the controller looks for one every half second.
// A search enumerates every HID device of the system, so it is repeated only
// when a device node came, went or changed its access since a search that
// found nothing.
class HidapiTransport final : public HidTransport {
 public:
  HidapiTransport();
  ~HidapiTransport() override;
  HidapiTransport(const HidapiTransport&) = delete;
  HidapiTransport& operator=(const HidapiTransport&) = delete;

  bool Open(std::uint16_t vendorId, std::uint16_t productId) override;
  void Close() override;
  // hidapi does not report capabilities; the DI-1's reports are 65 bytes.
  std::size_t InputReportLength() const override { return kReportLength; }
  std::size_t OutputReportLength() const override { return kReportLength; }
  int Write(std::span<const std::uint8_t> report, int timeoutMs) override;
  int Read(std::span<std::uint8_t> report, int timeoutMs) override;

 private:
  static constexpr std::size_t kReportLength = 65;
  void WriterLoop();

  hid_device_* device_ = nullptr;
  HidDeviceWatch watch_;
  // What the last search looked for, and whether it found nothing.
  std::uint16_t searchedVendor_ = 0;
  std::uint16_t searchedProduct_ = 0;
  bool foundNothing_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  bool stop_ = false;
  hid_device_* writeDevice_ = nullptr;  // set while a write is queued or running
  std::array<std::uint8_t, kReportLength> writeData_{};
  std::size_t writeLength_ = 0;
  bool writeQueued_ = false;
  int writeResult_ = 0;
  hid_device_* closeAfterWrite_ = nullptr;
  std::thread writer_;
};

}  // namespace zk
