#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/soft_timers.h"
#include "radio/radio_client.h"
#include "radio/rf_types.h"
#include "radio/usb_radio_interface.h"

namespace zk {

struct RfRoute {
  std::uint32_t firstHop = 0;
  std::uint32_t secondHop = 0;  // 0 = none
};

struct RfRouteTable {
  std::array<RfRoute, kRfMaxRoutes> routes{};
  std::uint8_t count = 1;  // route 0 is direct
};

struct RfReceiveEntry {
  std::uint8_t used = 0;
  std::uint32_t source = 0;
  std::uint8_t type = 0;  // 0 NAK, 1 ACK, 2 command to this controller
  std::uint8_t sequence = 0;
  std::uint8_t command = 0;
  std::array<std::uint8_t, kRfMaxData> data{};
  std::uint8_t length = 0;
};

struct RfConstantUpdate {
  std::uint32_t address = 0;
  std::uint8_t command = 0;
  std::array<std::uint8_t, kRfConstantUpdateData> data{};
  std::uint8_t length = 0;
  std::uint8_t replace = 1;
  int matchKey = 0;
  int key = 0;
  int kind = 0;
  std::uint8_t productIndex = 0;
  int dueOffset = 0;  // ms into the cycle
};

// The answer this controller owes to a device that sent it a command.
struct RfPendingResponse {
  std::uint8_t pending = 0;
  std::uint32_t address = 0;
  std::uint8_t ack = 0;
  std::uint8_t command = 0;
  std::uint8_t sequence = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, kRfMaxPayload> data{};
};

struct RfDirectCommand {
  std::uint32_t address = 0;
  std::uint8_t command = 0;
  std::array<std::uint8_t, kRfDirectCommandData> data{};
  std::uint8_t length = 0;
  std::uint8_t sequence = 0;
  std::uint8_t triesLeft = 0;
  std::uint8_t pending = 0;
};

// Where a matched direct-mode reply is delivered for the transfer engine,
// which clears `arrived` when it takes the reply.
struct RfTransferReply {
  std::uint8_t ack = 0;
  std::array<std::uint8_t, kRfDirectReplyData> data{};
  std::uint8_t length = 0;  // the reply's data length + 1
  std::uint8_t arrived = 0;
};

// The RF command engine: up to ten commands in flight with retries over
// repeater routes, reply matching, constant updates, the owed response, the
// channel switch and the direct mode of the transfer engine.
//
// Its timers are the radio timers of the main loop's timer service: the
// reply timer paces transmissions, timer 4 the owed response, timer 20 the
// direct command, timer 500 the constant-update cycle, timer 2000 the channel
// restore. The main loop drives it (all on one thread):
//   every pass, after UsbReadData: RfConstantUpdatePoll() and RfEnginePoll()
//                                  in system mode 2; RfEnginePoll() in mode 4
//   after those:                   TakeFatalError() -> show it, enter mode 7
// Packets reach it through RfParseReceivedPacket, called by UsbReadData.
class RfEngine final : public RfPacketSink {
 public:
  RfEngine(UsbRadioInterface& usb, RadioClient& client, SoftTimers& timers);

  // Idle, as at start-up (the timer service resets the timers).
  void Reset();
  void SetTrace(RfTraceSink* trace) { trace_ = trace; }

  int RfQueueCommand(std::uint32_t address, std::uint8_t command,
                     std::span<const std::uint8_t> data, bool replaceExisting, bool matchKey,
                     int key, std::uint8_t kind, std::uint8_t productIndex, std::uint8_t fastNext,
                     std::uint8_t route);
  void RfAddConstantUpdate(std::uint32_t address, std::uint8_t command,
                           std::span<const std::uint8_t> data, int matchKey, int key, int kind,
                           std::uint8_t productIndex);
  void RfRemoveConstantUpdate(std::uint32_t address, std::uint8_t command,
                              std::span<const std::uint8_t> data);
  void RfRemoveConstantUpdatesForAddress(std::uint32_t address);
  void RfClearConstantUpdates();
  // Between retransmissions of the direct command.
  static constexpr std::uint32_t kDirectPeriodMs = 150;
  int RfEnterDirectMode();
  // The transfer engine gives a slow step (the programmer's start) longer.
  void RfSetDirectPeriod(std::uint32_t ms);
  // The transfer engine leaves direct mode when its operation ends.
  void RfLeaveDirectMode() { RfDirectMode = 0; }
  std::uint8_t RfQueueDirectCommand(std::uint32_t address, std::span<const std::uint8_t> buffer);
  // Routes through the selected repeaters (0 = empty place), in their order.
  void RfBuildRouteTable(std::span<const std::uint32_t, kRfRepeaterPlaces> repeaters);
  int RfCommunicationsGetIndexOfNextTransmission();
  void RfTransmit(std::uint32_t address, std::uint8_t command, std::uint8_t sequence,
                  std::span<const std::uint8_t> data);
  void RfParseReceivedPacket(const RfReceivedPacket& packet) override;
  int RfEnginePoll();
  void RfConstantUpdatePoll();

