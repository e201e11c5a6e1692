#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zk {

// One HID device seen from the PC: a real DI-1 through the operating system,
// or the virtual DI-1 of the virtual layout. Reports always start with their
// report id byte (0 for the DI-1), also where the system strips it.
class HidTransport {
 public:
  virtual ~HidTransport() = default;

  // Finds the first present device with these ids and opens it. The caller
  // closes any previous device first; a transport holds at most one handle.
  virtual bool Open(std::uint16_t vendorId, std::uint16_t productId) = 0;
  virtual void Close() = 0;

  // Report lengths in bytes, report id included, from the device's capabilities.
  virtual std::size_t InputReportLength() const = 0;
  virtual std::size_t OutputReportLength() const = 0;

  // Each returns the bytes transferred, 0 when the wait ran out, -1 on an error
  // (device gone, not open). Neither leaves anything pending when it returns.
  virtual int Write(std::span<const std::uint8_t> report, int timeoutMs) = 0;
  virtual int Read(std::span<std::uint8_t> report, int timeoutMs) = 0;
};

}  // namespace zk
