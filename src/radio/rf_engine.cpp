/*
 * Runs the radio side of the controller: a table of outgoing command slots retried until answered,
 * replies matched back to their slots, and a cycle that re-queues constant updates. RfEnginePoll
 * drives it all: it restores the channel when due, serves only direct mode when that is on, and
 * otherwise does nothing but send an owed response while one is pending. Only with no response
 * owed does it drain received packets and transmit one slot. Slots sharing an address form a
 * group; groups take turns, and each send picks a route from the table built by RfBuildRouteTable,
 * with route 0 meaning direct. Fatal conditions are recorded rather than raised and are collected
 * with TakeFatalError.
 */
#include "radio/rf_engine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/bytes.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

// The radio timers of the timer service, by what they time here.
constexpr TimerId kTransmitTimer = kRadioReplyTimer;
// Four radio timers take roles here: owed responses wait on kRespondTimer, direct mode resends on
// kDirectTimer, the constant-update cycle runs on kCycleTimer, and the channel restore waits on
// kRestoreTimer.
constexpr TimerId kRespondTimer = kRadioTimer4;
constexpr TimerId kDirectTimer = kRadioTimer20;
constexpr TimerId kCycleTimer = kRadioTimer500;
constexpr TimerId kRestoreTimer = kRadioTimer2000;

// Each transmission decrements triesLeft and reaching 0 ends the slot, so 34 yields 33 sends;
// ChooseRoute also reads a value at or above this as a slot not yet sent.
constexpr std::uint8_t kFirstTransmission = 34;  // triesLeft when queued
// Floor for the constant-update cycle, which otherwise gets 50 ms per entry.
constexpr std::uint32_t kMinimumCyclePeriodMs = 500;
// Sends per direct command to a single address; a broadcast gets one.
constexpr std::uint8_t kDirectTries = 50;

constexpr const char* kFatalNotFound =
    "RfCommunicationsGetIndexOfNextTransmission() value not found";
constexpr const char* kFatalTooMany = "NumberOfActiveCommands > MAXIMUM_NUMBER_OF_RF_COMMANDS";
constexpr const char* kFatalNegative = "NumberOfActiveCommands < 0";

}  // namespace

RfEngine::RfEngine(UsbRadioInterface& usb, RadioClient& client, SoftTimers& timers)
    : usb_(usb), client_(client), timers_(timers) {
  Reset();
}

// Returns every slot, route, buffer, constant update and direct-mode field to empty; trace_ and
// the timers themselves are not touched.
void RfEngine::Reset() {
  slots_ = {};
  activeCommands_ = 0;
  groupCount_ = 0;
  // Starts at -1 so the first pre-increment in RfCommunicationsGetIndexOfNextTransmission lands on
  // group 0.
  roundRobin_ = -1;
  sequence_ = 0;
  routes_ = {};
  received_ = {};
  constants_ = {};
  constantCount_ = 0;
  constantNext_ = 0;
  cycleStart_ = true;
  response_ = {};
  switchArmed_ = false;
  restorePending_ = false;
  direct_ = {};
  directReplyReady_ = false;
  RfDirectMode = 0;
  transferReply = {};
  fatal_ = nullptr;
}

// Formats into a 256-byte line, truncating longer text, and does nothing without a trace sink; the
// caller's arguments are still evaluated either way.
void RfEngine::Trace(const char* format, ...) {
  if (trace_ == nullptr) return;
  std::array<char, 256> line{};
  va_list args;
  va_start(args, format);
  std::vsnprintf(line.data(), line.size(), format, args);
  va_end(args);
  trace_->RfTraceLine(line.data());
}

// Keeps only the first message until TakeFatalError collects it; later ones are dropped.
void RfEngine::Fatal(const char* text) {
  if (fatal_ == nullptr) fatal_ = text;
}

const char* RfEngine::TakeFatalError() {
  const char* text = fatal_;
  fatal_ = nullptr;
  return text;
}

// ---- Command slots -------------------------------------------------------

