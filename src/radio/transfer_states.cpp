// The transfer engine's states: one short step each, run by TransferPoll.
#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "radio/rf_commands.h"
#include "radio/transfer_engine.h"

namespace zk {

namespace {

constexpr const char* kChannelTimeout = "No Resp. RF Chang Ch.";
constexpr const char* kNoResponse = "No Response to RF Signal!";
constexpr const char* kNotEnoughMemory = "Not Enough Memory";
constexpr const char* kVerifyFailed = "Verify Failed";
constexpr const char* kNotRecognisedPicture = "NotRecognized";
// Shared settle time: SendAskFileId, VerifyDeletePause and DeletePause each wait this long after
// StartPause before their next step.
constexpr std::uint32_t kPauseMs = 500;
// How long SearchSuppressReply waits for each listed product to acknowledge before it moves on to
// the next one.
constexpr std::uint32_t kSuppressWindowMs = 100;
// How long SearchAnswer listens after the search broadcast before it reports that no product was
// found.
constexpr std::uint32_t kSearchWindowMs = 300;
constexpr std::uint32_t kSearchPauseMs = 100;
// Used by both ResetQuery and ResetSend as the window in which an answer to the broadcast counts.
constexpr std::uint32_t kResetWindowMs = 100;
// A product moves to the new channel right after its answer; when that
// answer is lost the product is looked for there after a few retries.
constexpr std::uint32_t kChannelProbeMs = 1000;
// ProgrammerAsk sets this direct period, which is 50 ms longer than the engine's default.
// ProgrammerReply puts the default back on the first reply, whether that reply is an ACK or a NAK.
constexpr std::uint32_t kProgrammerDirectPeriodMs = RfEngine::kDirectPeriodMs + 50;

// Where the information pages land in a product-list record.
constexpr std::size_t kPage0Bytes = 69;
// Page 1 lands at kPictureAt, which is 69, just after page 0's 69 bytes. Page 0 fills bytes 0..68:
// the address in 0..3, the kind in 4, the model in 5..36 and the name in 37..68. Page 1 fills
// bytes 69..114: the picture in 69..100 and the password in 101..113.
constexpr std::size_t kPage1Bytes = 46;
constexpr std::size_t kKindAt = 4;
constexpr std::size_t kModelAt = 5;
constexpr std::size_t kNameAt = 37;
constexpr std::size_t kPictureAt = 69;
constexpr std::size_t kPasswordAt = 101;
constexpr std::size_t kNameField = 32;
constexpr std::size_t kPasswordField = 13;
// A reset answer must hold a 4-byte address followed by 64 bytes of text, since ResetQueryWindow
// copies each text from offset 4 + 32 * t.
constexpr std::size_t kResetReplyBytes = 68;

// Only kinds 1, 2, 3, 4 and 6 are accepted. Kind 0, kind 5 and every value above 6 make
// SearchPage1 report the product as not recognised.
bool RecognisedKind(std::uint8_t kind) {
  return kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 6;
}

// A text field of a record, cut so that it always ends in a NUL.
void TerminateField(std::span<std::uint8_t> record, std::size_t at, std::size_t size) {
  // This writes a zero into the field's last byte. For example, at 5 with size 32, byte 36 is
  // cleared. The caller must keep at + size within the record.
  record[at + size - 1] = 0;
}

const char* FieldText(const std::array<std::uint8_t, kTransferRecordBytes>& record,
                      std::size_t at) {
  // The pointer looks straight into the record. It reads as a C string only because TerminateField
  // has already put a NUL at the end of that field.
  return reinterpret_cast<const char*>(record.data() + at);
}

}  // namespace

// Each poll runs one short step of the current state and returns. Handlers move on by calling Go,
// so the new state's step runs on a later poll. Idle does nothing.
void TransferEngine::Step() {
  using S = TransferStateCode;
  switch (TransferState) {
    case S::Idle:
      break;
    case S::SendToProgrammingChannel:
      SendToProgrammingChannel();
      break;
    case S::SendChannelChanged:
      SendChannelChanged();
      break;
    case S::SendCapacity:
      SendCapacity();
      break;
    case S::SendWrite:
      SendWrite();
      break;
    case S::SendAskFileId:
      SendAskFileId();
      break;
    case S::SendFileId:
      SendFileId();
      break;
    case S::SendVerify:
      SendVerify();
      break;
    case S::VerifyDelete:
      VerifyDelete();
      break;
    case S::VerifyDeleteProgress:
      VerifyDeleteProgress();
      break;
    case S::VerifyDeletePause:
      VerifyDeletePause();
      break;
    case S::SendChannelBack:
      SendChannelBack();
      break;
    case S::ListAskCapacity:
      ListAskCapacity();
      break;
    case S::ListCapacity:
      ListCapacity();
      break;
    case S::ListAskCount:
      ListAskCount();
      break;
    case S::ListCount:
      ListCount();
      break;
    case S::ListAskName:
      ListAskName();
      break;
    case S::ListName:
      ListName();
      break;
    case S::DeleteAsk:
      DeleteAsk();
      break;
    case S::DeleteAck:
      DeleteAck();
      break;
    case S::DeleteProgress:
      DeleteProgress();
      break;
    case S::DeletePause:
      DeletePause();
      break;
    case S::ProgrammerAsk:
      ProgrammerAsk();
      break;
    case S::ProgrammerReply:
      ProgrammerReply();
      break;
    case S::SearchBegin:
      SearchBegin();
      break;
    case S::SearchSuppressNext:
      SearchSuppressNext();
      break;
    case S::SearchSuppressReply:
      SearchSuppressReply();
      break;
    case S::SearchAnswer:
      SearchAnswer();
      break;
    case S::SearchPause:
      SearchPause();
      break;
    case S::SearchPage0:
      SearchPage0();
      break;
    case S::SearchPage1:
      SearchPage1();
      break;
    case S::SearchAddProduct:
      SearchAddProduct();
      break;
    case S::SearchPictureId:
      SearchPictureId();
      break;
    case S::SearchChannelChanged:
      SearchChannelChanged();
      break;
    case S::SearchReadPicture:
      SearchReadPicture();
      break;
    case S::SearchChannelBack:
      SearchChannelBack();
      break;
    case S::RemoveProduct:
      RemoveProduct();
      break;
    case S::RemoveButtons:
      RemoveButtons();
      break;
    case S::ResetQuery:
      ResetQuery();
      break;
    case S::ResetQueryWindow:
      ResetQueryWindow();
      break;
    case S::ResetSend:
      ResetSend();
      break;
    case S::ResetWindow:
      ResetWindow();
      break;
    case S::StoreButtons:
      StoreButtons();
      break;
    case S::UpdateAskFiles:
      UpdateAskFiles();
      break;
    case S::UpdateFilesReply:
      UpdateFilesReply();
      break;
    case S::UpdateAskStatus:
      UpdateAskStatus();
      break;
    case S::UpdateStatus:
      UpdateStatus();
      break;
    case S::UpdateAskCount:
      UpdateAskCount();
      break;
    case S::UpdateCount:
      UpdateCount();
      break;
    case S::UpdateRead:
      UpdateRead();
      break;
    case S::UpdateVerify:
      UpdateVerify();
      break;
    case S::UpdateReplaceOlder:
      UpdateReplaceOlder();
      break;
    case S::TakeControlAsk:
      TakeControlAsk();
      break;
    case S::TakeControlReply:
      TakeControlReply();
      break;
    case S::UpdateFileId:
      UpdateFileId();
      break;
    case S::ReleaseAsk:
      ReleaseAsk();
      break;
    case S::ReleaseReply:
      ReleaseReply();
      break;
    case S::AppendProduct:
      AppendProduct();
      break;
    // Any code without a case here aborts the operation with the no-response text.
    default:
      // Not a state of this engine: the operation cannot go on.
      TransferAbort(kNoResponse);
      break;
  }
}

// ---- Send a file ---------------------------------------------------------

void TransferEngine::SendToProgrammingChannel() {
  // The programming-channel flag decides the route. When it is set, the product is first moved to
  // ProgrammingChannel. Otherwise the transfer goes straight to the capacity question.
  if ((TransferFlags & TRANSFER_PROGRAMMING_CHANNEL) != 0) {
    Send({COMMAND_SET_RF_CHANNEL, ProgrammingChannel}, kChannelTimeout);
    Go(TransferStateCode::SendChannelChanged);
  } else {
    Send({COMMAND_FILE_IO_GET_CAPACITY}, kNoResponse);
    Go(TransferStateCode::SendCapacity);
  }
}

void TransferEngine::ProbeChannel(std::uint8_t channel) {
  // Once Paused reports that kChannelProbeMs has passed with no reply, the controller switches
  // itself to the target channel a single time. This lets later polls reach a product that changed
  // channel but whose answer was lost. channelProbed_ blocks any further switch until it is
  // cleared.
  if (channelProbed_ || !Paused(kChannelProbeMs)) return;
  channelProbed_ = true;
  SetChannel(channel);
}

void TransferEngine::SendChannelChanged() {
  // A NAK gets no answer here. The state stays as it is until the send's timeout ends it.
  if (!Reply()) return ProbeChannel(ProgrammingChannel);
  if (!Ack()) return;
  // The product has moved, so the controller follows it before asking for capacity.
  SetChannel(ProgrammingChannel);
  Send({COMMAND_FILE_IO_GET_CAPACITY}, kNoResponse);
  Go(TransferStateCode::SendCapacity);
}

void TransferEngine::SendCapacity() {
  if (!Reply()) return;
  const auto data = ReplyData();
  // The reply needs at least 8 bytes. Bytes 4..7 hold the free space that the local file length is
  // compared against.
  if (!Ack() || data.size() < 8) return FailWithNak();
  // For example, a 5000-byte file against 4096 free bytes ends the transfer with Not Enough Memory
  // before any data is sent.
  if (fs_.FsFileLength(localFileIndex_) > GetU32(data, 4)) return TransferAbort(kNotEnoughMemory);
  // Writing addresses the product through UpdateHandle, so the remote id is passed as -1, and
  // verify is off.
  StartMover(MoverStep::Start, localFileIndex_, -1, false);
  Go(TransferStateCode::SendWrite);
}

void TransferEngine::SendWrite() {
  // The mover returns progress while it runs. A -1 has already aborted through MoverFail, so only
  // kMoverDone moves this state on.
  if (TransferWriteRemoteFile() != kMoverDone) return;
  StartPause();
  Go(TransferStateCode::SendAskFileId);
}

void TransferEngine::SendAskFileId() {
  if (!Paused(kPauseMs)) return;
  std::array<char, 32> name{};
  fs_.FsGetHeaderField(localFileIndex_, 0, name);
  transmit_[0] = COMMAND_FILE_IO_GET_FILE_ID;
  // n + 2 bytes covers the command byte, the n bytes that CopyText placed, and one byte after
  // them.
  const std::size_t n =
      CopyText(std::span(reinterpret_cast<char*>(transmit_.data() + 1), 32), name.data());
  Send(std::span(transmit_).first(n + 2), kNoResponse);
  TransferFlags |= TRANSFER_STEP_DONE;
  Go(TransferStateCode::SendFileId);
}

void TransferEngine::SendFileId() {
  if (!Reply() || !Ack()) return;
  const auto data = ReplyData();
  if (data.size() < 2) return FailWithNak();
  // The id is read as signed, and a negative value means the product has no file by that name.
  RemoteFileId = static_cast<std::int16_t>(GetU16(data, 0));
  // The file just written is not there: it cannot be what was sent.
  if (RemoteFileId < 0) return TransferAbort(kVerifyFailed);
  // The file is read back against the same local file, with verify on, so that CheckData compares
  // the data rather than writing it.
  StartMover(MoverStep::AskSize, localFileIndex_, RemoteFileId, true);
  Go(TransferStateCode::SendVerify);
}

void TransferEngine::SendVerify() {
  const int result = TransferReadRemoteFile();
  // On a mismatch, the product's copy is deleted and the mismatch flag is set. SendChannelBack and
  // VerifyDeletePause then end the operation with Verify Failed instead of success.
  if (result == kMoverMismatch) {
    TransferFlags |= TRANSFER_VERIFY_MISMATCH;
    const auto id = static_cast<std::uint16_t>(RemoteFileId);
    Send({COMMAND_FILE_IO_DELETE_FILE, UpdateHandle, static_cast<std::uint8_t>(id),
          static_cast<std::uint8_t>(id >> 8)},
         kNoResponse);
    Go(TransferStateCode::VerifyDelete);
  } else if (result == kMoverDone) {
    // On success, a product on the programming channel must first be sent back to
    // ControllerChannel before the transfer can finish.
    if ((TransferFlags & TRANSFER_PROGRAMMING_CHANNEL) != 0) {
      Send({COMMAND_SET_RF_CHANNEL, ControllerChannel}, kChannelTimeout);
      Go(TransferStateCode::SendChannelBack);
    } else {
      TransferFlags |= TRANSFER_STEP_DONE;
      TransferFinish();
    }
  }
}

void TransferEngine::VerifyDelete() {
  if (!Reply()) return;
  if (!Ack()) return FailWithNak();
  Send({COMMAND_FILE_IO_DELETE_FILE_PROGRESS}, "Fail,Timeout Vrfy Del file");
  Go(TransferStateCode::VerifyDeleteProgress);
}

void TransferEngine::VerifyDeleteProgress() {
  if (!Reply()) return;
  const auto data = ReplyData();
  if (!Ack() || data.size() < 2) return FailWithNak();
  // A nonzero first word means the deletion is still running, so progress is asked for again until
  // it reads zero.
  if (GetU16(data, 0) != 0) {
    Send({COMMAND_FILE_IO_DELETE_FILE_PROGRESS}, "Fail,Timeout Vrfy Del file");
    return;
  }
  StartPause();
  Go(TransferStateCode::VerifyDeletePause);
}

void TransferEngine::VerifyDeletePause() {
  if (!Paused(kPauseMs)) return;
  // Without the programming channel there is no channel to restore, so the failure is reported at
  // once. Otherwise SendChannelBack reports it after the channel returns.
  if ((TransferFlags & TRANSFER_PROGRAMMING_CHANNEL) == 0) return TransferAbort(kVerifyFailed);
  Send({COMMAND_SET_RF_CHANNEL, ControllerChannel}, kChannelTimeout);
  Go(TransferStateCode::SendChannelBack);
}

void TransferEngine::SendChannelBack() {
  if (!Reply()) return ProbeChannel(ControllerChannel);
  if (!Ack()) return;
  SetChannel(ControllerChannel);
  TransferFlags |= TRANSFER_STEP_DONE;
  // The mismatch flag set in SendVerify turns a successful channel return into a verify failure.
  if ((TransferFlags & TRANSFER_VERIFY_MISMATCH) != 0) return TransferAbort(kVerifyFailed);
  TransferProgress = 100;
  TransferFinish();
}

// ---- List a product's files ----------------------------------------------

void TransferEngine::ListAskCapacity() {
  Send({COMMAND_FILE_IO_GET_CAPACITY}, "Timeout waiting for free bytes");
  Go(TransferStateCode::ListCapacity);
}

void TransferEngine::ListCapacity() {
  // Only the ACK matters here: the capacity figures in the reply are not used by the listing.
  if (!Reply() || !Ack()) return;
  Go(TransferStateCode::ListAskCount);
}

void TransferEngine::ListAskCount() {
  Send({COMMAND_FILE_IO_GET_NUMBER_OF_FILES}, "Timeout waiting for # of files");
  Go(TransferStateCode::ListCount);
}

void TransferEngine::ListCount() {
  if (!Reply() || !Ack()) return;
  const auto data = ReplyData();
  if (data.size() < 2) return FailWithNak();
  // RemoteFileCount bounds the name requests that ListAskName makes.
  RemoteFileCount = GetU16(data, 0);
  Go(TransferStateCode::ListAskName);
}

void TransferEngine::ListAskName() {
  // Names are fetched from RemoteFirstIndex onward. The listing stops when the product's count is
  // reached or RemoteFileNames is full. For example, with first 10 and count 12, indexes 10 and 11
  // are asked for, and the request at 12 finishes.
  const int index = RemoteFirstIndex + RemoteNamesKept;
  if (index >= RemoteFileCount || RemoteNamesKept >= RemoteFileNames.size()) {
    TransferProgress = 100;
    return TransferFinish();
  }
  // The index is sent as two bytes, low byte first.
  Send({COMMAND_FILE_IO_GET_FILE_NAME, static_cast<std::uint8_t>(index),
        static_cast<std::uint8_t>(index >> 8)},
       "Timeout waiting for file name");
  Go(TransferStateCode::ListName);
}

void TransferEngine::ListName() {
  if (!Reply() || !Ack()) return;
  const auto data = ReplyData();
  // Each accepted reply takes the next slot. The slot is zero-filled and at most 31 bytes are
  // copied into it, so the name always ends in a NUL.
  std::array<char, 32>& name = RemoteFileNames[RemoteNamesKept++];
  name = {};
  std::copy_n(data.begin(), std::min(data.size(), name.size() - 1), name.begin());
  Go(TransferStateCode::ListAskName);
}

// ---- Delete a product's file ---------------------------------------------

void TransferEngine::DeleteAsk() {
  const auto id = static_cast<std::uint16_t>(RemoteFileId);
  Send({COMMAND_FILE_IO_DELETE_FILE, UpdateHandle, static_cast<std::uint8_t>(id),
        static_cast<std::uint8_t>(id >> 8)},
       "Timeout Del Ack.");
  Go(TransferStateCode::DeleteAck);
}

void TransferEngine::DeleteAck() {
  if (!Reply()) return;
  if (!Ack()) return FailWithNak();
  // This clears the largest count seen so far, so that progress for this deletion is measured from
  // its own first report.
  largestRemaining_ = 0;
  Send({COMMAND_FILE_IO_DELETE_FILE_PROGRESS}, "Timeout waiting for completion.");
  Go(TransferStateCode::DeleteProgress);
}

void TransferEngine::DeleteProgress() {
  if (!Reply() || !Ack()) return;
  const auto data = ReplyData();
  if (data.size() < 2) return FailWithNak();
  // For example, a first report of 40 gives progress 0. A later report of 10 gives (40 - 10) * 100
  // / 40 = 75. The division cannot be by zero, because remaining > 0 implies largestRemaining_ >=
  // remaining.
  const std::uint32_t remaining = GetU16(data, 0);
  largestRemaining_ = std::max(largestRemaining_, remaining);
  if (remaining > 0) {
    TransferProgress = std::min<int>(
        99, static_cast<int>((largestRemaining_ - remaining) * 100 / largestRemaining_));
    Send({COMMAND_FILE_IO_DELETE_FILE_PROGRESS}, "Timeout waiting for completion.");
    return;
  }
  TransferProgress = 100;
  StartPause();
  Go(TransferStateCode::DeletePause);
}

void TransferEngine::DeletePause() {
  if (!Paused(kPauseMs)) return;
  TransferFlags |= TRANSFER_STEP_DONE;
  // The flag is used once. It is cleared as the operation finishes without refreshing the file
  // list.
  if ((TransferFlags & TRANSFER_NO_LIST_AFTER_DELETE) != 0) {
    TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_NO_LIST_AFTER_DELETE);
    return TransferFinish();
  }
  // Otherwise the list is rebuilt from index 0, so the deleted file no longer appears in it.
  RemoteFirstIndex = 0;
  RemoteFileCount = 0;
  RemoteNamesKept = 0;
  RemoteFileNames = {};
  Go(TransferStateCode::ListAskCapacity);
}

