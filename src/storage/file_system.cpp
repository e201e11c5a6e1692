/*
 * Keeps files in a flash-style storage image: sectors 0 and 1 hold two superblock copies, sectors
 * 2 and 3 two file tables, and files sit back to back from sector 4. A change is written into the
 * inactive table, then the active-table flag is toggled and a new superblock copy committed, so
 * the old copy stays valid until the new one is programmed. FsCreateFile and FsDeleteFile only
 * check and record a request; FsService advances a state machine one step per call, FsWriteFile
 * feeds the data of a created file while the state is Writing, and a delete shifts the later files
 * down sector by sector. The move's progress is committed into the superblock after every sector,
 * so FsMount resumes an unfinished move.
 */
#include "storage/file_system.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace zk {

namespace {

constexpr std::uint32_t kSectorSize = StorageImage::kSectorSize;
constexpr std::uint32_t kTableSector = 2;
constexpr std::size_t kSuperblockSize = 16;
// Each table entry is the first sector (u32) and the length in bytes (u32).
constexpr std::size_t kEntrySize = 8;
// With 4096-byte sectors and 256-byte chunks this is 16.
constexpr int kBlocksPerSector = kSectorSize / FileSystem::kMaxChunk;

// Whole sectors a length occupies: 0 gives 0, 1 and 4096 give 1, 4097 gives 2.
std::uint64_t SectorsFor(std::uint64_t length) {
  return (length + kSectorSize - 1) / kSectorSize;
}

}  // namespace

FileSystem::FileSystem(StorageImage& image) : image_(image) {}

std::uint32_t FileSystem::TableBase(std::uint8_t table) const {
  // Table 0 is sector 2, table 1 is sector 3.
  return (kTableSector + table) * kSectorSize;
}

void FileSystem::ReadTableEntry(std::uint8_t table, int index, std::uint32_t& first,
                                std::uint32_t& length) const {
  std::array<std::uint8_t, kEntrySize> entry;
  image_.Read(TableBase(table) + static_cast<std::uint32_t>(index) * kEntrySize, entry);
  first = GetU32(entry, 0);
  length = GetU32(entry, 4);
}

// A copy is used only when it is marked valid and everything it says stays
// inside the managed area: a damaged or foreign storage file must not steer
// reads, erases or moves anywhere else.
bool FileSystem::Acceptable(std::uint32_t sector, Superblock* out) const {
  std::array<std::uint8_t, kSuperblockSize> raw;
  image_.Read(sector * kSectorSize, raw);
  // A live copy starts 0xFF, 0x00: an erased sector reads 0xFF in the second byte, and a
  // superseded copy has its first byte cleared to 0x00 by CommitSuperblock.
  if (raw[0] != 0xFF || raw[1] != 0x00) return false;
  Superblock sb;
  sb.activeTable = raw[2];
  sb.fileCount = GetU16(raw, 6);
  sb.movePending = raw[8];
  sb.moveCursor = GetU16(raw, 10);
  sb.moveRemaining = GetU16(raw, 12);
  sb.moveShift = GetU16(raw, 14);
  // More than 512 entries would run past the one table sector read below.
  if (sb.activeTable > 1 || sb.fileCount > kMaxFiles) return false;
  if (sb.movePending != 0 &&
      (sb.moveCursor < kFirstDataSector || sb.moveShift < 1 ||
       std::uint32_t{sb.moveCursor} + sb.moveShift + sb.moveRemaining > kManagedSectors)) {
    return false;
  }
  std::array<std::uint8_t, kSectorSize> table;
  // Only the first fileCount entries are read; 512 x 8 bytes exactly fills the sector-sized
  // buffer.
  const auto entries = std::span(table).first(sb.fileCount * kEntrySize);
  image_.Read(TableBase(sb.activeTable), entries);
  std::uint64_t next = kFirstDataSector;
  for (std::size_t at = 0; at < entries.size(); at += kEntrySize) {
    // The files must be packed: file 0 starts at sector 4 and each next one right after the
    // previous; e.g. a 5000-byte file at 4 takes 2 sectors, so the next must start at 6.
    if (GetU32(entries, at) != next) return false;
    next += SectorsFor(GetU32(entries, at + 4));
    if (next > kManagedSectors) return false;
  }
  // The free count follows from the table, whatever the copy says.
  sb.freeSectors = static_cast<std::uint16_t>(kManagedSectors - next);
  if (out != nullptr) *out = sb;
  return true;
}