int RfEngine::RfQueueCommand(std::uint32_t address, std::uint8_t command,
                             std::span<const std::uint8_t> data, bool replaceExisting,
                             bool matchKey, int key, std::uint8_t kind, std::uint8_t productIndex,
                             std::uint8_t fastNext, std::uint8_t route) {
  // Returns 1 when the command is queued or merged into an existing slot, and 0 when the data is
  // too long or the table is full.
  if (data.size() > kRfMaxData) return 0;
  std::array<char, 4> name{};
  // With replaceExisting set, an active slot with the same address and command takes the new data
  // and a new sequence number. When matchKey is set, the slot's key byte must also match. The slot
  // keeps its tries, routes and group, and a late reply to the old sequence no longer matches it.
  if (replaceExisting) {
    for (RfCommandSlot& slot : slots_) {
      if (slot.active == 0 || slot.address != address || slot.command != command) continue;
      if (matchKey && slot.key != static_cast<std::uint8_t>(key)) continue;
      std::copy(data.begin(), data.end(), slot.data.begin());
      slot.length = static_cast<std::uint8_t>(data.size());
      slot.sequence = NextSequence();
      Trace("Updated Existing Command, Address = %08x Cmd = %s\n", static_cast<unsigned>(address),
            RfCommandName(command, name));
      return 1;
    }
  }

  // activeCommands_ decides fullness; a count that disagrees with the slots is reported as fatal.
  if (activeCommands_ >= MAXIMUM_NUMBER_OF_RF_COMMANDS) return 0;
  const auto free = std::find_if(slots_.begin(), slots_.end(),
                                 [](const RfCommandSlot& slot) { return slot.active == 0; });
  if (free == slots_.end()) {
    Fatal(kFatalTooMany);
    return 0;
  }
  ++activeCommands_;

  RfCommandSlot& slot = *free;
  slot = {};
  slot.command = command;
  slot.address = address;
  slot.fastNext = fastNext;
  std::copy(data.begin(), data.end(), slot.data.begin());
  slot.kind = kind;
  slot.productIndex = productIndex;
  slot.preferredRoute = route;
  slot.currentRoute = route;
  slot.length = static_cast<std::uint8_t>(data.size());
  slot.sequence = NextSequence();
  slot.active = 1;
  slot.triesLeft = kFirstTransmission;
  slot.alternate = 1;
  slot.newerCount = 0;
  slot.key = static_cast<std::uint8_t>(key);

  // Every active slot already at this address counts one more newer command, and the new slot
  // joins their group, so the oldest slot has the highest newerCount. E.g. with slots S1 then S2
  // queued to A, S1 has 1; after S3, S1 has 2 and S2 has 1. A new address takes the next group
  // number, keeping groups 0 to groupCount_-1.
  bool grouped = false;
  for (RfCommandSlot& other : slots_) {
    if (&other == &slot || other.active == 0 || other.address != address) continue;
    ++other.newerCount;
    slot.group = other.group;
    grouped = true;
  }
  if (!grouped) slot.group = static_cast<std::uint8_t>(groupCount_++);
  return 1;
}

// Moves to the next group in turn and returns that group's slot with the highest newerCount, the
// oldest queued; on a tie the later index wins. Each group is tried once. Finding nothing, or
// having no groups, records a fatal error and returns -1.
int RfEngine::RfCommunicationsGetIndexOfNextTransmission() {
  if (groupCount_ == 0) {
    Fatal(kFatalNotFound);
    return -1;
  }
  for (int tries = 0; tries < groupCount_; ++tries) {
    // A release may have lowered the group count below the pointer.
    if (++roundRobin_ >= groupCount_) roundRobin_ = 0;
    int best = -1;
    for (int i = 0; i < MAXIMUM_NUMBER_OF_RF_COMMANDS; ++i) {
      const RfCommandSlot& slot = slots_[static_cast<std::size_t>(i)];
      if (slot.active == 0 || slot.group != roundRobin_) continue;
      if (best < 0 || slot.newerCount >= slots_[static_cast<std::size_t>(best)].newerCount) {
        best = i;
      }
    }
    if (best >= 0) return best;
  }
  Fatal(kFatalNotFound);
  return -1;
}