// ---- The product's programmer --------------------------------------------

void TransferEngine::ProgrammerAsk() {
  radio_->Engine.RfSetDirectPeriod(kProgrammerDirectPeriodMs);
  Send({COMMAND_RUN_SOFTWARE_UPDATE_PROGRAMMER}, "Timeout waiting for Run Prgmr.");
  Go(TransferStateCode::ProgrammerReply);
}

// Every refusal fails the step: only an ACK means the programmer runs.
void TransferEngine::ProgrammerReply() {
  if (!Reply()) return;
  radio_->Engine.RfSetDirectPeriod(RfEngine::kDirectPeriodMs);
  if (!Ack()) {
    const auto data = ReplyData();
    // A product that could not read the programmer file gets its own message. Every other refusal
    // goes through FailWithNak.
    if (!data.empty() && data[0] == kNakCouldNotReadFile) {
      return TransferAbort("Prgmer Prog not found 2");
    }
    return FailWithNak();
  }
  TransferProgress = 100;
  TransferFinish();
}

// ---- Search for a new product --------------------------------------------

void TransferEngine::SearchBegin() {
  SetSearchText("Searching...");
  // A negative product count ends the search at once, and no result flag is set.
  if (jobs_.ProductCount() < 0) return TransferFinish();
  searchIndex_ = 0;
  Go(TransferStateCode::SearchSuppressNext);
}

