/*
 * Provides the built-in button table and the per-locomotive file of stored button tables. Load
 * scans the file's records for one address and copies its definitions out. UserButtonsWriter
 * changes the file step by step. StoreStep or RemoveStep reads the old copy, counts the records of
 * the address, creates a new file of the final size and writes its header and count. CopyStep then
 * writes one record per call, deletes the old copy and waits in Settling until the file system is
 * free. The caller repeats the same Step call while it returns Running.
 */
#include "products/button_definitions.h"

#include <algorithm>
#include <array>

#include "core/bytes.h"

namespace zk {

namespace {

// Every defined button gets flags 2, the same value the table's unset entries get.
ButtonDefinition Defined(std::uint8_t type, std::uint8_t momentary, const char* name,
                         std::uint16_t icon, const char* effect, std::uint8_t p1, std::uint8_t p2,
                         std::uint8_t p3) {
  ButtonDefinition d;
  d.ButtonType = type;
  d.Momentary = momentary;
  CopyText(d.ButtonName, name);
  d.ButtonIcon = icon;
  d.ButtonFlags = 2;
  CopyText(d.ButtonEffect, effect);
  d.ButtonParameter1 = p1;
  d.ButtonParameter2 = p2;
  d.ButtonParameter3 = p3;
  return d;
}

}  // namespace

const ButtonDefinitions& DefaultButtonDefinitions() {
  // Built once on first use; the entries not set below keep default values apart from flags 2.
  static const ButtonDefinitions table = [] {
    ButtonDefinitions t{};
    for (ButtonDefinition& d : t) d.ButtonFlags = 2;
    t[0] = Defined(kButtonLight, 0, "Frnt Light", kFrontLightIcon, "On/Off", 1, 0, 0);
    t[1] = Defined(kButtonLight, 0, "Dim", 13, "Dim", 1, 20, 1);
    t[2] = Defined(kButtonLight, 0, "Mars", 5, "Mars", 1, 0, 2);
    t[3] = Defined(kButtonLight, 0, "Ditch", 9, "Ditch", 3, 4, 2);
    t[4] = Defined(kButtonSound, 1, "Horn", 0, "Diesel Horn", 64, 0, 0);
    t[5] = Defined(kButtonSound, 0, "Bell", 1, "Diesel Bell", 64, 0, 0);
    t[6] = Defined(kButtonSound, 0, "Engine", 10, "Diesel Engine", 64, 0, 0);
    t[7] = Defined(kButtonLight, 0, "Back Light", kBackLightIcon, "On/Off", 2, 0, 0);
    t[8] = Defined(kButtonLight, 0, "Back Light", kBackLightIcon, "On/Off", 2, 0, 0);
    return t;
  }();
  return table;
}

namespace {

// The one count byte that sits right after the header, before the records.
constexpr std::uint32_t kCountSize = 1;

// Offset of record i. For example, with a 40-byte header, record 2 starts at 40 + 1 + 2 *
// kRecordSize.
std::uint32_t RecordAt(std::uint32_t dataAt, std::uint32_t i) {
  return dataAt + kCountSize + i * static_cast<std::uint32_t>(UserButtonsFile::kRecordSize);
}

// The records a file really holds: its count byte, but never more than its
// length carries.
std::uint32_t HeldRecords(const FileSystem& fs, int index, std::uint32_t dataAt) {
  const std::uint32_t length = fs.FsFileLength(index);
  // A file no longer than its header has no count byte, so it has no records.
  if (length <= dataAt) return 0;
  std::array<std::uint8_t, kCountSize> count{};
  fs.FsReadFile(index, dataAt, count);
  // Only whole records after the count byte count. For example, a count byte of 5 with room for 3
  // whole records gives 3, and a trailing partial record is never read.
  const std::uint32_t held =
      (length - dataAt - kCountSize) / static_cast<std::uint32_t>(UserButtonsFile::kRecordSize);
  return std::min<std::uint32_t>(count[0], held);
}

}  // namespace

bool UserButtonsFile::Load(const FileSystem& fs, ProductAddress address, std::uint16_t version,
                           ButtonDefinitions& table) {
  const int index = fs.FsFindFile(kFileName);
  if (index < 0) return false;
  const auto data = static_cast<std::uint32_t>(fs.FsHeaderLength(index));
  const std::uint32_t records = HeldRecords(fs, index, data);
  std::array<std::uint8_t, kRecordSize> record{};
  for (std::uint32_t i = 0; i < records; ++i) {
    fs.FsReadFile(index, RecordAt(data, i), record);
    // The first record of this address decides the result: a wrong version returns false even if a
    // later record of the same address has the right version.
    if (GetU32(record, 0) != address) continue;
    if (GetU16(record, 4) != version) return false;
    for (std::size_t n = 0; n < kButtonDefinitions; ++n) {
      // The definitions follow the 4-byte address and the 2-byte version, each
      // ButtonDefinition::kBytes long.
      table[n] = ReadButtonDefinitionBytes(
          std::span(record).subspan(6 + n * ButtonDefinition::kBytes, ButtonDefinition::kBytes));
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Rewriting

UserButtonsWriter::Source UserButtonsWriter::Open() const {
  Source s;
  s.index = fs_.FsFindFile(UserButtonsFile::kFileName);
  if (s.index < 0) return s;
  // A negative header length is taken as 0.
  s.dataAt = static_cast<std::uint32_t>(std::max(fs_.FsHeaderLength(s.index), 0));
  s.count = HeldRecords(fs_, s.index, s.dataAt);
  return s;
}

ProductAddress UserButtonsWriter::ReadAddress(const Source& source, std::uint32_t i) const {
  std::array<std::uint8_t, 4> address{};
  fs_.FsReadFile(source.index, RecordAt(source.dataAt, i), address);
  return GetU32(address, 0);
}

std::uint32_t UserButtonsWriter::Matches(const Source& source, ProductAddress address) const {
  std::uint32_t n = 0;
  // A missing file (index below 0) has no matches.
  for (std::uint32_t i = 0; source.index >= 0 && i < source.count; ++i) {
    if (ReadAddress(source, i) == address) ++n;
  }
  return n;
}

// An idle state with a request not yet taken up is not idle: one service
// step, the one the main loop would run next, takes it up.
bool UserButtonsWriter::FileSystemFree() {
  // FsService runs only when the state is Idle; any nonzero result makes the caller come back on
  // its next step.
  return fs_.State() == FsState::Idle && fs_.FsService() == 0;
}

// The header is the old copy's, or a fresh one for a first file.
bool UserButtonsWriter::Begin(const Source& source, std::uint32_t outCount) {
  std::array<std::uint8_t, FileSystem::kHeaderWindow> header{};
  // An existing file's header bytes, up to dataAt, are copied unchanged.
  std::uint32_t headerLength = source.dataAt;
  if (source.index >= 0) {
    fs_.FsReadFile(source.index, 0, std::span(header).first(headerLength));
  } else {
    const int built =
        FileSystem::FsBuildHeader(header, UserButtonsFile::kFileName, UserButtonsFile::kFileName,
                                  UserButtonsFile::kFileVersion);
    if (built < 0) return false;
    headerLength = static_cast<std::uint32_t>(built);
  }
  // The new file is sized for the header, the count byte and outCount records, so the writes that
  // follow must fill exactly that many bytes.
  const std::uint32_t size = RecordAt(headerLength, outCount);
  // A refused copy must leave the old one alone: it is the only copy.
  if (fs_.FsCreateFile(size) != kFsOk) return false;
  // The create request is served to completion before the first write.
  fs_.FsServiceUntilIdle();
  source_ = source;
  outCount_ = outCount;
  written_ = 0;
  next_ = 0;
  // The count fits one byte: a store caps it at kMaxRecords, and a removal only lowers a count
  // that was read from the byte.
  const std::array<std::uint8_t, kCountSize> count{static_cast<std::uint8_t>(outCount)};
  return Write(std::span(header).first(headerLength)) && Write(count);
}

bool UserButtonsWriter::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // Writes go in pieces of at most kMaxChunk bytes, and each piece is served before the next.
    const std::size_t chunk = std::min<std::size_t>(bytes.size(), FileSystem::kMaxChunk);
    if (fs_.FsWriteFile(bytes.first(chunk)) != kFsOk) {
      // Nothing else may leave the file system stuck half way through a file.
      fs_.FsRemount();
      return false;
    }
    fs_.FsServiceUntilIdle();
    bytes = bytes.subspan(chunk);
  }
  return true;
}

TransferJobResult UserButtonsWriter::Fail() {
  state_ = State::Idle;
  return TransferJobResult::Failed;
}

TransferJobResult UserButtonsWriter::StoreStep(ProductAddress address, std::uint16_t version,
                                               const ButtonDefinitions& table) {
  if (state_ != State::Idle) return CopyStep();
  if (!FileSystemFree()) return TransferJobResult::Running;
  const Source s = Open();
  // For example, 5 records with 2 of this address give 5 - 2 + 1 = 4. With no file, the count is 0
  // and the result is 1.
  const std::uint32_t outCount = s.count - Matches(s, address) + 1;
  // Nothing has started yet, so state_ stays Idle.
  if (outCount > UserButtonsFile::kMaxRecords) return TransferJobResult::Failed;
  // The new record is built once here and kept in record_ for CopyStep to place.
  record_ = {};
  PutU32(record_, 0, address);
  PutU16(record_, 4, version);
  for (std::size_t n = 0; n < kButtonDefinitions; ++n) {
    WriteButtonDefinitionBytes(table[n], std::span(record_)
                                             .subspan(6 + n * ButtonDefinition::kBytes)
                                             .first<ButtonDefinition::kBytes>());
  }
  // The old file is deleted only after a complete copy, so a failed start leaves it as it was.
  if (!Begin(s, outCount)) return Fail();
  address_ = address;
  storing_ = true;
  placed_ = false;
  state_ = State::Copy;
  return TransferJobResult::Running;
}

TransferJobResult UserButtonsWriter::RemoveStep(ProductAddress address) {
  if (state_ != State::Idle) return CopyStep();
  if (!FileSystemFree()) return TransferJobResult::Running;
  const Source s = Open();
  // The file is read afresh, so a record added since an earlier step is counted too.
  const std::uint32_t matches = Matches(s, address);
  // Nothing to take out: the file stays as it is.
  if (matches == 0) return TransferJobResult::Done;
  // For example, 4 records with 1 of this address give a new file sized for 3.
  if (!Begin(s, s.count - matches)) return Fail();
  address_ = address;
  storing_ = false;
  state_ = State::Copy;
  return TransferJobResult::Running;
}

// One record per step: the old ones in order, the stored table in the
// place of the first record of its address (or last), the others of that
// address left out.
TransferJobResult UserButtonsWriter::CopyStep() {
  switch (state_) {
    case State::Idle:
      return TransferJobResult::Done;
    case State::Copy: {
      // Skips records of the address. A removal skips all of them. A store skips those after the
      // new record is placed.
      while (next_ < source_.count && ReadAddress(source_, next_) == address_ &&
             (!storing_ || placed_)) {
        ++next_;
      }
      if (next_ < source_.count) {
        Record r{};
        fs_.FsReadFile(source_.index, RecordAt(source_.dataAt, next_++), r);
        // The first record of the address is swapped for the new one.
        const bool replaced = storing_ && GetU32(r, 0) == address_;
        if (replaced) placed_ = true;
        if (!Write(replaced ? record_ : r)) return Fail();
        ++written_;
        return TransferJobResult::Running;
      }
      // No record of this address existed, so the new one goes at the end.
      if (storing_ && !placed_) {
        placed_ = true;
        if (!Write(record_)) return Fail();
        ++written_;
        return TransferJobResult::Running;
      }
      // A copy short of the records it announced is never committed.
      if (written_ != outCount_) {
        fs_.FsRemount();
        return Fail();
      }
      // Only now is the old copy deleted; a first file has no old copy.
      if (source_.index >= 0) fs_.FsDeleteFile(source_.index);
      // Settling waits until the deletion has been served before reporting Done.
      state_ = State::Settling;
      return TransferJobResult::Running;
    }
    case State::Settling:
      if (!FileSystemFree()) return TransferJobResult::Running;
      state_ = State::Idle;
      return TransferJobResult::Done;
  }
  // Reached only for a state value outside the three listed.
  return TransferJobResult::Running;
}

}  // namespace zk
