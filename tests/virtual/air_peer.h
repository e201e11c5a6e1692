#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "radio/rf_commands.h"
#include "virtual/virtual_air.h"

namespace zk::test {

using Bytes = std::vector<std::uint8_t>;

// A controller's end of the air, one command at a time.
class AirPeer final : public AirRadio {
 public:
  AirPeer(VirtualAir& air, std::uint32_t address, std::uint32_t target)
      : air_(air), address_(address), target_(target) {
    air_.Attach(*this);
  }
  ~AirPeer() override { air_.Detach(*this); }
  std::uint32_t AirAddress() const override { return address_; }
  std::uint8_t AirChannel() const override { return channel_; }
  void SetChannel(std::uint8_t channel) { channel_ = channel; }
  void AirReceive(const AirPacket& packet) override {
    answer_.assign(packet.payload.begin(), packet.payload.begin() + packet.length);
  }

  // The answer's payload [ACK/NAK][code][data...]; empty when none came.
  Bytes Send(Bytes payload) { return Send(std::move(payload), target_); }
  Bytes Send(Bytes payload, std::uint32_t to) {
    return Transmit(std::move(payload), to, ++sequence_);
  }
  // The last command again with its sequence number, as a sender does that
  // missed the answer.
  Bytes Resend(Bytes payload) { return Transmit(std::move(payload), target_, sequence_); }
  // What arrived last, also after Send returned.
  const Bytes& Answer() const { return answer_; }

  // TAKE_CONTROL with a password and a member list (count, then members).
  Bytes TakeControl(const char* password, Bytes link = {0}) {
    return TakeControl(password, std::move(link), target_);
  }
  Bytes TakeControl(const char* password, Bytes link, std::uint32_t to) {
    Bytes payload(18, 0);
    payload[0] = COMMAND_TAKE_CONTROL;
    PutU32(payload, 1, address_);
    for (std::size_t i = 0; password[i] != '\0' && i < 13; ++i) payload[5 + i] = password[i];
    payload.insert(payload.end(), link.begin(), link.end());
    return Send(payload, to);
  }

 private:
  Bytes Transmit(Bytes payload, std::uint32_t to, std::uint8_t sequence) {
    AirPacket packet;
    packet.source = address_;
    packet.destination = to;
    packet.sequence = sequence;
    packet.channel = channel_;
    packet.length = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), packet.payload.begin());
    answer_.clear();
    air_.Transmit(*this, packet);
    air_.Advance(1);
    air_.Advance(1);
    return answer_;
  }

  VirtualAir& air_;
  std::uint32_t address_;
  std::uint32_t target_;
  std::uint8_t sequence_ = 0;
  std::uint8_t channel_ = ControllerChannel;
  Bytes answer_;
};

// The answers a peer expects: [ACK or NAK][code][data...].
inline Bytes Ack(std::uint8_t code, Bytes data = {}) {
  data.insert(data.begin(), {COMMAND_ACKNOWLEDGE_OK, code});
  return data;
}
inline Bytes Nak(std::uint8_t code, Bytes data) {
  data.insert(data.begin(), {COMMAND_ACKNOWLEDGE_FAIL, code});
  return data;
}

}  // namespace zk::test