// Products already listed keep quiet; then the broadcast.
void TransferEngine::SearchSuppressNext() {
  // Each listed product with a nonzero address is told to stay quiet. Zero entries are skipped one
  // per poll. When searchIndex_ reaches the count, the broadcast goes out.
  const std::uint32_t listed =
      searchIndex_ < jobs_.ProductCount() ? jobs_.ProductAddressAt(searchIndex_) : 0;
  if (listed != 0) {
    TransferTarget = listed;
    Send({COMMAND_SUPRESS_RESPONSE_TO_SEARCH_FOR_NEW_PRODUCT}, kNoResponse);
    StartWindow(kSuppressWindowMs);
    return Go(TransferStateCode::SearchSuppressReply);
  }
  if (searchIndex_ < jobs_.ProductCount()) {
    ++searchIndex_;
    return;
  }
  TransferTarget = kRfBroadcastAddress;
  transmit_[0] = COMMAND_SEARCH_FOR_NEW_PRODUCT;
  // The search password follows the command byte, and 1 + kPasswordField bytes are sent.
  std::copy(searchPassword_.begin(), searchPassword_.end(), transmit_.begin() + 1);
  Send(std::span(transmit_).first(1 + kPasswordField), kNoResponse);
  StartWindow(kSearchWindowMs);
  Go(TransferStateCode::SearchAnswer);
}

