#include "platform/hid_transport_windows.h"

#include <algorithm>

namespace zk {

namespace {

constexpr int kTimedOut = 0;
constexpr int kError = -1;
// Far above any report a HID device has; a larger claim is a broken device.
constexpr std::size_t kMostReportBytes = 4096;

bool UsableLength(std::size_t length) {
  return length >= 2 && length <= kMostReportBytes;
}

}  // namespace

WindowsHidTransport::WindowsHidTransport()
    : ownSystem_(MakeWindowsHidSystem()), system_(*ownSystem_) {}

WindowsHidTransport::WindowsHidTransport(HidSystem& system) : system_(system) {}

WindowsHidTransport::~WindowsHidTransport() {
  Close();
}

bool WindowsHidTransport::Open(std::uint16_t vendorId, std::uint16_t productId) {
  Close();
  for (const std::wstring& path : system_.PresentDevices()) {
    if (!system_.OpenDevice(path)) continue;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::size_t input = 0;
    std::size_t output = 0;
    if (system_.DeviceIds(vendor, product) && vendor == vendorId && product == productId &&
        system_.ReportLengths(input, output) && UsableLength(input) && UsableLength(output)) {
      input_.assign(input, 0);
      output_.assign(output, 0);
      open_ = true;
      return true;
    }
    system_.CloseDevice();
  }
  return false;
}

void WindowsHidTransport::Close() {
  if (!open_) return;
  open_ = false;
  system_.CloseDevice();
}

int WindowsHidTransport::Write(std::span<const std::uint8_t> report, int timeoutMs) {
  if (!open_ || report.size() > output_.size()) return kError;
  // The system takes exactly the output report length.
  std::fill(output_.begin(), output_.end(), 0);
  std::copy(report.begin(), report.end(), output_.begin());
  const int written = Finish(system_.StartWrite(output_), timeoutMs);
  return written > 0 ? std::min(written, static_cast<int>(report.size())) : written;
}

int WindowsHidTransport::Read(std::span<std::uint8_t> report, int timeoutMs) {
  if (!open_) return kError;
  std::fill(input_.begin(), input_.end(), 0);
  const int got = Finish(system_.StartRead(input_), timeoutMs);
  if (got <= 0) return got;
  const std::size_t kept = std::min({static_cast<std::size_t>(got), input_.size(), report.size()});
  std::copy_n(input_.begin(), kept, report.begin());
  return static_cast<int>(kept);
}

int WindowsHidTransport::Finish(HidSystem::Started started, int timeoutMs) {
  switch (started) {
    case HidSystem::Started::kFailed:
      return kError;
    case HidSystem::Started::kPending:
      switch (system_.WaitForCompletion(timeoutMs)) {
        case HidSystem::Waited::kSignalled:
          break;
        case HidSystem::Waited::kTimedOut:
          return CancelAndFinish();
        case HidSystem::Waited::kFailed:
          CancelAndFinish();
          return kError;
      }
      break;
    case HidSystem::Started::kCompleted:
      break;
  }
  std::size_t bytes = 0;
  return system_.TransferResult(bytes) ? static_cast<int>(bytes) : kError;
}

int WindowsHidTransport::CancelAndFinish() {
  system_.CancelTransfer();
  if (system_.WaitForCompletion(kCancelWaitMs) != HidSystem::Waited::kSignalled) {
    // The system still owns the overlapped record: nothing more may start on
    // it, so the device is given up and found again on a later open.
    Close();
    return kError;
  }
  // A transfer that finished just before the cancellation reached it did go
  // through; one that was cancelled is a timeout.
  std::size_t bytes = 0;
  return system_.TransferResult(bytes) ? static_cast<int>(bytes) : kTimedOut;
}

}  // namespace zk
