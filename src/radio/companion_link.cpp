#include "radio/companion_link.h"

#include <algorithm>

#include "core/bytes.h"

namespace zk {

namespace {

// How long the receive thread waits at a time: the longest a shut-down
// waits for it.
constexpr int kReceiveWaitMs = 20;

std::string DottedText(std::uint32_t address) {
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

}  // namespace

CompanionLink::CompanionLink(LocalNetwork* network, CompanionPorts ports)
    : network_(network), ports_(ports) {}

CompanionLink::~CompanionLink() {
  Shut();
}

bool CompanionLink::CompanionLinkSetup() {
  Shut();
  if (network_ == nullptr) return false;
  send_ = network_->OpenSocket(0);
  receive_ = network_->OpenSocket(ports_.receive);
  if (!send_ || !receive_) {
    Shut();
    return false;
  }
  receivePort_ = network_->LocalPort(*receive_);
  stop_ = false;
  receiver_ = std::thread([this] { ReceiveLoop(); });
  return true;
}

void CompanionLink::CompanionLocalAddress() {
  localAddressText_.clear();
  ownAddress_ = DatagramPeer::kLoopback;
  if (network_ == nullptr) return;
  const std::optional<std::uint32_t> address = network_->OwnNameAddress();
  // A name that looks up to another machine must not receive the update
  // account, nor speak for the companion.
  if (!address || !network_->AddressOfThisMachine(*address)) return;
  ownAddress_ = *address;
  localAddressText_ = DottedText(*address);
}

void CompanionLink::Shut() {
  stop_ = true;
  if (receiver_.joinable()) receiver_.join();
  send_.reset();
  receive_.reset();
  receivePort_ = 0;
  const std::lock_guard hold(lock_);
  receivedLength_ = 0;
}

bool CompanionLink::CompanionSend(std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxPayload || !send_) return false;
  std::array<std::uint8_t, kMaxDatagram> datagram{};
  PutU32(datagram, 0, kTransmitMagic);
  std::copy(payload.begin(), payload.end(), datagram.begin() + kMagicBytes);
  if (send_->Send(Destination(), std::span(datagram).first(kMagicBytes + payload.size()))) {
    return true;
  }
  Shut();
  return false;
}

std::size_t CompanionLink::TakeReceived(std::span<std::uint8_t, kMaxPayload> out) {
  const std::lock_guard hold(lock_);
  const std::size_t n = receivedLength_;
  std::copy_n(received_.begin(), n, out.begin());
  receivedLength_ = 0;
  return n;
}

bool CompanionLink::FromThisMachine(const DatagramPeer& from) const {
  return from.OnThisMachine() || from.address == ownAddress_.load();
}

// Only the shut-down ends it: a datagram that is too long, too short, from
// elsewhere or interrupted is dropped and the thread waits for the next.
void CompanionLink::ReceiveLoop() {
  // One byte more than the longest datagram, so that a longer one shows.
  std::array<std::uint8_t, kMaxDatagram + 1> buffer{};
  while (!stop_) {
    DatagramPeer from;
    const std::optional<std::size_t> length = receive_->Receive(buffer, from, kReceiveWaitMs);
    if (!length) continue;
    if (*length > kMaxDatagram || *length < kMagicBytes || !FromThisMachine(from) ||
        GetU32(buffer, 0) != kReceiveMagic) {
      ++dropped_;
      continue;
    }
    const std::lock_guard hold(lock_);
    receivedLength_ = *length - kMagicBytes;
    std::copy_n(buffer.begin() + kMagicBytes, receivedLength_, received_.begin());
  }
}

}  // namespace zk