// When this was its address's last slot, the group disappears and every higher group number drops
// by one, so numbers stay dense. E.g. with groups 0, 1 and 2, emptying group 1 turns group 2 into
// 1 and groupCount_ into 2.
void RfEngine::ReleaseSlot(int index) {
  RfCommandSlot& freed = slots_[static_cast<std::size_t>(index)];
  freed.active = 0;
  const bool groupLives = std::any_of(slots_.begin(), slots_.end(), [&](const RfCommandSlot& s) {
    return s.active != 0 && s.address == freed.address;
  });
  if (!groupLives) {
    --groupCount_;
    for (RfCommandSlot& slot : slots_) {
      if (slot.active != 0 && slot.group > freed.group) --slot.group;
    }
  }
  if (--activeCommands_ < 0) {
    activeCommands_ = 0;
    Fatal(kFatalNegative);
  }
}

// ---- Routes --------------------------------------------------------------

void RfEngine::RfBuildRouteTable(std::span<const std::uint32_t, kRfRepeaterPlaces> repeaters) {
  // Route 0 is direct and stays all zero. Each nonzero repeater adds a one-hop route; with two or
  // more, each ordered pair of different repeaters adds a two-hop route, up to kRfMaxRoutes. E.g.
  // repeaters A and B give 0 direct, 1 via A, 2 via B, 3 A then B, 4 B then A.
  routes_ = {};
  routes_.count = 1;
  int selected = 0;
  for (std::uint32_t repeater : repeaters) {
    if (repeater == 0) continue;
    routes_.routes[routes_.count++] = {repeater, 0};
    ++selected;
  }
  if (selected <= 1) return;
  for (std::uint32_t a : repeaters) {
    for (std::uint32_t b : repeaters) {
      if (a == 0 || b == 0 || a == b || routes_.count >= kRfMaxRoutes) continue;
      routes_.routes[routes_.count++] = {a, b};
    }
  }
}

// A slot's first send uses its preferred route. Later sends alternate between the preferred route
// and the next candidate in the rotation. The rotation skips the preferred route and any route
// whose hops include the target itself. With only the direct route, or no candidate left, it
// returns 0.
std::uint8_t RfEngine::ChooseRoute(RfCommandSlot& slot) {
  // A remembered route may name a table that has since been rebuilt smaller.
  const std::uint8_t preferred = slot.preferredRoute < routes_.count ? slot.preferredRoute : 0;
  if (slot.triesLeft >= kFirstTransmission) {
    slot.alternate = 0;
    return preferred;
  }
  if (routes_.count <= 1) return 0;
  if (slot.alternate == 1) {
    slot.alternate = 0;
    return preferred;
  }
  slot.alternate = 1;

  const RfRouteBytes memory = client_.RfTargetRoutes(slot.kind, slot.productIndex);
  // For kinds that keep routes, the rotation position lives in client memory and carries over
  // between sends to that target; other kinds scan from route 0 each time.
  std::uint8_t* rotation = RfKindKeepsRoutes(slot.kind) ? memory.rotation : nullptr;
  std::uint8_t index = rotation != nullptr ? *rotation : 0;
  for (int step = 0; step < routes_.count; ++step) {
    if (index >= routes_.count) index = 0;
    const std::uint8_t candidate = index;
    index = static_cast<std::uint8_t>(candidate + 1 >= routes_.count ? 0 : candidate + 1);
    if (rotation != nullptr) *rotation = index;
    const RfRoute& route = routes_.routes[candidate];
    if (candidate == preferred || route.firstHop == slot.address ||
        route.secondHop == slot.address) {
      continue;
    }
    return candidate;
  }
  return 0;
}

// A routed command goes to the first repeater as COMMAND_REPEATER_FORWARD_DATA with the slot's own
// sequence. One hop wraps it as [0][target][command][data] and two hops as [1][second
// hop][target][command][data]. Each address takes four bytes, so the header is at most 10 bytes.
void RfEngine::SendOnRoute(RfCommandSlot& slot, std::uint8_t route) {
  const std::span<const std::uint8_t> data(slot.data.data(), slot.length);
  if (route == 0) {
    RfTransmit(slot.address, slot.command, slot.sequence, data);
    return;
  }
  const RfRoute& hops = routes_.routes[route];
  std::array<std::uint8_t, kRfMaxData + 10> wrapped{};
  std::size_t n = 0;
  if (hops.secondHop == 0) {
    wrapped[n++] = 0;
  } else {
    wrapped[n++] = 1;
    PutU32(wrapped, n, hops.secondHop);
    n += 4;
  }
  PutU32(wrapped, n, slot.address);
  n += 4;
  wrapped[n++] = slot.command;
  std::copy(data.begin(), data.end(), wrapped.begin() + static_cast<std::ptrdiff_t>(n));
  n += data.size();
  // Recorded so MatchReply accepts the answer from this repeater rather than from the target.
  slot.firstHop = hops.firstHop;
  RfTransmit(hops.firstHop, COMMAND_REPEATER_FORWARD_DATA, slot.sequence,
             std::span(wrapped).first(n));
}