void FileSystem::SetEmpty() {
  sb_ = Superblock{};
}

void FileSystem::ResetBuffers(std::uint32_t target) {
  for (WriteBuffer& b : buffers_) {
    // Bytes past the written end keep 0xFF, so a short last block programs its tail as erased
    // flash; only buffer 0 gets a target here, and buffer 1 gets its own when buffer 0 fills.
    b.bytes.fill(0xFF);
    b.count = 0;
    b.full = false;
  }
  buffers_[0].target = target;
  current_ = 0;
}

void FileSystem::FsMount() {
  image_.LoadStorageImage();
  ResetBuffers(0);
  createPending_ = deletePending_ = false;
  sectorErased_ = flushRequested_ = anotherFlush_ = fileComplete_ = false;
  lastErased_ = -1;
  // Copy 0 wins when both are live; Acceptable fills sb_ only on success, so a rejected copy 0
  // leaves nothing behind for copy 1.
  mountFoundTable_ = Acceptable(0, &sb_) || Acceptable(1, &sb_);
  if (!mountFoundTable_) {
    // Nothing usable: start empty on clean metadata sectors, so the first
    // commit programs erased flash.
    for (std::uint32_t s = 0; s < kFirstDataSector; ++s) image_.EraseSector(s);
    SetEmpty();
  }
  // Also without a usable copy: a remount after an abandoned write must not
  // stay in Writing.
  state_ = FsState::Start;
}

void FileSystem::FsFormat() {
  // Only the metadata is erased; data sectors are erased later, as each is first written.
  for (std::uint32_t s = 0; s < kFirstDataSector; ++s) image_.EraseSector(s);
  SetEmpty();
}

void FileSystem::FsServiceUntilIdle() {
  // FsService also returns 0 in Writing while waiting for data, so this stops there too, not only
  // in Idle.
  while (FsService() != 0) {
  }
}

void FileSystem::FsRemount() {
  // Lets pending work finish on the old state, then reloads and runs Start onward, which resumes
  // an unfinished move.
  FsServiceUntilIdle();
  FsMount();
  FsServiceUntilIdle();
}

int FileSystem::FsService() {
  switch (state_) {
    case FsState::Start:
      state_ = sb_.movePending != 0 ? FsState::MoveCheck : FsState::Idle;
      return 1;
    case FsState::Idle:
      if (createPending_) {
        createPending_ = false;
        // The inactive table is erased before the entries are copied into it.
        image_.EraseSector(kTableSector + (1 - sb_.activeTable));
        state_ = FsState::CreateSetup;
        return 1;
      }
      if (deletePending_) {
        deletePending_ = false;
        image_.EraseSector(kTableSector + (1 - sb_.activeTable));
        state_ = FsState::DeleteSetup;
        return 1;
      }
      return 0;
    case FsState::CreateSetup:
      copySource_ = 0;
      copySourceCount_ = sb_.fileCount;
      copyDest_ = 0;
      state_ = FsState::CreateCopy;
      return 1;
    case FsState::CreateCopy:
      CopyCreateEntry();
      return 1;
    // From here FsWriteFile accepts the file's data.
    case FsState::CreateReady:
      state_ = FsState::Writing;
      return 0;
    case FsState::Writing:
      if (sectorErased_) {
        sectorErased_ = false;
        state_ = FsState::SectorErased;
        return 1;
      }
      if (flushRequested_) {
        flushRequested_ = false;
        state_ = FsState::Flush;
        return 1;
      }
      return 0;
    case FsState::SectorErased:
      if (flushRequested_) {
        flushRequested_ = false;
        state_ = FsState::Flush;
        return 1;
      }
      state_ = FsState::Writing;
      return 0;
    case FsState::Flush:
      Flush();
      state_ = FsState::FlushMore;
      return 1;
    // After a flush, anotherFlush_ programs a second pending block; once all bytes are programmed
    // the new table becomes active and the superblock is committed.
    case FsState::FlushMore:
      if (anotherFlush_) {
        anotherFlush_ = false;
        Flush();
        return 1;
      }
      if (fileComplete_) {
        fileComplete_ = false;
        // Only the RAM copy changes here; flash follows at CreateCommit.
        sb_.activeTable ^= 1;
        state_ = FsState::CreateTarget;
        return 1;
      }
      state_ = FsState::Writing;
      return 0;
    case FsState::CreateTarget:
      ChooseSuperblockTarget();
      state_ = FsState::CreateCommit;
      return 1;
    case FsState::CreateCommit:
      CommitSuperblock();
      state_ = FsState::CreateDone;
      return 1;
    case FsState::CreateDone:
      state_ = FsState::Idle;
      return 0;
    case FsState::DeleteSetup:
      copySource_ = 0;
      // FsDeleteFile has already lowered fileCount, so the old table holds one entry more.
      copySourceCount_ = sb_.fileCount + 1;
      copyDest_ = 0;
      // moveCursor is the deleted file's first sector, where the first moved file will start.
      copyNextSector_ = sb_.moveCursor;
      state_ = FsState::DeleteCopy;
      return 1;
    case FsState::DeleteCopy:
      CopyDeleteEntry();
      return 1;
    case FsState::DeleteToggle:
      sb_.activeTable ^= 1;
      state_ = FsState::CommitTarget;
      return 1;
    case FsState::CommitTarget:
      ChooseSuperblockTarget();
      state_ = FsState::CommitWrite;
      return 1;
    case FsState::CommitWrite:
      CommitSuperblock();
      state_ = FsState::CommitDone;
      return 1;
    // Each moved sector is followed by a commit (MoveSector, CommitTarget, CommitWrite,
    // CommitDone, MoveCheck), so the cursor and remaining count on flash track the move; shifting
    // 4 sectors takes 4 such rounds.
    case FsState::CommitDone:
      state_ = FsState::MoveCheck;
      return 1;
    case FsState::MoveCheck:
      if (sb_.moveShift != 0 && sb_.moveRemaining != 0) {
        // The destination is erased before MoveSector copies into it.
        image_.EraseSector(sb_.moveCursor);
        state_ = FsState::MoveSector;
        return 1;
      }
      state_ = FsState::Idle;
      return 0;
    case FsState::MoveSector:
      MoveSector();
      state_ = FsState::CommitTarget;
      return 1;
  }
  return 0;
}