void TransferEngine::SearchSuppressReply() {
  // The state moves on after an ACK or after the window closes. A NAK or silence simply waits out
  // the window.
  if (!(Reply() && Ack()) && !WindowOver()) return;
  ++searchIndex_;
  Go(TransferStateCode::SearchSuppressNext);
}

void TransferEngine::SearchAnswer() {
  // The address must be nonzero, not the broadcast address, and not already listed. A reply that
  // fails these checks ends the search at once as not found. A non-ACK reply instead keeps waiting
  // until the window is over.
  if (Reply() && Ack() && ReplyData().size() >= 4) {
    const std::uint32_t address = GetU32(ReplyData(), 0);
    if (address != 0 && address != kRfBroadcastAddress && !jobs_.ProductListed(address)) {
      foundAddress_ = address;
      TransferTarget = address;
      SetSearchText("Product Found");
      StartPause();
      return Go(TransferStateCode::SearchPause);
    }
  } else if (!WindowOver()) {
    return;
  }
  SetSearchText("No Products Found");
  TransferFlags |= TRANSFER_NO_NEW_PRODUCT;
  TransferFinish();
}

void TransferEngine::SearchPause() {
  if (!Paused(kSearchPauseMs)) return;
  Send({COMMAND_GET_PRODUCT_INFORMATION, 0}, kNoResponse);
  Go(TransferStateCode::SearchPage0);
}

