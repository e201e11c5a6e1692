// The controller's own update: the companion program names its files, the
// engine loads each one, reads it back and lets it replace an older copy.
#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "radio/rf_commands.h"
#include "radio/transfer_engine.h"

namespace zk {

namespace {

constexpr std::uint8_t kStatusBadUserName = 0;
constexpr std::uint8_t kStatusBadPassword = 1;
constexpr std::uint8_t kStatusReady = 2;
constexpr std::uint8_t kUpdateCopying = 2;
constexpr std::uint8_t kUpdateLoaded = 4;
constexpr std::size_t kStatusBytes = 7;
constexpr std::size_t kNameField = 32;

}  // namespace

// The account, the serial and the version, each NUL-terminated, packed one
// after another.
void TransferEngine::UpdateAskFiles() {
  transmit_ = {};
  transmit_[0] = INTERNET_GET_FILES;
  struct Field {
    const char* text;
    std::size_t size;
  };
  const std::array<Field, 4> fields = {{{UpdateUserName.data(), UpdateUserName.size()},
                                        {UpdatePassword.data(), UpdatePassword.size()},
                                        {hardware_.serial.data(), hardware_.serial.size()},
                                        {kSoftwareVersion, 6}}};
  std::size_t at = 1;
  for (const Field& f : fields) {
    at += CopyText(std::span(reinterpret_cast<char*>(transmit_.data() + at), f.size), f.text) + 1;
  }
  Send(std::span(transmit_).first(at), nullptr);
  Go(TransferStateCode::UpdateFilesReply);
}

void TransferEngine::UpdateFilesReply() {
  if (!Reply() || !Ack()) return;
  Go(TransferStateCode::UpdateAskStatus);
}

void TransferEngine::UpdateAskStatus() {
  Send({INTERNET_GET_STATUS}, nullptr);
  Go(TransferStateCode::UpdateStatus);
}

// A NAK: the companion is still preparing, ask again. Any status but the
// three known ones keeps the wait (and its resends) going.
void TransferEngine::UpdateStatus() {
  if (!Reply()) return;
  if (!Ack()) return Go(TransferStateCode::UpdateAskStatus);
  const auto data = ReplyData();
  if (data.empty()) return;
  if (data[0] == kStatusBadUserName) return TransferAbort("Bad User Name");
  if (data[0] == kStatusBadPassword) return TransferAbort("Bad Password");
  if (data[0] != kStatusReady || data.size() < kStatusBytes) return;
  updateFiles_ = GetU16(data, 1);
  updateTotalBytes_ = GetU32(data, 3);
  if (updateFiles_ == 0) return TransferAbort("No Files to Load");
  Go(TransferStateCode::UpdateAskCount);
}

void TransferEngine::UpdateAskCount() {
  Send({COMMAND_FILE_IO_GET_NUMBER_OF_FILES}, nullptr);
  Go(TransferStateCode::UpdateCount);
}

void TransferEngine::UpdateCount() {
  if (!Reply() || !Ack()) return;
  const auto data = ReplyData();
  if (data.size() < 2 || GetU16(data, 0) <= updateLoaded_) {
    return Go(TransferStateCode::UpdateAskCount);
  }
  SoftwareUpdateStatus = kUpdateCopying;
  StartMover(MoverStep::AskSize, -1, static_cast<std::int16_t>(updateLoaded_), false);
  Go(TransferStateCode::UpdateRead);
}

void TransferEngine::UpdateRead() {
  const int result = TransferReadRemoteFile();
  if (result == kMoverFailed && (TransferFlags & TRANSFER_NO_LOCAL_ROOM) != 0) {
    return TransferAbort("Not Enough Memory");
  }
  if (result != kMoverDone) return;
  updateFileIndex_ = mover_.createdIndex;
  // An empty file makes nothing to read back.
  if (mover_.size == 0) return UpdateFileLoaded();
  StartMover(MoverStep::AskSize, updateFileIndex_, static_cast<std::int16_t>(updateLoaded_), true);
  Go(TransferStateCode::UpdateVerify);
}

void TransferEngine::UpdateVerify() {
  const int result = TransferReadRemoteFile();
  if (result == kMoverMismatch) {
    fs_.FsDeleteFile(updateFileIndex_);
    fs_.FsServiceUntilIdle();
    return TransferAbort("File Verify Failed");
  }
  if (result != kMoverDone) return;
  UpdateFileLoaded();
}

// The new file replaces the first (older) one of the same name, once it
// loads.
void TransferEngine::UpdateFileLoaded() {
  updateLoadedBytes_ += mover_.size;
  ++updateLoaded_;
  UpdateProgress = updateTotalBytes_ == 0
                       ? 100
                       : static_cast<int>(std::min<std::uint64_t>(
                             100, std::uint64_t{updateLoadedBytes_} * 100 / updateTotalBytes_));
  if (mover_.size == 0) return Go(TransferStateCode::UpdateReplaceOlder);
  std::array<char, kNameField> name{};
  if (updateFileIndex_ < 0 || fs_.FsGetHeaderField(updateFileIndex_, 0, name) == 0) {
    return TransferAbort("File Not Found");
  }
  const int older = fs_.FsFindFile(name.data());
  if (older < 0) return TransferAbort("File Not Found");
  // A page layout or help file that does not load would leave the pages
  // without buttons and no way back to a new update: the old copy stays.
  if (!jobs_.UpdateFileLoads(updateFileIndex_)) {
    fs_.FsDeleteFile(updateFileIndex_);
    fs_.FsServiceUntilIdle();
    return TransferAbort("File Verify Failed");
  }
  if (older != updateFileIndex_) fs_.FsDeleteFile(older);
  Go(TransferStateCode::UpdateReplaceOlder);
}

// The poll runs no state while the file system still works on the delete.
void TransferEngine::UpdateReplaceOlder() {
  if (updateLoaded_ < updateFiles_) return Go(TransferStateCode::UpdateAskCount);
  SoftwareUpdateStatus = kUpdateLoaded;
  TransferProgress = 100;
  TransferFlags |= TRANSFER_STEP_DONE;
  TransferFinish();
}

}  // namespace zk