// One entry per service call: the old entries first, then the new file's entry, which also raises
// fileCount and ends the copy.
void FileSystem::CopyCreateEntry() {
  std::array<std::uint8_t, kEntrySize> entry;
  if (copySource_ < copySourceCount_) {
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    ReadTableEntry(sb_.activeTable, copySource_++, first, length);
    PutU32(entry, 0, first);
    PutU32(entry, 4, length);
  } else {
    PutU32(entry, 0, createFirstSector_);
    PutU32(entry, 4, createSize_);
    ++sb_.fileCount;
    state_ = FsState::CreateReady;
  }
  image_.Program(
      TableBase(1 - sb_.activeTable) + static_cast<std::uint32_t>(copyDest_++) * kEntrySize, entry);
}

// Skips the deleted index before and after copying, so each call programs at most one entry. With
// 3 files and index 1: the first call copies 0 and jumps to 2, the second copies 2 and ends.
// Deleting the only file programs nothing and goes straight to DeleteToggle.
void FileSystem::CopyDeleteEntry() {
  if (copySource_ == deleteIndex_) ++copySource_;
  if (copySource_ < copySourceCount_) {
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    ReadTableEntry(sb_.activeTable, copySource_, first, length);
    // Files behind the deleted one move down so the table stays packed.
    if (copySource_ > deleteIndex_) {
      // The new table already shows the file at its position after compaction; the sectors are
      // moved later, as recorded in the superblock.
      first = copyNextSector_;
      copyNextSector_ += static_cast<std::uint32_t>(SectorsFor(length));
    }
    std::array<std::uint8_t, kEntrySize> entry;
    PutU32(entry, 0, first);
    PutU32(entry, 4, length);
    image_.Program(
        TableBase(1 - sb_.activeTable) + static_cast<std::uint32_t>(copyDest_++) * kEntrySize,
        entry);
    ++copySource_;
  }
  if (copySource_ == deleteIndex_) ++copySource_;
  if (copySource_ >= copySourceCount_) state_ = FsState::DeleteToggle;
}

// The new copy goes into the sector opposite the live one, erased first; when neither copy is
// live, nothing is erased and the previous target stays.
void FileSystem::ChooseSuperblockTarget() {
  if (Acceptable(0, nullptr)) {
    image_.EraseSector(1);
    superblockTarget_ = 1;
  } else if (Acceptable(1, nullptr)) {
    image_.EraseSector(0);
    superblockTarget_ = 0;
  }
}

