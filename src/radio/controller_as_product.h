#pragma once

#include <cstdint>

#include "core/controller_configuration.h"
#include "core/controller_identity.h"
#include "radio/incoming_commands.h"
#include "radio/rf_types.h"
#include "radio/transfer_engine.h"
#include "storage/file_system.h"

namespace zk {

class RfEngine;

// What other controllers' commands ask of the parts above the radio, which
// hold the products this controller drives.
class RemoteControlRequests {
 public:
  virtual ~RemoteControlRequests() = default;
  // COMMAND_RELEASE_CONTROL: another controller has taken this product over.
  virtual void ProductTakenOver(std::uint32_t productAddress) = 0;
  // COMMAND_STOP_ALL: stop everything this controller drives; 1 switches
  // the power off, 0 brings every locomotive to zero speed. It is not passed
  // on to other controllers.
  virtual void RemoteStopAll(std::uint8_t stopType) = 0;
};

// Raised when this controller answered another controller's search and is
// about to be loaded into it; the main page tells the user on its next poll.
struct LoadingNotice {
  bool raised = false;
};

// This controller answering other devices as a product does: it can be
// searched for on the main page, identified, read file by file, moved to
// another channel for the loading, told that it lost a product, and stopped.
// Each command is a row of the incoming-command table, which refuses a
// request shorter than its layout with NAK [2] before it gets here. Every
// answer goes to the sender with the sender's sequence number once the
// engine's respond timer allows.
class ControllerAsProduct {
 public:
  // What the answers are made of: read-only records of the controller, the
  // notice for the main page and where requests for the products go.
  struct Records {
    const OwnProductInfo& own;
    const ControllerConfiguration& configuration;
    const FileSystem& fs;
    const TransferEngine& transfers;
    const std::int32_t& systemMode;
    const std::uint32_t& currentPage;
    LoadingNotice& loading;
    RemoteControlRequests& requests;
  };

  // How long the interface stays on a channel another controller asked for
  // before it comes back to ControllerChannel; each file read restarts it.
  static constexpr std::uint32_t kRestoreDelayMs = 500;
  // The same after an answered search, while the searcher gets ready.
  static constexpr std::uint32_t kLoadingRestoreDelayMs = 2000;
  // The most file bytes one answer carries: with its marker and code the
  // payload fills the packet's 128 bytes.
  static constexpr std::uint8_t kMaxReadCount = kRfMaxPayload - 2;
  static constexpr std::size_t kSearchPasswordChars = 13;

  explicit ControllerAsProduct(const Records& records) : r_(records) {}
  ControllerAsProduct(const ControllerAsProduct&) = delete;
  ControllerAsProduct& operator=(const ControllerAsProduct&) = delete;

  // Adds the nine rows; false when the table refused one.
  bool Register(IncomingCommandTable& table);

 private:
  void SetRfChannel(const RfIncomingCommand& command, RfEngine& engine);
  void ReleaseControl(const RfIncomingCommand& command, RfEngine& engine);
  void GetFileId(const RfIncomingCommand& command, RfEngine& engine);
  void GetFileSize(const RfIncomingCommand& command, RfEngine& engine);
  void ReadFile(const RfIncomingCommand& command, RfEngine& engine);
  void SuppressSearch(const RfIncomingCommand& command, RfEngine& engine);
  void Search(const RfIncomingCommand& command, RfEngine& engine);
  void GetProductInformation(const RfIncomingCommand& command, RfEngine& engine);
  void StopAll(const RfIncomingCommand& command, RfEngine& engine);

  // NAK [12] while a transfer runs; true when it answered so.
  bool AnsweredBusy(const RfIncomingCommand& command, RfEngine& engine) const;
  bool SearchPasswordMatches(const RfIncomingCommand& command) const;
  // -1 when a file command may use the file at `index`, else the NAK reason
  // that refuses it.
  int FileRefusal(int index) const;

  Records r_;
  bool suppressSearch_ = false;
  std::uint32_t restoreDelayMs_ = kRestoreDelayMs;
};

}  // namespace zk