// Sends [command][data], with the data cut to fit the payload, and refreshes both link timers once
// the 300 s one has expired.
void RfEngine::RfTransmit(std::uint32_t address, std::uint8_t command, std::uint8_t sequence,
                          std::span<const std::uint8_t> data) {
  if (timers_[kLinkTimer300s].Expired()) {
    timers_[kLinkTimer300s].Restart();
    timers_[kLinkTimer360s].Restart();
  }
  std::array<std::uint8_t, kRfMaxPayload> payload{};
  const std::size_t length = std::min(data.size(), payload.size() - 1);
  payload[0] = command;
  std::copy_n(data.begin(), length, payload.begin() + 1);
  if (trace_ != nullptr) {
    std::array<char, 4> name{};
    const auto at = [&](std::size_t i) { return i < length ? data[i] : 0; };
    Trace("RF Transmit Address = %08x, Command = %s, Seq# = %d, Data=%d,%d,%d,%d ",
          static_cast<unsigned>(address), RfCommandName(command, name), sequence, at(0), at(1),
          at(2), at(3));
  }
  usb_.UsbWriteData(address, sequence, std::span(payload).first(length + 1));
  timers_[kRespondTimer].SetPeriod(0);
  timers_[kRespondTimer].count = 0;
  // An armed channel switch fires once, right after a packet to its address has been written.
  if (switchArmed_ && switchAddress_ == address) {
    usb_.UsbSetChannel(switchChannel_);
    switchArmed_ = false;
  }
}

// ---- Receiving -----------------------------------------------------------

void RfEngine::RfParseReceivedPacket(const RfReceivedPacket& packet) {
  const std::size_t length = packet.length;
  // Nothing shorter than [marker][command] is a reply, in either mode.
  if (RfDirectMode != 0) {
    if (length < 2 || length > kRfDirectReplyData + 2) return;
    directReplySource_ = packet.source;
    directReplySequence_ = packet.sequence;
    directReplyType_ = packet.payload[0];
    directReplyLength_ = static_cast<std::uint8_t>(length - 2);
    std::copy_n(packet.payload.begin() + 2, length - 2, directReplyData_.begin());
    directReplyReady_ = true;
    return;
  }

  // A first byte of 0 or 1 marks a reply laid out as [type][command][data]; anything else is an
  // incoming [command][data], stored with type COMMAND_TO_CONTROLLING_DEVICE.
  const bool reply = length >= 1 && packet.payload[0] <= COMMAND_ACKNOWLEDGE_OK;
  const std::size_t header = reply ? 2 : 1;
  if (length < header || length - header > kRfMaxData) return;

  auto entry = std::find_if(received_.begin(), received_.end(),
                            [](const RfReceiveEntry& e) { return e.used == 0; });
  if (entry == received_.end()) {
    // Backlog overflow: drop it all and start again.
    received_ = {};
    entry = received_.begin();
  }
  entry->used = 1;
  entry->source = packet.source;
  entry->sequence = packet.sequence;
  entry->type = reply ? packet.payload[0] : std::uint8_t{COMMAND_TO_CONTROLLING_DEVICE};
  entry->command = packet.payload[header - 1];
  entry->length = static_cast<std::uint8_t>(length - header);
  entry->data = {};
  std::copy_n(packet.payload.begin() + static_cast<std::ptrdiff_t>(header), entry->length,
              entry->data.begin());
}

