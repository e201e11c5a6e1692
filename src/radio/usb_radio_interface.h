#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/host.h"
#include "radio/hid_transport.h"
#include "radio/radio_client.h"
#include "radio/radio_packet_log.h"
#include "radio/rf_types.h"

namespace zk {

// Where UsbReadData hands a received packet (the RF engine's parser).
class RfPacketSink {
 public:
  virtual ~RfPacketSink() = default;
  virtual void RfParseReceivedPacket(const RfReceivedPacket& packet) = 0;
};

// The DI-1 radio interface on a HID transport: 65-byte reports, a radio packet
// cut into up to three reports and put back together from up to three reads,
// the interface identity as the controller's address, and the connection
// indicator of the window.
class UsbRadioInterface {
 public:
  static constexpr std::uint16_t kVendorId = 0x04D8;
  static constexpr std::uint16_t kProductId = 0xF321;
  static constexpr std::size_t kReportLength = 65;
  // Devices claiming longer reports are refused: any device can claim our ids.
  static constexpr std::size_t kMaxReportLength = 1024;
  static constexpr int kWriteWaitMs = 200;
  static constexpr int kExchangeWaitMs = 500;
  // While the interface is absent, a device enumeration at most this often.
  static constexpr std::uint32_t kReconnectIntervalMs = 500;

  UsbRadioInterface(HidTransport& transport, Host& host, RadioClient& client);

  void SetPacketSink(RfPacketSink* sink) { sink_ = sink; }
  void SetTrace(RfTraceSink* trace) { trace_ = trace; }
  void SetPacketLog(RadioPacketLog* log) { log_ = log; }

  // Start-up: opens the interface unless it is open already.
  void UsbOpenInterface();
  bool UsbSendReport(std::uint8_t type, std::span<const std::uint8_t, 63> payload);
  bool UsbExchangeReport(std::uint8_t type, std::span<std::uint8_t, 64> buffer);
  void UsbSetChannel(std::uint8_t channel);
  void UsbWriteData(std::uint32_t address, std::uint8_t sequence,
                    std::span<const std::uint8_t> payload);
  // One receive poll at controller time `nowMs`; a packet goes to the sink,
  // then the indicator is updated.
  void UsbReadData(std::uint64_t nowMs);

  bool RadioInterfacePresent() const { return present_; }
  bool RadioInterfaceShown() const { return shown_; }
  std::uint32_t ControllerAddress() const { return controllerAddress_; }
  // Start-up takes the address from the hardware description first.
  void SetControllerAddress(std::uint32_t address) { controllerAddress_ = address; }
  // The once-only diagnostic of the first failure of the run, "" while none.
  const char* FailureNoted() const { return failureNoted_; }

 private:
  bool Open(bool reconnect);
  bool ReconnectDue(std::uint64_t nowMs) const;
  void CloseDevice();
  bool WriteReport(std::uint8_t type, std::span<const std::uint8_t> payload, int waitMs);
  void NoteFailure(const char* text);
  bool ReadPacket(RfReceivedPacket& packet);
  void UpdateIndicator();

  HidTransport& transport_;
  Host& host_;
  RadioClient& client_;
  RfPacketSink* sink_ = nullptr;
  RfTraceSink* trace_ = nullptr;
  RadioPacketLog* log_ = nullptr;
  // Controller time of the pass, from its receive poll: every packet is sent
  // later in the same pass.
  std::uint64_t passMs_ = 0;

  bool open_ = false;
  std::size_t inputLength_ = 0;
  std::size_t outputLength_ = 0;
  bool present_ = false;
  bool shown_ = false;
  bool addressSet_ = false;
  std::uint32_t lastSetAddress_ = 0;
  std::uint32_t controllerAddress_ = 0;
  const char* failureNoted_ = "";
  bool attempted_ = false;
  std::uint64_t lastAttemptMs_ = 0;

  std::array<std::uint8_t, kMaxReportLength> out_{};
  std::array<std::uint8_t, kMaxReportLength> in_{};
  // Reads fill packet bytes up to 127 while a 128-byte payload would reach
  // byte 132: the rest stays zero.
  std::array<std::uint8_t, 5 + kRfMaxPayload> packet_{};
  RfReceivedPacket received_{};
};

}  // namespace zk