void FileSystem::CommitSuperblock() {
  std::array<std::uint8_t, kSuperblockSize> raw{};
  raw[0] = 0xFF;
  raw[1] = 0x00;
  raw[2] = sb_.activeTable;
  PutU16(raw, 4, sb_.freeSectors);
  PutU16(raw, 6, sb_.fileCount);
  raw[8] = sb_.movePending;
  PutU16(raw, 10, sb_.moveCursor);
  PutU16(raw, 12, sb_.moveRemaining);
  PutU16(raw, 14, sb_.moveShift);
  image_.Program(superblockTarget_ * kSectorSize, raw);
  // Clearing the first byte of the other copy supersedes it; until then both copies are live and
  // FsMount takes copy 0.
  image_.ProgramByte((1u - superblockTarget_) * kSectorSize, 0x00);
}

// Copies sector cursor + shift down to sector cursor in 256-byte blocks; e.g. cursor 6, shift 2
// moves sector 8 to 6.
void FileSystem::MoveSector() {
  const std::uint32_t to = std::uint32_t{sb_.moveCursor} * kSectorSize;
  const std::uint32_t from = (std::uint32_t{sb_.moveCursor} + sb_.moveShift) * kSectorSize;
  std::array<std::uint8_t, kMaxChunk> block;
  for (int i = 0; i < kBlocksPerSector; ++i) {
    const auto at = static_cast<std::uint32_t>(i * kMaxChunk);
    image_.Read(from + at, block);
    image_.Program(to + at, block);
  }
  ++sb_.moveCursor;
  // Clearing movePending reaches flash with the commit that follows.
  if (--sb_.moveRemaining == 0) sb_.movePending = 0;
}

void FileSystem::Flush() {
  // A full buffer goes first, buffer 0 before 1; with neither full, the current one holds the
  // file's short last block.
  WriteBuffer& b = buffers_[0].full   ? buffers_[0]
                   : buffers_[1].full ? buffers_[1]
                                      : buffers_[current_];
  // The second of two pending blocks can be the first block of a sector no
  // chunk has erased yet (chunks not aligned to 256 bytes); flash left over
  // from a deleted or abandoned file must not be programmed over.
  const std::uint32_t sector = b.target / kSectorSize;
  if (sector != lastErased_) {
    image_.EraseSector(sector);
    lastErased_ = sector;
  }
  image_.Program(b.target, b.bytes);
  b.full = false;
  nextBlock_ += kMaxChunk;
  // A whole block is counted even for a short one, so the count can go below 0. For 300 bytes: 300
  // - 256 = 44 left sets anotherFlush_, then 44 - 256 sets fileComplete_.
  bytesToProgram_ -= kMaxChunk;
  if (bytesToAccept_ == 0) {
    if (bytesToProgram_ > 0) {
      anotherFlush_ = true;
    } else {
      fileComplete_ = true;
    }
  }
}

int FileSystem::FsCreateFile(std::uint32_t size) {
  if (!Idle()) return kFsBusy;
  // A table sector holds 512 entries; a 513th would be programmed over the
  // next sector.
  if (sb_.fileCount >= kMaxFiles) return kFsNoSpace;
  // Space is counted in whole sectors: 5000 bytes need 2 free sectors.
  if (std::uint64_t{sb_.freeSectors} * kSectorSize < size) return kFsNoSpace;
  sb_.freeSectors = static_cast<std::uint16_t>(sb_.freeSectors - SectorsFor(size));
  // The new file starts right after the last file's last sector.
  createFirstSector_ = kFirstDataSector;
  if (sb_.fileCount > 0) {
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    ReadTableEntry(sb_.activeTable, sb_.fileCount - 1, first, length);
    createFirstSector_ = static_cast<std::uint32_t>(first + SectorsFor(length));
  }
  createSize_ = size;
  nextBlock_ = createFirstSector_ * kSectorSize;
  ResetBuffers(nextBlock_);
  bytesToAccept_ = bytesToProgram_ = size;
  sectorErased_ = flushRequested_ = anotherFlush_ = fileComplete_ = false;
  lastErased_ = -1;
  // A zero-size file still needs one empty FsWriteFile call, since only FsWriteFile requests the
  // flush that completes it.
  createPending_ = true;
  return kFsOk;
}

