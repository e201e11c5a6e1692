#include "radio/transfer_engine.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/system_mode.h"
#include "radio/rf_commands.h"

namespace zk {

namespace {

constexpr const char* kNoResponse = "No Response to RF Signal!";
constexpr const char* kNoUsbResponse = "No Response from USB!";
// Every datagram to the companion may go this many times more.
constexpr std::uint8_t kCompanionResends = 3;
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
      jobs_(wiring.jobs),
      companion_(wiring.companion),
      hardware_(wiring.hardware) {}

// ---- Starters ------------------------------------------------------------

int TransferEngine::TransferEnterFileMode() {
  if (TransferRunning()) return 0;
  systemMode_ = kModeRadioOperation;
  return 1;
}

// Every starter: 64-byte chunks, a clean reply record and failure bit, and
// for an operation that talks to a product the radio's direct mode (tried
// again by the poll while commands of the normal queue are still in flight).
// Direct mode drops every constant update, so a local job leaves the radio
// as it is: the PINGs that keep products in contact go on once the job is
// done.
bool TransferEngine::Begin(TransferStateCode state, std::uint32_t target) {
  if (TransferRunning()) return false;
  TransferState = state;
  TransferTarget = target;
  TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_FAILED);
  TransferProgress = 0;
  TransferStatusText = {};
  waiting_ = false;
  replyThisPass_ = false;
  directMode_ = false;
  usb_ = false;
  chunk_ = kRadioChunk;
  if (radio_) {
    radio_->Engine.transferReply.arrived = 0;
    if (StateUsesRadio()) directMode_ = radio_->Engine.RfEnterDirectMode() == 1;
  }
  // Also bounds the wait for direct mode.
  timers_[kTransferTimer4000].SetPeriod(kReplyPeriodMs);
  timers_[kTransferTimer4000].Restart();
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

// The product goes, and with it every constant update addressed to it; the
// others keep running.
int TransferEngine::TransferStartProductRemove(std::uint32_t address) {
  if (!Begin(TransferStateCode::RemoveProduct, TransferTarget)) return 0;
  removeAddress_ = address;
  if (radio_) radio_->Engine.RfRemoveConstantUpdatesForAddress(address);
  return 1;
}

int TransferEngine::TransferStartStoreUserButtons() {
  return Begin(TransferStateCode::StoreButtons, TransferTarget) ? 1 : 0;
}

int TransferEngine::TransferStartControllerUpdate() {
  if (TransferRunning()) return 0;
  TransferFlags &= static_cast<std::uint16_t>(~(TRANSFER_FAILED | TRANSFER_NO_LOCAL_ROOM));
  TransferProgress = 0;
  TransferStatusText = {};
  UpdateProgress = 0;
  SoftwareUpdateStatus = 1;
  waiting_ = false;
  replyThisPass_ = false;
  usb_ = true;
  chunk_ = kCompanionChunk;
  updateFiles_ = 0;
  updateLoaded_ = 0;
  updateTotalBytes_ = 0;
  updateLoadedBytes_ = 0;
  timers_[kTransferTimer4000].SetPeriod(kReplyPeriodMs);
  timers_[kTransferTimer4000].Restart();
  TransferState = TransferStateCode::UpdateAskFiles;
  return 1;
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
  if (usb_) {
    TakeCompanionReply();
    if (!TransferRunning()) return TransferProgress;
  } else if (radio_) {
    RfEngine& rf = radio_->Engine;
    if (!directMode_ && StateUsesRadio()) directMode_ = rf.RfEnterDirectMode() == 1;
    if (rf.transferReply.arrived != 0) {
      rf.transferReply.arrived = 0;
      const RfTransferReply& r = rf.transferReply;
      reply_.ack = r.ack;
      reply_.length = std::min<std::uint16_t>(r.length, r.data.size() + 1);
      std::copy(r.data.begin(), r.data.end(), reply_.data.begin());
      replyThisPass_ = true;
    }
  }
  const bool timedOut = timers_[kTransferTimer4000].Expired();
  if (usb_) {
    if (waiting_ && !replyThisPass_ && timedOut && !ResendOrGiveUp()) return TransferProgress;
    Step();
    return TransferProgress;
  }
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
  if (radio_ && !usb_) {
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
  // The update-required screen ends its own mode, once its update is done.
  if (systemMode_ != kModeUpdateRequired) systemMode_ = kModeNormal;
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
  if (usb_) {
    std::uint8_t sum = 0;
    for (const std::uint8_t b : buffer) sum = static_cast<std::uint8_t>(sum + b);
    std::copy(buffer.begin(), buffer.end(), lastSent_.begin());
    lastSent_[buffer.size()] = sum;
    lastSentLength_ = buffer.size() + 1;
    resendsLeft_ = kCompanionResends;
    companion_.CompanionSend(std::span(lastSent_).first(lastSentLength_));
  } else {
    radio_->Engine.RfQueueDirectCommand(TransferTarget, buffer);
  }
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

// ---- The companion link --------------------------------------------------

// A reply is [ack][data][checksum]; anything shorter, a wrong sum and the
// companion's own "bad checksum" make the last datagram go again, each
// time using up one of its resends.
void TransferEngine::TakeCompanionReply() {
  std::array<std::uint8_t, CompanionLink::kMaxPayload> payload{};
  const std::size_t n = companion_.TakeReceived(payload);
  if (n == 0 || !waiting_) return;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) sum = static_cast<std::uint8_t>(sum + payload[i]);
  const bool good = n >= 2 && sum == payload[n - 1];
  const bool companionSawBadChecksum = good && n == 3 && payload[0] == 0 && payload[1] == 8;
  if (!good || companionSawBadChecksum) {
    ResendOrGiveUp();
    return;
  }
  reply_.ack = payload[0];
  reply_.length = static_cast<std::uint16_t>(n - 1);
  std::copy_n(payload.begin() + 1, n - 2, reply_.data.begin());
  // The wait stays armed, as on the radio: a reply the state does not act
  // on (a NAK, a status it does not know) runs into the timeout and its
  // resends instead of leaving the update waiting for ever.
  replyThisPass_ = true;
}

bool TransferEngine::ResendOrGiveUp() {
  if (resendsLeft_ == 0) {
    TransferAbort(kNoUsbResponse);
    // The companion may have gone with the link: start afresh.
    companion_.CompanionLinkSetup();
    companion_.CompanionLocalAddress();
    return false;
  }
  --resendsLeft_;
  ++companionResends_;
  companion_.CompanionSend(std::span(lastSent_).first(lastSentLength_));
  waiting_ = true;
  timers_[kTransferTimer4000].Restart();
  return true;
}

void TransferEngine::StartCompanionLink() {
  companion_.CompanionLinkSetup();
  companion_.CompanionLocalAddress();
}

void TransferEngine::UseCompanionLinkForTransfers() {
  usb_ = true;
  chunk_ = kCompanionChunk;
}

void TransferEngine::StartControllerUpdate(UpdateScreen& screen) {
  screen.progress = {};
  if (TransferStartControllerUpdate() == 0) screen.result = UpdateScreen::Result::Failed;
}

void TransferEngine::UpdateTransferStep(UpdateScreen& screen) {
  TransferPoll();
  screen.progress = {static_cast<std::uint16_t>(std::clamp(TransferProgress, 0, 100)),
                     static_cast<std::uint16_t>(std::clamp(UpdateProgress, 0, 100))};
  if ((TransferFlags & TRANSFER_FAILED) != 0) {
    screen.result = UpdateScreen::Result::Failed;
  } else if (!TransferRunning() && SoftwareUpdateStatus == 4) {
    screen.result = UpdateScreen::Result::Complete;
  }
}

void TransferEngine::PrepareSoftwareUpdate() {
  if (TransferRunning()) return;
  SoftwareUpdateStatus = 0;
  UpdateProgress = 0;
  TransferProgress = 0;
}

void TransferEngine::ClearSearchState() {
  if (SearchRunning) return;
  SearchText = {};
  TransferFlags &= static_cast<std::uint16_t>(~(TRANSFER_NO_NEW_PRODUCT | TRANSFER_NOT_RECOGNISED));
}

}  // namespace zk
