// The three file movers of the transfer engine: write a controller file to
// a product, read a product's file into a new controller file, and read a
// product's file back against the controller's copy.
#include <algorithm>

#include "core/bytes.h"
#include "radio/rf_commands.h"
#include "radio/transfer_engine.h"

namespace zk {

namespace {

constexpr const char* kBusyTooLong = "ERROR - Rmt. dev. busy too long";
// However often a busy product answers, it is given this long in all.
constexpr std::uint32_t kLongestBusyMs = 30'000;
// A chunk longer than this cannot be a chunk that was asked for.
constexpr std::size_t kLongestChunk = 133;

}  // namespace

void TransferEngine::StartMover(MoverStep first, int localIndex, std::int16_t remoteId,
                                bool verify) {
  mover_ = Mover{};
  mover_.step = first;
  mover_.localIndex = localIndex;
  mover_.remoteId = remoteId;
  mover_.verify = verify;
}

int TransferEngine::MoverFail(const char* text) {
  TransferAbort(text);
  return kMoverFailed;
}

int TransferEngine::MoverProgress() const {
  if (mover_.size == 0) return 0;
  return std::min<int>(99, static_cast<int>(std::uint64_t{mover_.offset} * 100 / mover_.size));
}

void TransferEngine::SendBusyPoll(bool first) {
  if (first) {
    timers_[kTransferTimer10].SetPeriod(kLongestBusyMs);
    timers_[kTransferTimer10].Restart();
  }
  Send({COMMAND_FILE_IO_CHECK_IF_BUSY}, kBusyTooLong);
  timers_[kTransferTimer900].Restart();
}

void TransferEngine::SendWriteChunk() {
  mover_.n =
      static_cast<std::uint8_t>(std::min<std::uint32_t>(kRadioChunk, mover_.size - mover_.offset));
  transmit_[0] = COMMAND_FILE_IO_WRITE_FILE_PARTIAL;
  transmit_[1] = UpdateHandle;
  transmit_[2] = mover_.n;
  fs_.FsReadFile(mover_.localIndex, mover_.offset, std::span(transmit_).subspan(3, mover_.n));
  // One byte more than the data; its value means nothing to the product.
  transmit_[3 + mover_.n] = 0;
  Send(std::span(transmit_).first(4u + mover_.n), "Timeout waiting for Response 2");
}

// 100 when the file is on the product, -1 when the operation failed.
int TransferEngine::TransferWriteRemoteFile() {
  switch (mover_.step) {
    case MoverStep::Start: {
      mover_.size = fs_.FsFileLength(mover_.localIndex);
      if (mover_.size == 0) return kMoverDone;
      std::array<std::uint8_t, 4> size{};
      PutU32(size, 0, mover_.size);
      Send({COMMAND_FILE_IO_WRITE_FILE_START, UpdateHandle, size[0], size[1], size[2], size[3]},
           "Timeout waiting for Response 1");
      mover_.step = MoverStep::StartReply;
      break;
    }
    case MoverStep::StartReply:
      if (!Reply()) break;
      if (!Ack()) {
        FailWithNak();
        return kMoverFailed;
      }
      SendBusyPoll(true);
      mover_.step = MoverStep::BusyPoll;
      break;
    case MoverStep::BusyPoll:
    case MoverStep::FinalBusyPoll:
      if (Reply()) {
        if (!Ack()) {
          if (timers_[kTransferTimer10].Expired()) return MoverFail(kBusyTooLong);
          SendBusyPoll(false);
        } else if (mover_.step == MoverStep::FinalBusyPoll) {
          return kMoverDone;
        } else {
          SendWriteChunk();
          mover_.step = MoverStep::ChunkReply;
        }
      } else if (timers_[kTransferTimer900].Expired()) {
        return MoverFail(kBusyTooLong);
      }
      break;
    case MoverStep::ChunkReply:
      if (!Reply()) break;
      if (!Ack()) return MoverFail("Write File Error");
      mover_.offset += mover_.n;
      TransferProgress = MoverProgress();
      if (mover_.offset < mover_.size) {
        SendWriteChunk();
      } else {
        SendBusyPoll(true);
        mover_.step = MoverStep::FinalBusyPoll;
      }
      break;
    default:
      return MoverFail("Write File Error");
  }
  return MoverProgress();
}

void TransferEngine::SendReadRequest() {
  mover_.n = static_cast<std::uint8_t>(
      std::min<std::uint32_t>(static_cast<std::uint32_t>(chunk_), mover_.size - mover_.offset));
  const auto id = static_cast<std::uint16_t>(mover_.remoteId);
  std::array<std::uint8_t, 4> offset{};
  PutU32(offset, 0, mover_.offset);
  Send(
      {COMMAND_FILE_IO_READ_FILE, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
       offset[0], offset[1], offset[2], offset[3], mover_.n, 0},
      "Timeout waiting for File Data");
}

// One chunk of data: exactly the bytes asked for, written on or compared.
int TransferEngine::CheckData() {
  const auto data = ReplyData();
  if (data.size() > kLongestChunk) return MoverFail("ERROR - Buffer over run");
  if (data.size() != mover_.n)
    return MoverFail(RfFileTransferErrorText(COMMAND_ACKNOWLEDGE_OK, data));
  if (mover_.verify) {
    std::array<std::uint8_t, kCompanionChunk> local{};
    fs_.FsReadFile(mover_.localIndex, mover_.offset, std::span(local).first(mover_.n));
    if (!std::equal(data.begin(), data.end(), local.begin())) return kMoverMismatch;
  } else if (fs_.FsWriteFile(data) != kFsOk) {
    return MoverFail("Write File Error");
  }
  return 0;
}

// Reads (or with verify, reads back) the product's file mover_.remoteId:
// 100 done, -1 failed (bit 0x0080 when there is no room for it here),
// kMoverMismatch when the read-back differs from the local file.
int TransferEngine::TransferReadRemoteFile() {
  switch (mover_.step) {
    case MoverStep::AskSize: {
      const auto id = static_cast<std::uint16_t>(mover_.remoteId);
      Send({COMMAND_FILE_IO_GET_FILE_SIZE, static_cast<std::uint8_t>(id),
            static_cast<std::uint8_t>(id >> 8)},
           "Timeout waiting for file size");
      mover_.step = MoverStep::SizeReply;
      break;
    }
    case MoverStep::SizeReply: {
      // A NAK is not answered: the state waits for its timeout.
      if (!Reply() || !Ack()) break;
      const auto data = ReplyData();
      if (data.size() < 4) return MoverFail(RfFileTransferErrorText(COMMAND_ACKNOWLEDGE_OK, data));
      mover_.size = GetU32(data, 0);
      // A product holding a different length than was sent does not hold it.
      if (mover_.verify && mover_.size != fs_.FsFileLength(mover_.localIndex)) {
        return kMoverMismatch;
      }
      if (mover_.size == 0) return kMoverDone;
      if (mover_.verify) {
        SendReadRequest();
        mover_.step = MoverStep::DataReply;
      } else {
        mover_.step = MoverStep::CreateFile;
      }
      break;
    }
    case MoverStep::CreateFile: {
      const int created = fs_.FsCreateFile(mover_.size);
      if (created == kFsBusy) break;
      if (created != kFsOk) {
        TransferFlags |= TRANSFER_NO_LOCAL_ROOM;
        return kMoverFailed;
      }
      SendReadRequest();
      mover_.step = MoverStep::DataReply;
      break;
    }
    case MoverStep::DataReply: {
      if (!Reply() || !Ack()) break;
      if (const int checked = CheckData(); checked != 0) return checked;
      mover_.offset += mover_.n;
      TransferProgress = MoverProgress();
      if (mover_.offset < mover_.size) {
        SendReadRequest();
      } else {
        waiting_ = false;
        mover_.step = MoverStep::Done;
      }
      break;
    }
    case MoverStep::Done:
      // The poll runs no step while the file system still writes.
      if (!mover_.verify) mover_.createdIndex = fs_.FsFileCount() - 1;
      return kMoverDone;
    default:
      return MoverFail("Timeout waiting for File Data");
  }
  return MoverProgress();
}

}  // namespace zk
