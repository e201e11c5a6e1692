/*
 * Lets a VirtualDi1 use an air run by a hub in another program, reached through a datagram socket
 * on the loopback address. Attach sends attach datagrams until the hub's welcome gives an identity
 * or says the hub is full. Each Write first takes in what the hub sent, then passes the report to
 * the DI-1, forwards a newly transmitted packet, and then re-announces the address and channel
 * through Stay. Packets from the hub enter the DI-1 only when they match its current address (or
 * broadcast) and channel. The destructor tells the hub to detach once an identity is held.
 */
#include "virtual/air_client.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace zk {

namespace {

// The default clock. A steady clock never runs backwards, so the subtractions of `now - toldAt_`
// stay valid.
std::uint64_t SteadyMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// Between attaches while waiting for the hub's first answer.
constexpr int kAttachRetryMs = 100;

}  // namespace

AirClient::AirClient(DatagramSocket& socket, std::uint16_t hubPort,
                     std::function<std::uint64_t()> nowMs)
    : socket_(socket),
      hub_{DatagramPeer::kLoopback, hubPort},
      nowMs_(nowMs ? std::move(nowMs) : SteadyMs),
      di1_(0) {}

// A detach is sent only when a welcome gave an identity; before that the hub keeps no place for
// this client.
AirClient::~AirClient() {
  if (identity_ != 0) Send({AirDatagram::kDetach, 0, 0, {}});
}

// Encode fills the front of `bytes`, and only that prefix goes out.
void AirClient::Send(const AirDatagram& datagram) {
  AirDatagram::Bytes bytes;
  socket_.Send(hub_, std::span(bytes).first(datagram.Encode(bytes)));
}

// A negative `waitMs` counts as 0, so one attach is still sent. With `waitMs` 350, attaches go out
// about every 100 ms, near 0, 100, 200 and 300, until a welcome arrives or the deadline passes.
bool AirClient::Attach(int waitMs) {
  const std::uint64_t end = nowMs_() + static_cast<std::uint64_t>(std::max(waitMs, 0));
  // A previous full answer is cleared, so it cannot end this attempt before the hub answers again.
  full_ = false;
  do {
    Send({AirDatagram::kAttach, di1_.RadioAddress(), di1_.Channel(), {}});
    // Stay's periodic timer starts here. The told address and channel are not set, so the first
    // Write still announces them if they differ.
    toldAt_ = nowMs_();
    TakeIn(kAttachRetryMs, 1);
    if (identity_ != 0) return true;
  } while (!full_ && nowMs_() < end);
  return false;
}

bool AirClient::Open(std::uint16_t vendorId, std::uint16_t productId) {
  return di1_.Open(vendorId, productId);
}

void AirClient::Close() {
  di1_.Close();
}

int AirClient::Write(std::span<const std::uint8_t> report, int timeoutMs) {
  TakeIn();
  const int written = di1_.Write(report, timeoutMs);
  if (di1_.transmitted != transmittedSeen_) {
    transmittedSeen_ = di1_.transmitted;
    Send({AirDatagram::kPacket, 0, 0, di1_.lastTransmitted});
  }
  Stay();
  return written;
}

int AirClient::Read(std::span<std::uint8_t> report, int timeoutMs) {
  return di1_.Read(report, timeoutMs);
}

void AirClient::Stay() {
  const std::uint64_t now = nowMs_();
  if (di1_.RadioAddress() == toldAddress_ && di1_.Channel() == toldChannel_ &&
      now - toldAt_ < kStayMs) {
    return;
  }
  toldAddress_ = di1_.RadioAddress();
  toldChannel_ = di1_.Channel();
  toldAt_ = now;
  Send({AirDatagram::kAttach, toldAddress_, toldChannel_, {}});
}

// Only the first receive waits. Later ones wait 0 and only drain what is queued. The buffer has
// one byte more than the largest datagram, so an oversized one shows up as too long instead of
// being cut to fit.
void AirClient::TakeIn(int waitMs, int most) {
  std::array<std::uint8_t, AirDatagram::kMaxSize + 1> buffer;
  DatagramPeer from;
  for (int n = 0; n < most; ++n, waitMs = 0) {
    const std::optional<std::size_t> length = socket_.Receive(buffer, from, waitMs);
    if (!length) return;
    const std::optional<AirDatagram> datagram =
        *length <= AirDatagram::kMaxSize && from == hub_
            ? AirDatagram::Decode(std::span(buffer).first(*length))
            : std::nullopt;
    if (!datagram) {
      ++dropped_;
      continue;
    }
    switch (datagram->kind) {
      case AirDatagram::kWelcome:
        // The hub welcomes every attach, including Stay's repeated ones, so later welcomes are
        // expected and ignored.
        if (identity_ != 0) break;
        full_ = datagram->address == 0;
        if (!full_) {
          identity_ = datagram->address;
          di1_.SetIdentity(identity_);
        }
        break;
      case AirDatagram::kPacket: {
        // The hub delivers by what it last heard; the DI-1 may have moved on.
        const AirPacket& packet = datagram->packet;
        const bool forThis =
            packet.destination == kRfBroadcastAddress || packet.destination == di1_.RadioAddress();
        if (forThis && packet.channel == di1_.Channel()) {
          di1_.AirReceive(packet);
        } else {
          ++dropped_;
        }
        break;
      }
      default:
        ++dropped_;
        break;
    }
  }
}

}  // namespace zk
