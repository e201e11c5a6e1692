#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zk {

// The Windows calls behind the DI-1, one open device at a time: device
// enumeration, and overlapped transfers that share one overlapped record and
// one manual-reset completion event. The transport's waits and cancellations
// are built on these, so that tests can stall a device that does not exist.
class HidSystem {
 public:
  enum class Started { kCompleted, kPending, kFailed };
  enum class Waited { kSignalled, kTimedOut, kFailed };

  virtual ~HidSystem() = default;

  // Interface paths of the HID devices present now.
  virtual std::vector<std::wstring> PresentDevices() = 0;
  // Opens a device for overlapped reading and writing, with a fresh event.
  virtual bool OpenDevice(const std::wstring& path) = 0;
  virtual bool DeviceIds(std::uint16_t& vendorId, std::uint16_t& productId) = 0;
  // Report byte lengths, report id included, from the device's capabilities.
  virtual bool ReportLengths(std::size_t& input, std::size_t& output) = 0;
  // Closes the open device. A transfer the system still owns keeps its
  // record and event alive, since the system may still complete into them.
  virtual void CloseDevice() = 0;

  // Starts one transfer on the overlapped record; the event is reset first.
  virtual Started StartWrite(std::span<const std::uint8_t> report) = 0;
  virtual Started StartRead(std::span<std::uint8_t> report) = 0;
  // Waits up to `timeoutMs` for the event.
  virtual Waited WaitForCompletion(int timeoutMs) = 0;
  // Bytes moved by the finished transfer; false when it failed or was cancelled.
  virtual bool TransferResult(std::size_t& bytes) = 0;
  // Asks the system to cancel the transfer; it completes (aborted) later.
  virtual void CancelTransfer() = 0;
};

// The real calls: SetupAPI, hid.dll and overlapped file I/O.
std::unique_ptr<HidSystem> MakeWindowsHidSystem();

}  // namespace zk