void TransferEngine::SearchPage0() {
  if (!Reply() || !Ack()) return;
  const auto data = ReplyData();
  if (data.size() < kPage0Bytes) return FailWithNak();
  // The record is cleared so that any bytes the pages do not supply stay zero.
  foundRecord_ = {};
  std::copy_n(data.begin(), kPage0Bytes, foundRecord_.begin());
  // The first four bytes of page 0 are overwritten with the address that answered the search.
  PutU32(foundRecord_, 0, foundAddress_);
  TerminateField(foundRecord_, kModelAt, kNameField);
  TerminateField(foundRecord_, kNameAt, kNameField);
  Send({COMMAND_GET_PRODUCT_INFORMATION, 1}, kNoResponse);
  Go(TransferStateCode::SearchPage1);
}

void TransferEngine::SearchPage1() {
  if (!Reply() || !Ack()) return;
  const auto data = ReplyData();
  if (data.size() < kPage1Bytes) return FailWithNak();
  std::copy_n(data.begin(), kPage1Bytes, foundRecord_.begin() + kPictureAt);
  TerminateField(foundRecord_, kPictureAt, kNameField);
  TerminateField(foundRecord_, kPasswordAt, kPasswordField);
  const char* model = FieldText(foundRecord_, kModelAt);
  // The kind is checked only after both pages arrive, so the not-recognised message can name the
  // model.
  if (!RecognisedKind(foundRecord_[kKindAt])) {
    SetSearchText("Product: ", model, " Not Recognized");
    TransferFlags |= TRANSFER_NOT_RECOGNISED;
    return TransferFinish();
  }
  SetSearchText("Product Found: ", model);
  const char* picture = FieldText(foundRecord_, kPictureAt);
  // A picture already held locally is not fetched again, and the product is added at once.
  if (fs_.FsFindFile(picture) >= 0) return Go(TransferStateCode::SearchAddProduct);
  transmit_[0] = COMMAND_FILE_IO_GET_FILE_ID;
  const std::size_t n =
      CopyText(std::span(reinterpret_cast<char*>(transmit_.data() + 1), kNameField), picture);
  Send(std::span(transmit_).first(n + 2), "Timeout waiting for File ID");
  Go(TransferStateCode::SearchPictureId);
}