  // For the incoming-command handler: the response to send when the respond
  // timer allows, the channel switch after the next transmission to `address`,
  // and the return to ControllerChannel after `delayMs`.
  void SetPendingResponse(std::uint32_t address, std::uint8_t sequence, std::uint8_t ack,
                          std::uint8_t command, std::span<const std::uint8_t> data);
  void ArmChannelSwitch(std::uint32_t address, std::uint8_t channel);
  void ScheduleChannelRestore(std::uint32_t delayMs);
  void RestartChannelRestore();

  // A fatal error stops the engine: the main loop shows the text and enters
  // system mode 7. Returns null when none is waiting; clears it.
  const char* TakeFatalError();

  int NumberOfActiveCommands() const { return activeCommands_; }
  int GroupCount() const { return groupCount_; }
  std::uint8_t SequenceCounter() const { return sequence_; }
  const RfCommandSlot& Slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }
  const RfRouteTable& Routes() const { return routes_; }
  int ConstantUpdateCount() const { return constantCount_; }
  const RfConstantUpdate& ConstantUpdate(int index) const {
    return constants_[static_cast<std::size_t>(index)];
  }
  std::uint32_t ConstantCyclePeriod() const { return timers_[kRadioTimer500].period; }
  const RfPendingResponse& PendingResponse() const { return response_; }

  std::uint8_t RfDirectMode = 0;
  RfTransferReply transferReply;

 private:
  std::uint8_t NextSequence() { return ++sequence_; }
  void ReleaseSlot(int index);
  void Fatal(const char* text);
  void ProcessReceived();
  void MatchReply(RfReceiveEntry& entry);
  void TransmitNext();
  std::uint8_t ChooseRoute(RfCommandSlot& slot);
  void AllRetriesFailed(int index);
  void SendOnRoute(RfCommandSlot& slot, std::uint8_t route);
  void ServeDirect();
  void RecomputeConstantOffsets();
  void RemoveConstantAt(int index);
  void QueueConstant(const RfConstantUpdate& update);
  void Trace(const char* format, ...);

  UsbRadioInterface& usb_;
  RadioClient& client_;
  SoftTimers& timers_;
  RfTraceSink* trace_ = nullptr;

  std::array<RfCommandSlot, MAXIMUM_NUMBER_OF_RF_COMMANDS> slots_{};
  int activeCommands_ = 0;
  int groupCount_ = 0;
  int roundRobin_ = -1;
  std::uint8_t sequence_ = 0;
  RfRouteTable routes_{};

  std::array<RfReceiveEntry, kRfReceiveEntries> received_{};

  std::array<RfConstantUpdate, kRfConstantUpdates> constants_{};
  int constantCount_ = 0;
  int constantNext_ = 0;
  bool cycleStart_ = true;

  RfPendingResponse response_{};
  bool switchArmed_ = false;
  std::uint32_t switchAddress_ = 0;
  std::uint8_t switchChannel_ = 0;
  bool restorePending_ = false;

  RfDirectCommand direct_{};
  bool directReplyReady_ = false;
  std::uint32_t directReplySource_ = 0;
  std::uint8_t directReplySequence_ = 0;
  std::uint8_t directReplyType_ = 0;
  std::array<std::uint8_t, kRfDirectReplyData> directReplyData_{};
  std::uint8_t directReplyLength_ = 0;

  const char* fatal_ = nullptr;
};

}  // namespace zk