void RfEngine::ProcessReceived() {
  std::array<char, 4> name{};
  for (RfReceiveEntry& entry : received_) {
    if (entry.used == 0) continue;
    if (entry.type == COMMAND_TO_CONTROLLING_DEVICE) {
      Trace("COMMAND_TO_CONTROLLING_DEVICE Address = %08x, Cmd = %s, Seq# = %d\n",
            static_cast<unsigned>(entry.source), RfCommandName(entry.command, name),
            entry.sequence);
      RfIncomingCommand incoming;
      incoming.address = entry.source;
      incoming.command = entry.command;
      incoming.sequence = entry.sequence;
      incoming.type = entry.type;
      incoming.data = entry.data;
      incoming.length = entry.length;
      // The entry is freed before the handler runs, since the handler is handed the engine itself.
      entry.used = 0;
      client_.RfHandleIncomingCommand(incoming, *this);
    } else {
      MatchReply(entry);
      entry.used = 0;
    }
  }
}

// Takes the first active slot whose command and sequence match and whose expected sender sent this
// reply. The client gets the reply while the slot is still active, and then the slot is freed. For
// kinds that keep routes, the route that worked becomes the target's last good route and its
// rotation restarts at 0.
void RfEngine::MatchReply(RfReceiveEntry& entry) {
  for (int i = 0; i < MAXIMUM_NUMBER_OF_RF_COMMANDS; ++i) {
    RfCommandSlot& slot = slots_[static_cast<std::size_t>(i)];
    if (slot.active == 0 || slot.command != entry.command || slot.sequence != entry.sequence) {
      continue;
    }
    // A routed command is answered by the repeater it was handed to.
    const std::uint32_t from = slot.currentRoute != 0 ? slot.firstHop : slot.address;
    if (from != entry.source) continue;

    std::array<char, 4> name{};
    if (entry.type == COMMAND_ACKNOWLEDGE_OK) {
      Trace("ACK Address = %08x, Cmd = %s, Seq# = %d\n", static_cast<unsigned>(slot.address),
            RfCommandName(slot.command, name), slot.sequence);
    } else {
      Trace("NAK Address = %08x, Cmd = %s, Seq# = %d Data %d,%d,%d,%d\n",
            static_cast<unsigned>(slot.address), RfCommandName(slot.command, name), slot.sequence,
            entry.data[0], entry.data[1], entry.data[2], entry.data[3]);
    }
    slot.replyData = entry.data;
    slot.replyLength = entry.length;
    slot.replyType = entry.type;
    if (slot.fastNext == 1) timers_[kTransmitTimer].flag = 1;
    client_.RfDispatchReply(slot);
    const std::uint8_t kind = slot.kind;
    const std::uint8_t productIndex = slot.productIndex;
    const std::uint8_t route = slot.currentRoute;
    ReleaseSlot(i);
    if (RfKindKeepsRoutes(kind)) {
      const RfRouteBytes memory = client_.RfTargetRoutes(kind, productIndex);
      if (memory.lastGoodRoute != nullptr) *memory.lastGoodRoute = route;
      if (memory.rotation != nullptr) *memory.rotation = 0;
    }
    return;
  }
}

// ---- The poll ------------------------------------------------------------

int RfEngine::RfEnginePoll() {
  // Puts the radio back on ControllerChannel once a scheduled restore is due, in either mode.
  if (restorePending_ && timers_[kRestoreTimer].Expired()) {
    usb_.UsbSetChannel(ControllerChannel);
    restorePending_ = false;
  }
  // In direct mode the slot table is left alone; received replies are taken by ServeDirect instead
  // of ProcessReceived.
  if (RfDirectMode != 0) {
    ServeDirect();
    return activeCommands_;
  }
  // While a response is owed, nothing else runs. It goes out as [ack][command][data] once the
  // respond timer expires, and normal work resumes on the following poll.
  if (response_.pending != 0) {
    if (timers_[kRespondTimer].Expired()) {
      std::array<std::uint8_t, kRfMaxPayload + 2> payload{};
      payload[0] = response_.ack;
      payload[1] = response_.command;
      std::copy_n(response_.data.begin(), response_.length, payload.begin() + 2);
      Trace("Respond to Controlling Device - Address %08x, Data %d,%d,%d,%d\n",
            static_cast<unsigned>(response_.address), response_.data[0], response_.data[1],
            response_.data[2], response_.data[3]);
      usb_.UsbWriteData(response_.address, response_.sequence,
                        std::span(payload).first(response_.length + 2u));
      response_.pending = 0;
      timers_[kRespondTimer].Restart();
      if (switchArmed_ && switchAddress_ == response_.address) {
        usb_.UsbSetChannel(switchChannel_);
        switchArmed_ = false;
      }
    }
    return activeCommands_;
  }
  ProcessReceived();
  TransmitNext();
  return activeCommands_;
}

