/*
 * Implements HidTransport over hidapi, with one worker thread doing every write. Write copies the
 * report into shared fields under mutex_, wakes WriterLoop and waits on finished_ for at most its
 * timeout; the worker calls hid_write outside the lock and posts the result. Close hands a handle
 * still used by a write to the worker, which closes it once hid_write returns. Open skips
 * enumeration while the same search found nothing and the watch saw no change.
 */
#include "platform/hid_transport_hidapi.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <chrono>

namespace zk {

// The worker starts here and uses members declared before writer_, which is the last member.
HidapiTransport::HidapiTransport() : writer_([this] { WriterLoop(); }) {}

HidapiTransport::~HidapiTransport() {
  Close();
  {
    std::lock_guard lock(mutex_);
    // stop_ is set under the lock so the worker's wait predicate cannot miss it; the join then
    // waits for a running hid_write.
    stop_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

bool HidapiTransport::Open(std::uint16_t vendorId, std::uint16_t productId) {
  Close();
  const bool changed = watch_.Changed();
  const bool sameSearch = vendorId == searchedVendor_ && productId == searchedProduct_;
  // Two opens half a second apart for the same ids, with no hidraw event between them, make the
  // second return false without hid_enumerate.
  if (foundNothing_ && sameSearch && !changed) return false;
  searchedVendor_ = vendorId;
  searchedProduct_ = productId;
  hid_device_info* found = hid_enumerate(vendorId, productId);
  foundNothing_ = found == nullptr;
  if (found == nullptr) return false;
  // Only the first match of the enumeration is opened.
  device_ = hid_open_path(found->path);
  hid_free_enumeration(found);
  return device_ != nullptr;
}

void HidapiTransport::Close() {
  if (device_ == nullptr) return;
  hid_device* device = device_;
  device_ = nullptr;
  std::unique_lock lock(mutex_);
  if (writeDevice_ == device) {
    // The write still owns the handle: the worker closes it when it returns.
    closeAfterWrite_ = device;
    return;
  }
  lock.unlock();
  hid_close(device);
}

int HidapiTransport::Write(std::span<const std::uint8_t> report, int timeoutMs) {
  if (device_ == nullptr || report.size() > writeData_.size()) return -1;
  std::unique_lock lock(mutex_);
  // A busy worker is reported as 0, the same as a timeout.
  if (writeDevice_ != nullptr) return 0;  // an earlier write has not finished
  std::copy(report.begin(), report.end(), writeData_.begin());
  writeLength_ = report.size();
  writeDevice_ = device_;
  writeQueued_ = true;
  wake_.notify_one();
  // On timeout the write keeps running and writeDevice_ stays set, so later writes return 0 until
  // it ends.
  const bool done = finished_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [this] { return writeDevice_ == nullptr; });
  if (!done) return 0;
  // A short write counts as an error.
  return writeResult_ == static_cast<int>(report.size()) ? writeResult_ : -1;
}

void HidapiTransport::WriterLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || writeQueued_; });
    if (stop_) return;
    writeQueued_ = false;
    hid_device* device = writeDevice_;
    // The report is copied so the lock can be released during hid_write.
    const std::array<std::uint8_t, kReportLength> data = writeData_;
    const std::size_t length = writeLength_;
    lock.unlock();
    const int result = hid_write(device, data.data(), length);
    lock.lock();
    writeResult_ = result;
    writeDevice_ = nullptr;
    if (closeAfterWrite_ == device) {
      closeAfterWrite_ = nullptr;
      hid_close(device);
    }
    finished_.notify_all();
  }
}

int HidapiTransport::Read(std::span<std::uint8_t> report, int timeoutMs) {
  if (device_ == nullptr || report.size() < 2) return -1;
  std::fill(report.begin(), report.end(), 0);
  // hidraw delivers an unnumbered report without its id byte; put the 0 back.
  const int got = hid_read_timeout(device_, report.data() + 1, report.size() - 1, timeoutMs);
  if (got <= 0) return got;
  // With 64 data bytes read, the caller gets 65, its first byte the report id 0.
  return got + 1;
}

}  // namespace zk