void TransferEngine::SearchAddProduct() {
  switch (jobs_.AppendProductStep(foundRecord_)) {
    case TransferJobResult::Running:
      break;
    case TransferJobResult::Done:
      TransferProgress = 100;
      TransferFlags |= TRANSFER_STEP_DONE;
      TransferFinish();
      break;
    case TransferJobResult::Failed:
      TransferAbort(kNotEnoughMemory);
      break;
  }
}

void TransferEngine::SearchPictureId() {
  if (!Reply() || !Ack()) return;
  const auto data = ReplyData();
  if (data.size() < 2) return FailWithNak();
  RemoteFileId = static_cast<std::int16_t>(GetU16(data, 0));
  // When the product lacks its own picture, the placeholder name is stored and the product is
  // still added.
  if (RemoteFileId < 0) {
    UsePictureNotRecognised();
    return Go(TransferStateCode::SearchAddProduct);
  }
  if ((TransferFlags & TRANSFER_PROGRAMMING_CHANNEL) != 0) {
    Send({COMMAND_SET_RF_CHANNEL, ProgrammingChannel}, kChannelTimeout);
    return Go(TransferStateCode::SearchChannelChanged);
  }
  // Index -1 because the read creates a new local file. Verify is off.
  StartMover(MoverStep::AskSize, -1, RemoteFileId, false);
  Go(TransferStateCode::SearchReadPicture);
}