// At most one transmission happens per transmit-timer period. The route is chosen before triesLeft
// drops, so ChooseRoute sees 34 on the first pass. The pass that takes triesLeft to 0 sends
// nothing and fails the slot.
void RfEngine::TransmitNext() {
  if (!timers_[kTransmitTimer].Expired()) return;
  timers_[kTransmitTimer].Restart();
  if (activeCommands_ == 0) return;
  const int index = RfCommunicationsGetIndexOfNextTransmission();
  if (index < 0) return;
  RfCommandSlot& slot = slots_[static_cast<std::size_t>(index)];
  const std::uint8_t route = ChooseRoute(slot);
  if (--slot.triesLeft == 0) {
    AllRetriesFailed(index);
    return;
  }
  slot.currentRoute = route;
  SendOnRoute(slot, route);
}

void RfEngine::AllRetriesFailed(int index) {
  // ReleaseSlot only clears active and renumbers groups, so the kind, product and address read
  // after it are still this slot's.
  const RfCommandSlot& slot = slots_[static_cast<std::size_t>(index)];
  Trace("All Retries failed Address = %08x\n", static_cast<unsigned>(slot.address));
  ReleaseSlot(index);
  if (RfKindKeepsRoutes(slot.kind)) {
    const RfRouteBytes memory = client_.RfTargetRoutes(slot.kind, slot.productIndex);
    // The target's last good route falls back to direct, and the client hears of the failure only
    // after the slot is freed.
    if (memory.lastGoodRoute != nullptr) *memory.lastGoodRoute = 0;
  }
  timers_[kTransmitTimer].Restart();
  client_.RfMarkNotResponding(slot.kind, slot.address);
}

// ---- Owed response and channel switch --------------------------------------

void RfEngine::SetPendingResponse(std::uint32_t address, std::uint8_t sequence, std::uint8_t ack,
                                  std::uint8_t command, std::span<const std::uint8_t> data) {
  // Only one response can be owed; a second call before it is sent replaces the first.
  response_.pending = 1;
  response_.address = address;
  response_.sequence = sequence;
  response_.ack = ack;
  response_.command = command;
  // Anything past the packet limit is refused by UsbWriteData with its message.
  const std::size_t length = std::min(data.size(), response_.data.size());
  response_.length = static_cast<std::uint8_t>(length);
  std::copy_n(data.begin(), length, response_.data.begin());
}

// The switch happens after the next packet written to address, whether a queued command or an owed
// response, and then disarms.
void RfEngine::ArmChannelSwitch(std::uint32_t address, std::uint8_t channel) {
  switchArmed_ = true;
  switchAddress_ = address;
  switchChannel_ = channel;
}

// After delayMs the poll returns the radio to ControllerChannel; RestartChannelRestore pushes that
// moment back by a full delay.
void RfEngine::ScheduleChannelRestore(std::uint32_t delayMs) {
  restorePending_ = true;
  timers_[kRestoreTimer].SetPeriod(delayMs);
  timers_[kRestoreTimer].Restart();
}

void RfEngine::RestartChannelRestore() {
  timers_[kRestoreTimer].Restart();
}

// ---- Direct mode ---------------------------------------------------------

int RfEngine::RfEnterDirectMode() {
  // Constant updates are cleared and the direct period is set even when entry is refused. Entering
  // needs an empty slot table; otherwise it returns 0.
  RfClearConstantUpdates();
  timers_[kDirectTimer].SetPeriod(kDirectPeriodMs);
  if (activeCommands_ != 0) return 0;
  RfDirectMode = 1;
  return 1;
}

void RfEngine::RfSetDirectPeriod(std::uint32_t ms) {
  timers_[kDirectTimer].SetPeriod(ms);
}

