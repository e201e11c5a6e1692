#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hid_system.h"
#include "radio/hid_transport.h"

namespace zk {

// A real DI-1 on Windows. Every transfer is overlapped with a bounded wait;
// one that runs out of time is cancelled, and the call returns only once the
// system has finished with it. A late completion can then never signal the
// shared event during a later transfer and pass for that one's success.
class WindowsHidTransport final : public HidTransport {
 public:
  // How long a cancelled transfer may take to finish before the device is
  // given up (closed) rather than reused.
  static constexpr int kCancelWaitMs = 1000;

  WindowsHidTransport();
  // Through `system` instead of the real calls.
  explicit WindowsHidTransport(HidSystem& system);
  ~WindowsHidTransport() override;
  WindowsHidTransport(const WindowsHidTransport&) = delete;
  WindowsHidTransport& operator=(const WindowsHidTransport&) = delete;

  bool Open(std::uint16_t vendorId, std::uint16_t productId) override;
  void Close() override;
  std::size_t InputReportLength() const override { return input_.size(); }
  std::size_t OutputReportLength() const override { return output_.size(); }
  int Write(std::span<const std::uint8_t> report, int timeoutMs) override;
  int Read(std::span<std::uint8_t> report, int timeoutMs) override;

 private:
  int Finish(HidSystem::Started started, int timeoutMs);
  int CancelAndFinish();

  std::unique_ptr<HidSystem> ownSystem_;
  HidSystem& system_;
  bool open_ = false;
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> output_;
};

}  // namespace zk
