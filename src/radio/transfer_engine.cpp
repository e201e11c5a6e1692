#include "radio/transfer_engine.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/system_mode.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

constexpr const char* kNoResponse = "No Response to RF Signal!";
constexpr std::uint32_t kReplyPeriodMs = 4000;
// Ten commands of the normal queue, each sent up to 33 times 50 ms apart,
// are gone well within this.
constexpr std::uint32_t kDirectModeWaitMs = 20'000;

}  // namespace

TransferEngine::TransferEngine(Wiring wiring)
    : radio_(wiring.radio),
      fs_(wiring.fs),
      timers_(wiring.timers),
      systemMode_(wiring.systemMode),
      jobs_(wiring.jobs) {}

// ---- Starters ------------------------------------------------------------

int TransferEngine::TransferEnterFileMode() {
  if (TransferRunning()) return 0;
  systemMode_ = kModeRadioOperation;
  return 1;
}

// Every starter: the radio's direct mode (tried again by the poll while
// commands of the normal queue are still in flight), 64-byte chunks, a clean
// reply record and failure bit.
bool TransferEngine::Begin(TransferStateCode state, std::uint32_t target) {
  if (TransferRunning()) return false;
  TransferTarget = target;
  TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_FAILED);
  TransferProgress = 0;
  TransferStatusText = {};
  waiting_ = false;
  replyThisPass_ = false;
  directMode_ = false;
  if (radio_) {
    radio_->Engine.transferReply.arrived = 0;
    directMode_ = radio_->Engine.RfEnterDirectMode() == 1;
  }
  // Also bounds the wait for direct mode.
  timers_[kTransferTimer4000].SetPeriod(kReplyPeriodMs);
  timers_[kTransferTimer4000].Restart();
  TransferState = state;
  return true;
}

int TransferEngine::TransferStartSendFile(std::uint32_t target, int localFileIndex) {
  if (!Begin(TransferStateCode::SendToProgrammingChannel, target)) return 0;
  localFileIndex_ = localFileIndex;
  TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_VERIFY_MISMATCH);
  TransferFlags |= TRANSFER_PROGRAMMING_CHANNEL;
  return 1;
}

int TransferEngine::TransferStartTakeControlForUpdate(std::uint32_t target, const char* password,
                                                      const char* remoteFileName) {
  if (!Begin(TransferStateCode::TakeControlAsk, target)) return 0;
  TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_PRODUCT_BUSY);
  productPassword_ = {};
  CopyText(productPassword_, password);
  remoteFileName_ = {};
  CopyText(remoteFileName_, remoteFileName);
  RemoteFileId = -1;
  return 1;
}

int TransferEngine::TransferStartReleaseControlForUpdate() {
  return Begin(TransferStateCode::ReleaseAsk, TransferTarget) ? 1 : 0;
}

int TransferEngine::TransferStartDeleteFile() {
  return Begin(TransferStateCode::DeleteAsk, TransferTarget) ? 1 : 0;
}

int TransferEngine::TransferStartListFiles(std::uint32_t target, int firstIndex) {
  if (!Begin(TransferStateCode::ListAskCapacity, target)) return 0;
  RemoteFirstIndex = static_cast<std::uint16_t>(std::max(firstIndex, 0));
  RemoteFileCount = 0;
  RemoteNamesKept = 0;
  RemoteFileNames = {};
  return 1;
}

int TransferEngine::TransferStartRunProgrammer() {
  return Begin(TransferStateCode::ProgrammerAsk, TransferTarget) ? 1 : 0;
}

int TransferEngine::TransferStartSearch(const char* password) {
  if (SearchRunning) return 0;
  if (!Begin(TransferStateCode::SearchBegin, kRfBroadcastAddress)) return 0;
  TransferFlags &= static_cast<std::uint16_t>(~(TRANSFER_NO_NEW_PRODUCT | TRANSFER_NOT_RECOGNISED));
  TransferFlags |= TRANSFER_PROGRAMMING_CHANNEL;
  searchPassword_ = {};
  CopyText(searchPassword_, password);
  SearchRunning = true;
  return 1;
}