int FileSystem::FsWriteFile(std::span<const std::uint8_t> data) {
  if (data.size() > static_cast<std::size_t>(kMaxChunk)) return kFsChunkTooLong;
  if (state_ != FsState::Writing) return kFsNotWriting;
  // Refused before anything is buffered, so rejected bytes never reach flash.
  if (static_cast<std::int64_t>(data.size()) > bytesToAccept_) return kFsTooMuchData;
  for (const std::uint8_t byte : data) {
    WriteBuffer& b = buffers_[current_];
    // At 256 bytes the buffer is marked full and the other one is cleared for the next 256 bytes
    // of the file; a full buffer is only marked free again by Flush, so FsService should run its
    // flush between chunks.
    b.bytes[b.count++] = byte;
    if (b.count == kMaxChunk) {
      b.full = true;
      WriteBuffer& other = buffers_[1 - current_];
      other.bytes.fill(0xFF);
      other.count = 0;
      other.full = false;
      other.target = b.target + kMaxChunk;
      current_ = 1 - current_;
    }
  }
  bytesToAccept_ -= static_cast<std::int64_t>(data.size());
  // A flush is wanted when a block is full or the last byte has arrived.
  const bool flushWanted = bytesToAccept_ == 0 || buffers_[0].full || buffers_[1].full;
  const std::int64_t sector = nextBlock_ / kSectorSize;
  // The sector of the next block to program is erased the first time data reaches it, and the
  // service is told through sectorErased_.
  if (sector != lastErased_) {
    image_.EraseSector(static_cast<std::uint32_t>(sector));
    sectorErased_ = true;
    lastErased_ = sector;
  }
  if (flushWanted) flushRequested_ = true;
  return kFsOk;
}

int FileSystem::FsDeleteFile(int index) {
  if (!Idle()) return kFsBusy;
  if (!ValidEntry(index)) return kFsNoSuchFile;
  std::uint32_t first = 0;
  std::uint32_t length = 0;
  ReadTableEntry(sb_.activeTable, index, first, length);
  // d is the sectors the file frees, m the sectors of the files behind it. Files A (4-5), B (6-8),
  // C (9): deleting A gives d 2, m 4, cursor 4, shift 2, moving sectors 6..9 to 4..7.
  const auto d = static_cast<std::uint16_t>(SectorsFor(length));
  std::uint64_t m = 0;
  for (int i = index + 1; i < sb_.fileCount; ++i) {
    std::uint32_t laterFirst = 0;
    std::uint32_t laterLength = 0;
    ReadTableEntry(sb_.activeTable, i, laterFirst, laterLength);
    m += SectorsFor(laterLength);
  }
  sb_.moveCursor = static_cast<std::uint16_t>(first);
  // Deleting the last file moves nothing.
  sb_.moveShift = index + 1 < sb_.fileCount ? d : 0;
  // A deleted file of length 0 frees no sector: nothing moves, and a pending
  // move with shift 0 would never finish.
  sb_.movePending = (m != 0 && sb_.moveShift != 0) ? 1 : 0;
  sb_.moveRemaining = sb_.movePending != 0 ? static_cast<std::uint16_t>(m) : 0;
  sb_.freeSectors = static_cast<std::uint16_t>(sb_.freeSectors + d);
  --sb_.fileCount;
  deleteIndex_ = index;
  ChooseSuperblockTarget();
  deletePending_ = true;
  return kFsOk;
}

int FileSystem::FsReadFile(int index, std::uint32_t offset, std::span<std::uint8_t> buffer) const {
  std::size_t inside = 0;
  if (ValidEntry(index)) {
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    ReadTableEntry(sb_.activeTable, index, first, length);
    const std::uint64_t at = std::uint64_t{first} * kSectorSize + offset;
    if (offset < length && at < StorageImage::kSize) {
      // Copies what lies inside the file; an offset at or past the length reads all 0xFF.
      inside = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - offset));
      image_.Read(static_cast<std::uint32_t>(at), buffer.first(inside));
    }
  }
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(inside), buffer.end(), std::uint8_t{0xFF});
  return static_cast<int>(buffer.size());
}