std::uint8_t RfEngine::RfQueueDirectCommand(std::uint32_t address,
                                            std::span<const std::uint8_t> buffer) {
  // buffer[0] is the command and the rest its data. A rejected buffer, or any call outside direct
  // mode, returns sequence_ without drawing a new number and leaves any pending command as it was.
  if (RfDirectMode == 0 || buffer.empty() || buffer.size() > kRfDirectCommandData + 1) {
    return sequence_;
  }
  direct_.address = address;
  direct_.command = buffer[0];
  direct_.length = static_cast<std::uint8_t>(buffer.size() - 1);
  direct_.data = {};
  std::copy(buffer.begin() + 1, buffer.end(), direct_.data.begin());
  direct_.sequence = NextSequence();
  direct_.pending = 1;
  // Discards a reply left over from before, so only an answer to this command can be taken.
  directReplyReady_ = false;
  direct_.triesLeft = address == kRfBroadcastAddress ? 1 : kDirectTries;
  timers_[kDirectTimer].flag = 1;
  Trace("Sending Bulk Transfer Direct to End Device Address %08x\n",
        static_cast<unsigned>(address));
  return direct_.sequence;
}

// Resends on each expiry of the direct timer until the tries run out. A reply counts only if it
// carries this command's sequence and comes from its address, or from any address for a broadcast.
// transferReply.ack is 1 only for COMMAND_ACKNOWLEDGE_OK, and its length is the data length plus
// one.
void RfEngine::ServeDirect() {
  if (direct_.pending != 0 && timers_[kDirectTimer].Expired()) {
    if (direct_.triesLeft > 0) {
      RfTransmit(direct_.address, direct_.command, direct_.sequence,
                 std::span(direct_.data).first(direct_.length));
      --direct_.triesLeft;
      timers_[kDirectTimer].Restart();
    }
    // The transfer engine notices the silence by its own timeout.
    if (direct_.triesLeft == 0) direct_.pending = 0;
  }
  if (directReplyReady_) {
    directReplyReady_ = false;
    const bool fromTarget =
        directReplySource_ == direct_.address || direct_.address == kRfBroadcastAddress;
    if (fromTarget && directReplySequence_ == direct_.sequence) {
      transferReply.ack = directReplyType_ == COMMAND_ACKNOWLEDGE_OK ? 1 : 0;
      transferReply.data = {};
      std::copy_n(directReplyData_.begin(), directReplyLength_, transferReply.data.begin());
      transferReply.length = static_cast<std::uint8_t>(directReplyLength_ + 1);
      transferReply.arrived = 1;
      direct_.pending = 0;
    }
  }
}

// ---- Constant updates ----------------------------------------------------

void RfEngine::RecomputeConstantOffsets() {
  // An empty table has no offsets; its cycle keeps the shortest period.
  const std::uint32_t count = static_cast<std::uint32_t>(constantCount_);
  // Gives each entry 50 ms, with at least 500 ms in all, and spaces the entries evenly, the first
  // half a step in. E.g. 4 entries give period 500, step 125 and offsets 62, 187, 312, 437; 20
  // entries give period 1000 and offsets 25, 75, up to 975.
  timers_[kCycleTimer].SetPeriod(std::max(50 * count, kMinimumCyclePeriodMs));
  if (count == 0) return;
  const std::uint32_t step = timers_[kCycleTimer].period / count;
  for (std::uint32_t k = 0; k < count; ++k) {
    constants_[k].dueOffset = static_cast<int>(step / 2 + k * step);
  }
}

void RfEngine::RfAddConstantUpdate(std::uint32_t address, std::uint8_t command,
                                   std::span<const std::uint8_t> data, int matchKey, int key,
                                   int kind, std::uint8_t productIndex) {
  // A full table or overlong data is ignored without any report; new entries go at the end and
  // every offset is recomputed.
  if (constantCount_ >= static_cast<int>(kRfConstantUpdates) ||
      data.size() > kRfConstantUpdateData) {
    return;
  }
  RfConstantUpdate& update = constants_[static_cast<std::size_t>(constantCount_++)];
  update = {};
  update.address = address;
  update.command = command;
  std::copy(data.begin(), data.end(), update.data.begin());
  update.length = static_cast<std::uint8_t>(data.size());
  update.matchKey = matchKey;
  update.key = key;
  update.kind = kind;
  update.productIndex = productIndex;
  RecomputeConstantOffsets();
  std::array<char, 4> name{};
  Trace("Add Constant Update Add = %d, Cmd = %s\n", static_cast<int>(address),
        RfCommandName(command, name));
}