int TransferEngine::TransferStartPasswordQuery() {
  if (!Begin(TransferStateCode::ResetQuery, kRfBroadcastAddress)) return 0;
  TransferFlags &= static_cast<std::uint16_t>(
      ~(TRANSFER_RESET_ANSWERED | TRANSFER_RESET_NO_ANSWER | TRANSFER_RESET_DONE));
  ResetAddress = 0;
  ResetTexts = {};
  return 1;
}

int TransferEngine::TransferStartPasswordReset() {
  if (!Begin(TransferStateCode::ResetSend, ResetAddress)) return 0;
  TransferFlags &= static_cast<std::uint16_t>(~(TRANSFER_RESET_NO_ANSWER | TRANSFER_RESET_DONE));
  return 1;
}

int TransferEngine::TransferStartProductAppend(
    std::span<const std::uint8_t, kTransferRecordBytes> record) {
  if (!Begin(TransferStateCode::AppendProduct, TransferTarget)) return 0;
  std::copy(record.begin(), record.end(), foundRecord_.begin());
  return 1;
}

int TransferEngine::TransferStartProductRemove(std::uint32_t address) {
  if (!Begin(TransferStateCode::RemoveProduct, TransferTarget)) return 0;
  removeAddress_ = address;
  return 1;
}

int TransferEngine::TransferStartStoreUserButtons() {
  return Begin(TransferStateCode::StoreButtons, TransferTarget) ? 1 : 0;
}

void TransferEngine::TransferFollowFileSystem() {
  TransferFlags |= TRANSFER_FILE_SYSTEM_JOB;
  fileSystemTotal_ = 0;
  TransferProgress = 0;
}

// ---- The pass ------------------------------------------------------------

int TransferEngine::TransferPoll() {
  // File writes never overlap a transfer step.
  const bool fileSystemBusy = fs_.FsService() != 0;
  if ((TransferFlags & TRANSFER_FILE_SYSTEM_JOB) != 0) {
    // A job with no work at all (nothing to move) is done: 100 %.
    const std::uint32_t remaining = fs_.FsMoveRemaining();
    fileSystemTotal_ = std::max(fileSystemTotal_, remaining);
    TransferProgress =
        fileSystemTotal_ == 0
            ? 100
            : static_cast<int>((fileSystemTotal_ - remaining) * 100 / fileSystemTotal_);
    if (!fileSystemBusy && !TransferRunning()) {
      TransferProgress = 100;
      TransferFinish();
    }
  }
  if (fileSystemBusy || !TransferRunning()) return TransferProgress;

  replyThisPass_ = false;
  if (radio_) {
    RfEngine& rf = radio_->Engine;
    if (!directMode_) directMode_ = rf.RfEnterDirectMode() == 1;
    if (rf.transferReply.arrived != 0) {
      rf.transferReply.arrived = 0;
      reply_ = rf.transferReply;
      replyThisPass_ = true;
    }
  }
  const bool timedOut = timers_[kTransferTimer4000].Expired();
  if (!directMode_ && StateUsesRadio()) {
    if (timers_[kTransferTimer4000].count >= kDirectModeWaitMs) TransferAbort(kNoResponse);
    return TransferProgress;
  }
  if (waiting_ && !replyThisPass_ && timedOut) {
    TransferAbort(timeoutText_ != nullptr ? timeoutText_ : kNoResponse);
    return TransferProgress;
  }
  Step();
  return TransferProgress;
}

// The local jobs need no radio; everything else talks to a product.
bool TransferEngine::StateUsesRadio() const {
  switch (TransferState) {
    case TransferStateCode::RemoveProduct:
    case TransferStateCode::RemoveButtons:
    case TransferStateCode::StoreButtons:
    case TransferStateCode::AppendProduct:
      return false;
    default:
      return true;
  }
}

