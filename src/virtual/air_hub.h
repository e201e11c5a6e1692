#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/datagram_socket.h"
#include "virtual/air_datagram.h"
#include "virtual/layout_file.h"
#include "virtual/virtual_world.h"

namespace zk {

// A virtual layout that DI-1s in other programs share: the layout's air and
// products, and a stand-in on that air for every DI-1 attached over the
// socket. Packets between them obey the air's rules (loss, duplicates, delay,
// range, channels) as they do in one program. Its clock is the caller's:
// `zk-layout` moves it on with the wall clock.
class AirHub {
 public:
  static constexpr std::size_t kMaxClients = 8;
  // A DI-1 that has said nothing for this long is taken off the air; one
  // that speaks again is put back with the identity it had.
  static constexpr std::uint64_t kSilenceMs = 10'000;
  static constexpr std::size_t kMostPerReceive = 256;

  // The first DI-1 to attach gets the layout's DI-1 address as its
  // identity, so the layout's range pairs apply to it; later ones the next
  // free addresses.
  AirHub(const LayoutDescription& layout, DatagramSocket& socket);
  ~AirHub();
  AirHub(const AirHub&) = delete;
  AirHub& operator=(const AirHub&) = delete;

  // A DI-1 that asks to attach while all places are taken is welcomed
  // without an identity.
  // Takes in the datagrams that have come, waiting up to `waitMs` for the
  // first; at most `kMostPerReceive`, so that a flood cannot stop the
  // layout's time. Anything not from this machine, or not a whole datagram,
  // is dropped.
  void Receive(int waitMs);
  // Moves the layout on to `ms` since its start, a main-loop pass's time at
  // a step.
  void AdvanceTo(std::uint64_t ms);

  VirtualWorld& World() { return world_; }
  std::size_t Clients() const;
  // Datagrams dropped unread: from elsewhere, malformed, or from a sender
  // that is not attached.
  std::uint64_t Dropped() const { return dropped_; }

 private:
  class RemoteDi1;
  void Take(const AirDatagram& datagram, const DatagramPeer& from);
  void Attach(const AirDatagram& datagram, const DatagramPeer& from);
  RemoteDi1* Find(const DatagramPeer& peer);
  bool AddressUsed(std::uint32_t address);
  std::uint32_t FreeIdentity(std::uint32_t wanted);
  void LetGoOfTheSilent();

  DatagramSocket& socket_;
  std::uint32_t firstIdentity_;
  // Declared before the clients, so their stand-ins leave the air first.
  VirtualWorld world_;
  std::array<std::unique_ptr<RemoteDi1>, kMaxClients> clients_;
  std::uint64_t dropped_ = 0;
};

}  // namespace zk
