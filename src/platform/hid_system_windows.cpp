/*
 * Implements HidSystem over SetupAPI, hid.dll and overlapped file I/O, with at most one open
 * device handle and one TransferRecord. OpenDevice replaces any open device and creates the
 * record's manual-reset event. StartWrite and StartRead rebuild the record and start a transfer,
 * setting inFlight_ when it is left pending. WaitForCompletion clears that mark once the event is
 * signalled, and CloseDevice uses the mark to decide whether to free the record or abandon it to
 * the system.
 */
#include <windows.h>
// The HID and device-setup headers need <windows.h> first; mingw's HID
// header does not declare its functions as C.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include "platform/hid_system.h"

namespace zk {

namespace {

// How long a closing device may take to finish a transfer it still owns.
constexpr DWORD kCloseWaitMs = 1000;

// What a transfer in flight writes into; it must outlive the transfer.
struct TransferRecord {
  // Zeroed by Prepare before each transfer; its hEvent is the event below.
  OVERLAPPED overlapped{};
  // Manual-reset event made by OpenDevice; it stays signalled until Prepare resets it.
  HANDLE event = nullptr;
};

class WindowsHidSystem final : public HidSystem {
 public:
  // Destruction goes through CloseDevice, so a pending transfer is waited for or abandoned there
  // too.
  ~WindowsHidSystem() override { CloseDevice(); }

  std::vector<std::wstring> PresentDevices() override {
    GUID hidClass;
    HidD_GetHidGuid(&hidClass);
    const HDEVINFO set =
        SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    std::vector<std::wstring> paths;
    if (set == INVALID_HANDLE_VALUE) return paths;
    SP_DEVICE_INTERFACE_DATA item{};
    item.cbSize = sizeof item;
    // The loop ends at the first index for which enumeration fails, which happens past the last
    // interface.
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &item);
         ++index) {
      DWORD size = 0;
      // This call only asks for the size; it fails by design, so its result is ignored and `size`
      // decides.
      SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &size, nullptr);
      // A size below the fixed header means the query gave nothing usable, so the interface is
      // skipped.
      if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
      // DWORD elements keep the detail record aligned.
      std::vector<DWORD> buffer((size + sizeof(DWORD) - 1) / sizeof(DWORD));
      // The buffer rounds `size` up to whole DWORDs: 13 bytes become 4 elements, 16 bytes.
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
      // cbSize must be the fixed structure size, not the size of the whole buffer.
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
      if (SetupDiGetDeviceInterfaceDetailW(set, &item, detail, size, nullptr, nullptr)) {
        paths.emplace_back(detail->DevicePath);
      }
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
  }

  bool OpenDevice(const std::wstring& path) override {
    // Any open device is closed first, with the same wait-or-abandon handling of a pending
    // transfer.
    CloseDevice();
    const HANDLE device =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE) return false;
    auto record = std::make_unique<TransferRecord>();
    record->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (record->event == nullptr) {
      CloseHandle(device);
      return false;
    }
    // Handle and record become state only once both exist, so a failure leaves the object closed.
    device_ = device;
    record_ = std::move(record);
    return true;
  }

  bool DeviceIds(std::uint16_t& vendorId, std::uint16_t& productId) override {
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!HidD_GetAttributes(device_, &attributes)) return false;
    vendorId = attributes.VendorID;
    productId = attributes.ProductID;
    return true;
  }

  bool ReportLengths(std::size_t& input, std::size_t& output) override {
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (!HidD_GetPreparsedData(device_, &preparsed)) return false;
    HIDP_CAPS caps{};
    const bool ok = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(preparsed);
    input = caps.InputReportByteLength;
    output = caps.OutputReportByteLength;
    return ok;
  }

  void CloseDevice() override {
    if (device_ == nullptr) return;
    // Closing the handle cancels whatever is still in flight.
    CloseHandle(device_);
    device_ = nullptr;
    // Only a transfer that was left pending and never seen signalled is waited for, up to
    // kCloseWaitMs.
    if (inFlight_ && WaitForSingleObject(record_->event, kCloseWaitMs) != WAIT_OBJECT_0) {
      // The system may still complete into the record: it is left to it.
      static_cast<void>(record_.release());
    } else {
      CloseHandle(record_->event);
      record_.reset();
    }
    inFlight_ = false;
  }

  Started StartWrite(std::span<const std::uint8_t> report) override {
    Prepare();
    // No byte count here: with overlapped I/O it comes later from TransferResult.
    return Outcome(WriteFile(device_, report.data(), static_cast<DWORD>(report.size()), nullptr,
                             &record_->overlapped));
  }

  Started StartRead(std::span<std::uint8_t> report) override {
    Prepare();
    return Outcome(ReadFile(device_, report.data(), static_cast<DWORD>(report.size()), nullptr,
                            &record_->overlapped));
  }

  Waited WaitForCompletion(int timeoutMs) override {
    // A timeout of -1 becomes INFINITE after the cast to DWORD.
    switch (WaitForSingleObject(record_->event, static_cast<DWORD>(timeoutMs))) {
      case WAIT_OBJECT_0:
        // Only a signal ends the in-flight state; after a timeout CloseDevice still waits for the
        // transfer.
        inFlight_ = false;
        return Waited::kSignalled;
      case WAIT_TIMEOUT:
        return Waited::kTimedOut;
      default:
        return Waited::kFailed;
    }
  }

  bool TransferResult(std::size_t& bytes) override {
    DWORD moved = 0;
    // FALSE means no waiting inside this call; a cancelled transfer makes it return false.
    if (!GetOverlappedResult(device_, &record_->overlapped, &moved, FALSE)) return false;
    bytes = moved;
    return true;
  }

  // The cancelled transfer still signals the event when it completes.
  void CancelTransfer() override { CancelIo(device_); }

 private:
  void Prepare() {
    ResetEvent(record_->event);
    // The event is kept aside because rebuilding the record clears hEvent.
    const HANDLE event = record_->event;
    record_->overlapped = OVERLAPPED{};
    record_->overlapped.hEvent = event;
  }

  Started Outcome(BOOL done) {
    if (done) return Started::kCompleted;
    // Any error other than pending means the system holds nothing, so inFlight_ stays as it was.
    if (GetLastError() != ERROR_IO_PENDING) return Started::kFailed;
    inFlight_ = true;
    return Started::kPending;
  }

  HANDLE device_ = nullptr;
  std::unique_ptr<TransferRecord> record_;
  bool inFlight_ = false;
};

}  // namespace

std::unique_ptr<HidSystem> MakeWindowsHidSystem() {
  return std::make_unique<WindowsHidSystem>();
}

}  // namespace zk