void TransferEngine::TransferFinish() {
  if (radio_) {
    if ((TransferFlags & TRANSFER_PROGRAMMING_CHANNEL) != 0) {
      radio_->Usb.UsbSetChannel(ControllerChannel);
    }
    radio_->Engine.RfLeaveDirectMode();
  }
  TransferFlags &=
      static_cast<std::uint16_t>(~(TRANSFER_PROGRAMMING_CHANNEL | TRANSFER_FILE_SYSTEM_JOB));
  SearchRunning = false;
  TransferState = TransferStateCode::Idle;
  waiting_ = false;
  directMode_ = false;
  fs_.FsServiceUntilIdle();
  systemMode_ = kModeNormal;
}

void TransferEngine::TransferAbort(const char* text) {
  if (radio_) radio_->Engine.transferReply.arrived = 0;
  replyThisPass_ = false;
  TransferFinish();
  TransferFlags |= TRANSFER_FAILED;
  SetStatus(text);
  TransferProgress = -1;
  // Drops a local file whose writing was not completed.
  fs_.FsRemount();
}

// ---- Helpers of the states -----------------------------------------------

void TransferEngine::Send(std::span<const std::uint8_t> buffer, const char* timeoutText) {
  radio_->Engine.RfQueueDirectCommand(TransferTarget, buffer);
  waiting_ = true;
  channelProbed_ = false;
  timeoutText_ = timeoutText;
  timers_[kTransferTimer4000].Restart();
}

void TransferEngine::Send(std::initializer_list<std::uint8_t> buffer, const char* timeoutText) {
  std::copy(buffer.begin(), buffer.end(), transmit_.begin());
  Send(std::span(transmit_).first(buffer.size()), timeoutText);
}

// A reply the state does not act on leaves the wait and its timeout armed.
bool TransferEngine::Reply() {
  const bool arrived = replyThisPass_;
  replyThisPass_ = false;
  return arrived;
}

std::span<const std::uint8_t> TransferEngine::ReplyData() const {
  const std::size_t length = reply_.length == 0 ? 0 : reply_.length - 1u;
  return std::span(reply_.data).first(std::min(length, reply_.data.size()));
}

void TransferEngine::StartPause() {
  waiting_ = false;
  timers_[kTransferTimer4000].Restart();
}

bool TransferEngine::Paused(std::uint32_t ms) const {
  return timers_[kTransferTimer4000].count >= ms;
}

void TransferEngine::StartWindow(std::uint32_t ms) {
  timers_[kTransferTimer10].SetPeriod(ms);
  timers_[kTransferTimer10].Restart();
}

bool TransferEngine::WindowOver() const {
  return timers_[kTransferTimer10].Expired();
}

void TransferEngine::FailWithNak() {
  TransferAbort(RfFileTransferErrorText(reply_.ack, ReplyData()));
}

void TransferEngine::SetChannel(std::uint8_t channel) {
  radio_->Usb.UsbSetChannel(channel);
}

void TransferEngine::SetStatus(const char* text) {
  TransferStatusText = {};
  CopyText(TransferStatusText, text);
}

// Outside input (a product's model) takes part: cut at the field's length.
void TransferEngine::SetSearchText(const char* first, const char* second, const char* third) {
  SearchText = {};
  std::size_t n = 0;
  for (const char* part : {first, second, third}) {
    n += CopyText(std::span(SearchText).subspan(n), part);
  }
}

// ---- Kept for the controller's own update --------------------------------

// The companion link is the controller's own update; nothing runs over it here.
void TransferEngine::StartCompanionLink() {}
void TransferEngine::UseCompanionLinkForTransfers() {}
void TransferEngine::StartControllerUpdate(UpdateScreen&) {}
void TransferEngine::UpdateTransferStep(UpdateScreen&) {}
void TransferEngine::PrepareSoftwareUpdate() {}

void TransferEngine::ClearSearchState() {
  if (SearchRunning) return;
  SearchText = {};
  TransferFlags &= static_cast<std::uint16_t>(~(TRANSFER_NO_NEW_PRODUCT | TRANSFER_NOT_RECOGNISED));
}

}  // namespace zk