void TransferEngine::SearchChannelChanged() {
  if (!Reply()) return ProbeChannel(ProgrammingChannel);
  if (!Ack()) return;
  SetChannel(ProgrammingChannel);
  StartMover(MoverStep::AskSize, -1, RemoteFileId, false);
  Go(TransferStateCode::SearchReadPicture);
}

void TransferEngine::SearchReadPicture() {
  const int result = TransferReadRemoteFile();
  // The mover returns -1 without aborting only when no local room could be made, so that case is
  // aborted here. Every other failure has already aborted inside the mover.
  if (result == kMoverFailed && (TransferFlags & TRANSFER_NO_LOCAL_ROOM) != 0) {
    return TransferAbort("Not Eough Memory");
  }
  if (result != kMoverDone) return;
  SetSearchText("Finished.");
  // The fetched file either passes PictureAcceptable or is deleted, and the record then names the
  // placeholder.
  if (!PictureAcceptable()) UsePictureNotRecognised();
  if ((TransferFlags & TRANSFER_PROGRAMMING_CHANNEL) != 0) {
    Send({COMMAND_SET_RF_CHANNEL, ControllerChannel}, kChannelTimeout);
    return Go(TransferStateCode::SearchChannelBack);
  }
  Go(TransferStateCode::SearchAddProduct);
}

void TransferEngine::SearchChannelBack() {
  if (!Reply()) return ProbeChannel(ControllerChannel);
  if (!Ack()) return;
  SetChannel(ControllerChannel);
  // After the product is back on ControllerChannel, the programming-channel flag is cleared.
  TransferFlags &= static_cast<std::uint16_t>(~TRANSFER_PROGRAMMING_CHANNEL);
  Go(TransferStateCode::SearchAddProduct);
}

// The fetched file is kept only as the picture the product named: anything
// else could stand in for one of the controller's own files.
bool TransferEngine::PictureAcceptable() {
  // A negative createdIndex means the mover recorded no file, and nothing is deleted.
  if (mover_.createdIndex < 0) return false;
  std::array<char, 32> name{};
  std::array<char, 8> version{};
  // Header field 0 must equal the record's picture name, and header field 3 must begin with "1.".
  fs_.FsGetHeaderField(mover_.createdIndex, 0, name);
  fs_.FsGetHeaderField(mover_.createdIndex, 3, version);
  if (std::strcmp(name.data(), FieldText(foundRecord_, kPictureAt)) == 0 &&
      std::strncmp(version.data(), "1.", 2) == 0) {
    return true;
  }
  // A rejected file is deleted, and the index is cleared so that later checks see no file.
  fs_.FsDeleteFile(mover_.createdIndex);
  mover_.createdIndex = -1;
  return false;
}

void TransferEngine::UsePictureNotRecognised() {
  // The whole 32-byte picture field is zeroed before the shorter placeholder is written, so the
  // field stays NUL-terminated.
  std::fill_n(foundRecord_.begin() + kPictureAt, kNameField, 0);
  std::memcpy(foundRecord_.data() + kPictureAt, kNotRecognisedPicture,
              std::strlen(kNotRecognisedPicture));
}

// ---- Local jobs ----------------------------------------------------------

void TransferEngine::RemoveProduct() {
  // The product is removed first, then its user buttons. Any failed step aborts with the memory
  // message.
  switch (jobs_.RemoveProductStep(removeAddress_)) {
    case TransferJobResult::Running:
      break;
    case TransferJobResult::Done:
      Go(TransferStateCode::RemoveButtons);
      break;
    case TransferJobResult::Failed:
      TransferAbort(kNotEnoughMemory);
      break;
  }
}

void TransferEngine::RemoveButtons() {
  FinishJob(jobs_.RemoveUserButtonsStep(removeAddress_));
}

void TransferEngine::StoreButtons() {
  FinishJob(jobs_.StoreUserButtonsStep());
}

void TransferEngine::AppendProduct() {
  FinishJob(jobs_.AppendProductStep(foundRecord_));
}

// This is shared by the button and append jobs. Running leaves the state unchanged so the job's
// next step runs on the next poll.
void TransferEngine::FinishJob(TransferJobResult result) {
  switch (result) {
    case TransferJobResult::Running:
      break;
    case TransferJobResult::Done:
      TransferProgress = 100;
      TransferFlags |= TRANSFER_STEP_DONE;
      TransferFinish();
      break;
    case TransferJobResult::Failed:
      TransferAbort(kNotEnoughMemory);
      break;
  }
}

// ---- Password reset ------------------------------------------------------

void TransferEngine::ResetQuery() {
  // The query is broadcast, and the first ACK that arrives within the window is taken.
  TransferTarget = kRfBroadcastAddress;
  Send({COMMAND_RESET_PASSWORD, 1}, kNoResponse);
  StartWindow(kResetWindowMs);
  Go(TransferStateCode::ResetQueryWindow);
}