void RfEngine::RemoveConstantAt(int index) {
  std::array<char, 4> name{};
  Trace("Remove Constant Update Add = %d, Cmd = %s\n",
        static_cast<int>(constants_[static_cast<std::size_t>(index)].address),
        RfCommandName(constants_[static_cast<std::size_t>(index)].command, name));
  // Later entries shift down one place; a next index now past the end goes back to 0.
  std::copy(constants_.begin() + index + 1, constants_.begin() + constantCount_,
            constants_.begin() + index);
  --constantCount_;
  if (constantNext_ >= constantCount_) constantNext_ = 0;
  RecomputeConstantOffsets();
}

void RfEngine::RfRemoveConstantUpdate(std::uint32_t address, std::uint8_t command,
                                      std::span<const std::uint8_t> data) {
  // Removes only the first entry with the same address, command and exactly the same data bytes.
  for (int i = 0; i < constantCount_; ++i) {
    const RfConstantUpdate& update = constants_[static_cast<std::size_t>(i)];
    if (update.address == address && update.command == command && update.length == data.size() &&
        std::equal(data.begin(), data.end(), update.data.begin())) {
      RemoveConstantAt(i);
      return;
    }
  }
}

void RfEngine::RfRemoveConstantUpdatesForAddress(std::uint32_t address) {
  // Walks backward so the shift after a removal cannot skip the entry moved into the freed place.
  for (int i = constantCount_ - 1; i >= 0; --i) {
    if (constants_[static_cast<std::size_t>(i)].address == address) RemoveConstantAt(i);
  }
}

void RfEngine::RfClearConstantUpdates() {
  constantCount_ = 0;
  constantNext_ = 0;
  RecomputeConstantOffsets();
  client_.RfClearPingRegistrations();
}

void RfEngine::QueueConstant(const RfConstantUpdate& update) {
  // Queued with replaceExisting set, so an update still waiting in a slot gets the fresh data
  // instead of a second slot. It starts from the target's last good route, or from the direct
  // route when the client keeps none.
  const RfRouteBytes memory =
      client_.RfTargetRoutes(static_cast<std::uint8_t>(update.kind), update.productIndex);
  const std::uint8_t route = memory.lastGoodRoute != nullptr ? *memory.lastGoodRoute : 0;
  RfQueueCommand(update.address, update.command, std::span(update.data).first(update.length), true,
                 update.matchKey != 0, update.key, static_cast<std::uint8_t>(update.kind),
                 update.productIndex, 1, route);
}

void RfEngine::RfConstantUpdatePoll() {
  if (constantCount_ == 0) return;
  // Queues at most one entry per poll, once the cycle timer's count reaches that entry's offset.
  const RfConstantUpdate& next = constants_[static_cast<std::size_t>(constantNext_)];
  // Entry 0 is due only at a cycle's start. After the index wraps back to 0 this stays false until
  // the timer expires, so no entry is queued twice in one cycle.
  if ((constantNext_ != 0 || cycleStart_) &&
      timers_[kCycleTimer].count >= static_cast<std::uint32_t>(next.dueOffset)) {
    QueueConstant(next);
    cycleStart_ = false;
    if (++constantNext_ >= constantCount_) constantNext_ = 0;
  }
  if (timers_[kCycleTimer].Expired()) {
    // A cycle that fell behind is finished at once; one whose entries all went
    // (the index wrapped to 0 after the cycle began) has nothing left.
    if (constantNext_ != 0 || cycleStart_) {
      for (int i = constantNext_; i < constantCount_; ++i) {
        QueueConstant(constants_[static_cast<std::size_t>(i)]);
      }
    }
    constantNext_ = 0;
    timers_[kCycleTimer].Restart();
    cycleStart_ = true;
  }
}

}  // namespace zk