int FileSystem::FsFindFile(const char* name) const {
  if (!Idle() || name == nullptr) return -1;
  for (int i = 0; i < sb_.fileCount; ++i) {
    std::array<std::uint8_t, 32> header;
    // Compares from offset 1, just past the 0x02, including the name's NUL, so "ABC" matches only
    // a header whose field 0 is exactly ABC; at most 32 bytes are compared.
    FsReadFile(i, 1, header);
    bool same = true;
    for (std::size_t k = 0; k < header.size() && same; ++k) {
      const auto wanted = static_cast<std::uint8_t>(name[k]);
      same = header[k] == wanted;
      if (wanted == '\0') break;
    }
    if (same) return i;
  }
  return -1;
}

int FileSystem::FsReadEntry(int index, std::span<std::uint8_t, 8> out) const {
  if (!ValidEntry(index)) return 0;
  image_.Read(TableBase(sb_.activeTable) + static_cast<std::uint32_t>(index) * kEntrySize, out);
  return 1;
}

std::uint32_t FileSystem::FsFileStartSector(int index) const {
  if (!ValidEntry(index)) return 0;
  std::uint32_t first = 0;
  std::uint32_t length = 0;
  ReadTableEntry(sb_.activeTable, index, first, length);
  return first;
}

std::uint32_t FileSystem::FsFileLength(int index) const {
  if (!ValidEntry(index)) return 0;
  std::uint32_t first = 0;
  std::uint32_t length = 0;
  ReadTableEntry(sb_.activeTable, index, first, length);
  return length;
}

int FileSystem::FsHeaderLength(int index) const {
  if (!ValidEntry(index)) return 0;
  std::array<std::uint8_t, kHeaderWindow> window;
  FsReadFile(index, 0, window);
  const auto end = std::find(window.begin(), window.end(), std::uint8_t{0x03});
  // Counts through the first 0x03: the header 02 'A' 'B' 00 00 'T' 00 'V' '1' 00 00 03 gives 12.
  return end == window.end() ? kHeaderWindow : static_cast<int>(end - window.begin()) + 1;
}

int FileSystem::FsGetHeaderField(int index, int field, std::span<char> out) const {
  if (!ValidEntry(index) || field < 0 || field >= static_cast<int>(kFieldLimits.size()) ||
      out.empty()) {
    return 0;
  }
  // Every scan stays inside the header window, also when NULs are missing.
  std::array<std::uint8_t, kHeaderWindow> window;
  FsReadFile(index, 0, window);
  if (window[0] != 0x02) return 0;
  std::size_t pos = 1;
  for (int f = 0; f < field; ++f) {
    while (pos < window.size() && window[pos] != 0) ++pos;
    ++pos;
  }
  const std::size_t limit = std::min(
      static_cast<std::size_t>(kFieldLimits[static_cast<std::size_t>(field)]), out.size() - 1);
  std::size_t n = 0;
  while (n < limit && pos + n < window.size() && window[pos + n] != 0) {
    out[n] = static_cast<char>(window[pos + n]);
    ++n;
  }
  out[n] = '\0';
  return static_cast<int>(n) + 1;
}

int FileSystem::FsBuildHeader(std::span<std::uint8_t> out, const char* name, const char* type,
                              const char* version) {
  const char* fields[] = {name, "", type, version, ""};
  std::size_t total = 2;  // 0x02 and 0x03
  // A null field counts as empty; name "AB", type "T", version "V1" gives 2 + 3 + 1 + 2 + 3 + 1 =
  // 12.
  for (const char* f : fields) total += (f != nullptr ? std::strlen(f) : 0) + 1;
  // The data offset is found within the first 256 bytes of a file.
  if (total > static_cast<std::size_t>(kHeaderWindow) || total > out.size()) return -1;
  std::size_t pos = 0;
  out[pos++] = 0x02;
  for (const char* f : fields) {
    for (const char* c = f; c != nullptr && *c != '\0'; ++c)
      out[pos++] = static_cast<std::uint8_t>(*c);
    out[pos++] = 0x00;
  }
  out[pos++] = 0x03;
  return static_cast<int>(pos);
}

std::uint16_t FileSystem::FsFileCount() const {
  return sb_.fileCount;
}
std::uint16_t FileSystem::FsFreeSectors() const {
  return sb_.freeSectors;
}
std::uint16_t FileSystem::FsMoveRemaining() const {
  return sb_.moveRemaining;
}
std::uint8_t FileSystem::FsActiveTable() const {
  return sb_.activeTable;
}

}  // namespace zk