void TransferEngine::ResetQueryWindow() {
  if (Reply() && Ack() && ReplyData().size() >= kResetReplyBytes) {
    const auto data = ReplyData();
    ResetAddress = GetU32(data, 0);
    for (std::size_t t = 0; t < ResetTexts.size(); ++t) {
      std::array<char, 32>& text = ResetTexts[t];
      // Each text takes size - 1 bytes from offset 4 + 32 * t, and its last byte is forced to NUL.
      std::copy_n(data.begin() + 4 + 32 * t, text.size() - 1, text.begin());
      text.back() = '\0';
    }
    TransferFlags |= TRANSFER_RESET_ANSWERED;
    return TransferFinish();
  }
  if (!WindowOver()) return;
  TransferFlags |= TRANSFER_RESET_NO_ANSWER;
  TransferFinish();
}

void TransferEngine::ResetSend() {
  // The confirmation value follows the command bytes, low byte first.
  Send({COMMAND_RESET_PASSWORD, 1, static_cast<std::uint8_t>(PasswordResetConfirmation),
        static_cast<std::uint8_t>(PasswordResetConfirmation >> 8)},
       kNoResponse);
  StartWindow(kResetWindowMs);
  Go(TransferStateCode::ResetWindow);
}

void TransferEngine::ResetWindow() {
  // Any ACK within the window counts as the reset being done. If nothing arrives by the end of the
  // window, the no-answer flag is set.
  if (Reply() && Ack()) {
    TransferFlags |= TRANSFER_RESET_DONE;
    return TransferFinish();
  }
  if (!WindowOver()) return;
  TransferFlags |= TRANSFER_RESET_NO_ANSWER;
  TransferFinish();
}

// ---- Control for a software update ---------------------------------------

void TransferEngine::TakeControlAsk() {
  // The buffer is zeroed first, so any bytes not filled by the address and password are sent as
  // zero.
  transmit_ = {};
  transmit_[0] = COMMAND_TAKE_CONTROL_FOR_SOFTWARE_UPDATE;
  // The controller's address occupies bytes 1..4, and the password follows from byte 5.
  PutU32(std::span(transmit_).subspan(1), 0, radio_->Usb.ControllerAddress());
  std::copy(productPassword_.begin(), productPassword_.end(), transmit_.begin() + 5);
  Send(std::span(transmit_).first(5 + kPasswordField), kNoResponse);
  Go(TransferStateCode::TakeControlReply);
}

void TransferEngine::TakeControlReply() {
  if (!Reply()) return;
  const auto data = ReplyData();
  if (!Ack()) {
    // An empty refusal is treated as reason 0, which matches neither busy code.
    const std::uint8_t reason = data.empty() ? 0 : data[0];
    if (reason == kNakBusy) {
      TransferFlags |= TRANSFER_PRODUCT_BUSY;
      return TransferFinish();
    }
    if (reason == kNakStorageBusy) return TransferAbort("Storage Busy");
    // Any other refusal ends by the reply timeout.
    return;
  }
  if (data.size() < 5) return FailWithNak();
  // Byte 4 of the reply becomes UpdateHandle, which the later write, delete and release commands
  // carry.
  UpdateHandle = data[4];
  transmit_[0] = COMMAND_FILE_IO_GET_FILE_ID;
  const std::size_t n = CopyText(
      std::span(reinterpret_cast<char*>(transmit_.data() + 1), kNameField), remoteFileName_.data());
  Send(std::span(transmit_).first(n + 2), kNoResponse);
  Go(TransferStateCode::UpdateFileId);
}

void TransferEngine::UpdateFileId() {
  if (!Reply() || !Ack()) return;
  const auto data = ReplyData();
  if (data.size() < 2) return FailWithNak();
  // The id is kept as signed, as it is in SendFileId. It is stored without any check for a
  // negative value.
  RemoteFileId = static_cast<std::int16_t>(GetU16(data, 0));
  TransferFlags |= TRANSFER_STEP_DONE;
  TransferFinish();
}

void TransferEngine::ReleaseAsk() {
  Send({COMMAND_RELEASE_CONTROL_FOR_SOFTWARE_UPDATE, UpdateHandle}, kNoResponse);
  Go(TransferStateCode::ReleaseReply);
}

void TransferEngine::ReleaseReply() {
  // Any reply, whether an ACK or a NAK, finishes the release as done.
  if (!Reply()) return;
  TransferFlags |= TRANSFER_STEP_DONE;
  TransferFinish();
}

}  // namespace zk
