#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "storage/storage_image.h"

namespace zk {

// Return codes of the file-system operations.
enum FsResult : int {
  kFsOk = 0,
  kFsNoSpace = 1,
  kFsTooMuchData = 2,
  kFsBusy = 6,
  kFsChunkTooLong = 7,
  kFsNotWriting = 8,
  kFsNoSuchFile = 9,
};

// Service states; the numbers are the controller's own.
enum class FsState : std::uint8_t {
  Start = 0,
  Idle = 3,
  CreateSetup = 4,
  CreateCopy = 5,
  CreateReady = 6,
  Writing = 7,
  SectorErased = 8,
  Flush = 9,
  FlushMore = 10,
  CreateTarget = 11,
  CreateCommit = 12,
  CreateDone = 13,
  DeleteSetup = 14,
  DeleteCopy = 15,
  DeleteToggle = 16,
  CommitTarget = 17,
  CommitWrite = 18,
  CommitDone = 19,
  MoveCheck = 20,
  MoveSector = 21,
};

// Named files in contiguous sectors of the storage image, a two-copy
// superblock and two file-table copies. Long work runs in small steps of
// FsService, which the main loop calls once per pass.
class FileSystem {
 public:
  static constexpr int kMaxFiles = 512;
  static constexpr std::uint16_t kDataSectors = 4092;
  static constexpr std::uint32_t kFirstDataSector = 4;
  static constexpr std::uint32_t kManagedSectors = 4096;
  static constexpr int kMaxChunk = 256;
  static constexpr int kHeaderWindow = 256;
  // Longest text of each header field: name, text, type, version, text.
  static constexpr std::array<int, 5> kFieldLimits = {31, 127, 31, 6, 31};

  explicit FileSystem(StorageImage& image);

  void FsMount();
  // Whether the last FsMount found a usable superblock; without one it
  // started empty.
  bool FsMountFoundTable() const { return mountFoundTable_; }
  void FsFormat();
  // 1 after a step that wants another call, 0 when idle or waiting for data.
  int FsService();
  // Runs FsService until it returns 0.
  void FsServiceUntilIdle();
  void FsRemount();

  // Index of the first file with this header name, or -1 (also while busy).
  int FsFindFile(const char* name) const;
  // 1 with the 8-byte entry, 0 for an index outside the table.
  int FsReadEntry(int index, std::span<std::uint8_t, 8> out) const;
  // 0 for an index outside the table.
  std::uint32_t FsFileStartSector(int index) const;
  // Whole length of the file in bytes, header included; 0 outside the table.
  std::uint32_t FsFileLength(int index) const;
  // Offset of the data behind the header (256 when no 0x03 in the first 256
  // bytes); 0 for an index outside the table.
  int FsHeaderLength(int index) const;
  // Copies field 0..4 of the header, bounded by the field's limit and by
  // `out`, always NUL-terminated; returns its length + 1, or 0 when the file
  // has no header.
  int FsGetHeaderField(int index, int field, std::span<char> out) const;
  // Reads from `offset` bytes into the file (0 is the header's 0x02). Bytes
  // beyond the file's length read as 0xFF. Returns buffer.size().
  int FsReadFile(int index, std::uint32_t offset, std::span<std::uint8_t> buffer) const;
  // Image offset of the file's first byte (its sector x 4096).
  std::uint32_t FsFileOffset(int index) const { return FsFileStartSector(index) * 4096; }

  // Writes a header with empty fields 1 and 4; its length, or -1 when the
  // fields do not fit in 256 bytes (or in `out`).
  static int FsBuildHeader(std::span<std::uint8_t> out, const char* name, const char* type,
                           const char* version);

  int FsCreateFile(std::uint32_t size);
  int FsWriteFile(std::span<const std::uint8_t> data);
  int FsDeleteFile(int index);

  std::uint16_t FsFileCount() const;
  std::uint16_t FsFreeSectors() const;
  std::uint16_t FsMoveRemaining() const;
  std::uint8_t FsActiveTable() const;
  FsState State() const { return state_; }
  // From FsCreateFile or FsDeleteFile until the change is committed, a file
  // still waiting for its data included, and while a compaction moves files.
  bool FsChangePending() const {
    return !(state_ == FsState::Idle || state_ == FsState::Start) || createPending_ ||
           deletePending_;
  }

  StorageImage& Image() { return image_; }
  const StorageImage& Image() const { return image_; }

 private:
  // The RAM copy of the superblock.
  struct Superblock {
    std::uint8_t activeTable = 0;
    std::uint16_t freeSectors = kDataSectors;
    std::uint16_t fileCount = 0;
    std::uint8_t movePending = 0;
    std::uint16_t moveCursor = 0;
    std::uint16_t moveRemaining = 0;
    std::uint16_t moveShift = 0;
  };
  struct WriteBuffer {
    std::array<std::uint8_t, kMaxChunk> bytes{};
    int count = 0;
    bool full = false;
    std::uint32_t target = 0;
  };

  // A request is pending between FsCreateFile/FsDeleteFile and the service
  // step that takes it up; until then the table may not be read or changed.
  bool Idle() const { return state_ == FsState::Idle && !createPending_ && !deletePending_; }
  bool ValidEntry(int index) const { return index >= 0 && index < sb_.fileCount; }
  std::uint32_t TableBase(std::uint8_t table) const;
  void ReadTableEntry(std::uint8_t table, int index, std::uint32_t& first,
                      std::uint32_t& length) const;
  // Whether the superblock copy in `sector` is valid and consistent with its
  // table; fills `out` (free count taken from the table) when it is.
  bool Acceptable(std::uint32_t sector, Superblock* out) const;
  void SetEmpty();
  void ResetBuffers(std::uint32_t target);
  void Flush();
  void CopyCreateEntry();
  void CopyDeleteEntry();
  void ChooseSuperblockTarget();
  void CommitSuperblock();
  void MoveSector();

  StorageImage& image_;
  FsState state_ = FsState::Start;
  Superblock sb_;
  bool mountFoundTable_ = false;

  bool createPending_ = false;
  bool deletePending_ = false;
  bool sectorErased_ = false;
  bool flushRequested_ = false;
  bool anotherFlush_ = false;
  bool fileComplete_ = false;

  std::uint32_t createSize_ = 0;
  std::uint32_t createFirstSector_ = 0;
  int deleteIndex_ = 0;
  // Table copy progress: next source entry, entries in the source, next
  // destination entry and, when deleting, where the next moved file starts.
  int copySource_ = 0;
  int copySourceCount_ = 0;
  int copyDest_ = 0;
  std::uint32_t copyNextSector_ = 0;

  std::array<WriteBuffer, 2> buffers_;
  int current_ = 0;
  std::uint32_t nextBlock_ = 0;
  std::int64_t bytesToAccept_ = 0;
  std::int64_t bytesToProgram_ = 0;
  // Sector last erased for writing; -1 before the first.
  std::int64_t lastErased_ = -1;
  // 0 = copy A (sector 0), 1 = copy B (sector 1).
  std::uint8_t superblockTarget_ = 0;
};

}  // namespace zk
