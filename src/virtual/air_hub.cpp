/*
 * Runs a VirtualWorld holding a layout and puts one RemoteDi1 on its air for each DI-1 attached
 * over the socket. Receive takes datagrams only from this machine, decodes them and passes them to
 * Take. An attach creates or refreshes a client and is always answered with a welcome. A packet is
 * transmitted on the air as if the client sent it. Whatever the air delivers to a client goes back
 * to its peer through AirReceive. AdvanceTo steps the world and then removes clients that have
 * been silent too long. Each slot in `clients_` is either empty (null) or one attached peer.
 */
#include "virtual/air_hub.h"

#include <algorithm>

#include "virtual/virtual_layout.h"

namespace zk {

// A DI-1 in another program, as the air sees it: the address and channel
// it last reported, and its packets sent on over the socket.
class AirHub::RemoteDi1 final : public AirRadio {
 public:
  // The address and channel stay 0 until Heard sets them from an attach or a packet.
  RemoteDi1(DatagramSocket& socket, const DatagramPeer& peer, std::uint32_t identity)
      : socket_(socket), peer_(peer), identity_(identity) {}

  std::uint32_t AirAddress() const override { return address_; }
  std::uint8_t AirChannel() const override { return channel_; }
  void AirReceive(const AirPacket& packet) override {
    AirDatagram::Bytes bytes;
    const AirDatagram datagram{AirDatagram::kPacket, 0, 0, packet};
    socket_.Send(peer_, std::span(bytes).first(datagram.Encode(bytes)));
  }

  // The time is the world's clock. LetGoOfTheSilent compares against it.
  void Heard(std::uint32_t address, std::uint8_t channel, std::uint64_t now) {
    address_ = address;
    channel_ = channel;
    heardAt_ = now;
  }
  const DatagramPeer& Peer() const { return peer_; }
  std::uint32_t Identity() const { return identity_; }
  std::uint64_t HeardAt() const { return heardAt_; }

 private:
  DatagramSocket& socket_;
  DatagramPeer peer_;
  std::uint32_t identity_;
  std::uint32_t address_ = 0;
  std::uint8_t channel_ = 0;
  std::uint64_t heardAt_ = 0;
};

AirHub::AirHub(const LayoutDescription& layout, DatagramSocket& socket)
    : socket_(socket), firstIdentity_(layout.di1Address), world_(layout.seed) {
  PlaceLayout(world_, layout);
}

AirHub::~AirHub() = default;

std::size_t AirHub::Clients() const {
  return static_cast<std::size_t>(
      std::ranges::count_if(clients_, [](const auto& c) { return c != nullptr; }));
}

void AirHub::Receive(int waitMs) {
  std::array<std::uint8_t, AirDatagram::kMaxSize + 1> buffer;
  DatagramPeer from;
  int wait = waitMs;
  for (std::size_t n = 0; n < kMostPerReceive; ++n) {
    const std::optional<std::size_t> length = socket_.Receive(buffer, from, wait);
    // Only the first receive waits. The rest drain without blocking, so one call handles at most
    // kMostPerReceive datagrams.
    wait = 0;
    if (!length) return;
    const std::optional<AirDatagram> datagram =
        *length <= AirDatagram::kMaxSize && from.OnThisMachine()
            ? AirDatagram::Decode(std::span(buffer).first(*length))
            : std::nullopt;
    if (datagram) {
      Take(*datagram, from);
    } else {
      ++dropped_;
    }
  }
}

void AirHub::Take(const AirDatagram& datagram, const DatagramPeer& from) {
  // Attach is handled before Find, because a peer that is not yet known may attach.
  if (datagram.kind == AirDatagram::kAttach) {
    Attach(datagram, from);
    return;
  }
  RemoteDi1* client = Find(from);
  if (client == nullptr) {
    ++dropped_;
    return;
  }
  switch (datagram.kind) {
    case AirDatagram::kPacket:
      // A packet also counts as hearing from the client. Its source and channel become the
      // client's air address and channel, and its silence timer restarts.
      client->Heard(datagram.packet.source, datagram.packet.channel, world_.Now());
      world_.Air().Transmit(*client, datagram.packet);
      break;
    case AirDatagram::kDetach:
      // The client is taken off the air first, then its slot is cleared, which destroys the
      // RemoteDi1.
      world_.Air().Detach(*client);
      for (auto& c : clients_) {
        if (c.get() == client) c.reset();
      }
      break;
    default:
      ++dropped_;
      break;
  }
}

void AirHub::Attach(const AirDatagram& datagram, const DatagramPeer& from) {
  RemoteDi1* client = Find(from);
  if (client == nullptr) {
    const auto place = std::ranges::find_if(clients_, [](const auto& c) { return c == nullptr; });
    if (place == clients_.end()) {
      // No identity: the layout is full, which the simulator says instead of
      // waiting for an answer that never comes.
      AirDatagram::Bytes bytes;
      const AirDatagram full{AirDatagram::kWelcome, 0, 0, {}};
      socket_.Send(from, std::span(bytes).first(full.Encode(bytes)));
      return;
    }
    auto added = std::make_unique<RemoteDi1>(socket_, from, FreeIdentity(datagram.address));
    // When the air refuses the client, the new object is discarded and no welcome is sent. The
    // peer's attach loop may try again.
    if (!world_.Air().Attach(*added)) {
      ++dropped_;
      return;
    }
    *place = std::move(added);
    client = place->get();
  }
  // Every attach, repeated ones included, refreshes the address, channel and time, and sends a
  // welcome with the same identity.
  client->Heard(datagram.address, datagram.channel, world_.Now());
  AirDatagram::Bytes bytes;
  const AirDatagram welcome{AirDatagram::kWelcome, client->Identity(), 0, {}};
  socket_.Send(from, std::span(bytes).first(welcome.Encode(bytes)));
}

AirHub::RemoteDi1* AirHub::Find(const DatagramPeer& peer) {
  for (const auto& c : clients_) {
    if (c != nullptr && c->Peer() == peer) return c.get();
  }
  return nullptr;
}

// An address counts as used when it is a client's identity, a client's current air address, or a
// product's address in the world.
bool AirHub::AddressUsed(std::uint32_t address) {
  for (const auto& c : clients_) {
    if (c != nullptr && (c->Identity() == address || c->AirAddress() == address)) return true;
  }
  return world_.FindProduct(address) != nullptr;
}

// A DI-1 coming back keeps the identity it had, unless another took it.
std::uint32_t AirHub::FreeIdentity(std::uint32_t wanted) {
  // If the wanted address is free it is kept. Otherwise the search counts up from the layout's
  // DI-1 address, skipping 0 and broadcast. For example, with a first identity of 100 and clients
  // holding 100 and 101, the result is 102.
  if (wanted != 0 && wanted != kRfBroadcastAddress && !AddressUsed(wanted)) return wanted;
  std::uint32_t identity = firstIdentity_;
  while (AddressUsed(identity) || identity == 0 || identity == kRfBroadcastAddress) ++identity;
  return identity;
}

void AirHub::AdvanceTo(std::uint64_t ms) {
  while (world_.Now() < ms) world_.Step();
  LetGoOfTheSilent();
}

void AirHub::LetGoOfTheSilent() {
  for (auto& c : clients_) {
    // The limit is strict. A client heard at 2000 stays at 12000 and is removed at 12001.
    if (c != nullptr && world_.Now() - c->HeardAt() > kSilenceMs) {
      world_.Air().Detach(*c);
      c.reset();
    }
  }
}

}  // namespace zk
