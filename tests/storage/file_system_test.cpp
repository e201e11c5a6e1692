/*
 * Tests the flash file system over an in-memory storage image: files go in through the
 * create-and-write protocol, come back through reads, are deleted, and are mounted again from a
 * saved copy of the image. Requests are only queued by the Fs calls and carried out by FsService
 * steps, so the helpers and most tests run the service until idle before they look at the table.
 * The checks cover how files pack into whole 4096-byte sectors from kFirstDataSector, the header
 * layout and its bounds, refusals while busy or full, the move that pulls later files down after a
 * delete, and mounting over damaged superblocks and tables.
 */
#include "storage/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "support/fakes.h"

namespace zk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte i mixes i, the seed and i>>8, so seeds give different contents and a block shifted by 256
// differs from the one before it: seed 1 gives 7 at i=0 and (7936+7+1)&0xFF = 8 at i=256.
Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i)
    b[i] = static_cast<std::uint8_t>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
  return b;
}

// A header followed by `dataSize` bytes of a recognisable pattern.
Bytes NamedFile(const char* name, std::size_t dataSize, unsigned seed = 1) {
  // The header is built into a 256-byte buffer and then trimmed to the length FsBuildHeader
  // returns, so the pattern starts right after it.
  Bytes b(256);
  const int n = FileSystem::FsBuildHeader(b, name, "Test", "1");
  b.resize(static_cast<std::size_t>(n));
  const Bytes data = Pattern(dataSize, seed);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

class FileSystemTest : public ::testing::Test {
 protected:
  // Members are built in declaration order (file, image, fs). The format is carried out by the
  // service run, so every test starts from an empty, idle table.
  FileSystemTest() : image(file), fs(image) {
    fs.FsMount();
    fs.FsFormat();
    fs.FsServiceUntilIdle();
  }

  // The writing protocol every caller follows; returns the last result.
  int Write(const Bytes& content, std::size_t chunk = 256) {
    return test::StoreFile(fs, content, chunk);
  }

  Bytes Read(int index) {
    // The buffer is sized from the table's length, so the whole file is read.
    Bytes b(fs.FsFileLength(index));
    fs.FsReadFile(index, 0, b);
    return b;
  }

  int Delete(int index) {
    const int r = fs.FsDeleteFile(index);
    // FsDeleteFile only queues the delete; running the service here finishes any move, so the
    // table is final when this returns.
    fs.FsServiceUntilIdle();
    return r;
  }

  // A fresh file system over the image as a save and restart would leave it.
  void Restart() {
    // The new file system is mounted but not serviced, so a test can watch an interrupted move
    // resume. A failed ASSERT here only leaves Restart, not the test.
    ASSERT_TRUE(image.SaveStorageImage());
    restarted = std::make_unique<StorageImage>(file);
    restartedFs = std::make_unique<FileSystem>(*restarted);
    restartedFs->FsMount();
  }

  test::MemoryStorageFile file;
  StorageImage image;
  FileSystem fs;
  std::unique_ptr<StorageImage> restarted;
  std::unique_ptr<FileSystem> restartedFs;
};

TEST_F(FileSystemTest, BuildHeaderLayout) {
  Bytes out(256);
  // Layout: 0x02, five NUL-terminated fields (name, empty, type, version, empty), then 0x03. Here
  // that is 1 + 13 + 1 + 13 + 2 + 1 + 1 = 32 bytes.
  ASSERT_EQ(FileSystem::FsBuildHeader(out, "Product List", "Product List", "1"), 32);
  Bytes expected = {0x02};
  for (const char* text : {"Product List", "", "Product List", "1", ""}) {
    expected.insert(expected.end(), text, text + std::char_traits<char>::length(text));
    expected.push_back(0);
  }
  expected.push_back(0x03);
  out.resize(32);
  EXPECT_EQ(out, expected);

  // A 250-character type would need 1 + 2 + 1 + 251 + 2 + 1 + 1 = 259 bytes. As with the 10-byte
  // buffer below, the result is -1 rather than a short header.
  const std::string longType(250, 't');
  EXPECT_EQ(FileSystem::FsBuildHeader(out, "x", longType.c_str(), "1"), -1);
  Bytes small(10);
  EXPECT_EQ(FileSystem::FsBuildHeader(small, "Product List", "Product List", "1"), -1);
}

TEST_F(FileSystemTest, FilesRoundTripForEverySizeAndChunking) {
  struct Case {
    std::size_t size;
    std::size_t chunk;
  };
  // Sizes sit on block and sector edges: 0 takes no sector, 255, 256 and 300 fall around one
  // 256-byte block, 4096 and 4097 around one sector, 70000 spans 18 sectors. Odd chunk sizes make
  // blocks straddle chunk boundaries.
  const Case cases[] = {{0, 256},    {1, 256},     {255, 256},   {256, 256},
                        {300, 256},  {300, 7},     {4096, 256},  {4097, 256},
                        {4140, 200}, {70000, 256}, {70000, 100}, {9000, 1}};
  std::vector<Bytes> written;
  std::uint32_t expectedFirst = FileSystem::kFirstDataSector;
  int sectorsUsed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes in chunks of " << c.chunk);
    written.push_back(Pattern(c.size, static_cast<unsigned>(written.size())));
    ASSERT_EQ(Write(written.back(), c.chunk), kFsOk);
    const int index = static_cast<int>(written.size()) - 1;
    EXPECT_EQ(fs.State(), FsState::Idle);
    EXPECT_EQ(fs.FsFileCount(), written.size());
    EXPECT_EQ(fs.FsFileStartSector(index), expectedFirst);
    // Whole sectors per file, rounded up: 0 bytes give 0 sectors, 4097 give 2 and 70000 give 18.
    // Each file must start where the one before it ended.
    const int sectors = static_cast<int>((c.size + 4095) / 4096);
    expectedFirst += static_cast<std::uint32_t>(sectors);
    sectorsUsed += sectors;
    EXPECT_EQ(fs.FsFreeSectors(), FileSystem::kDataSectors - sectorsUsed);
  }
  Restart();
  // The restarted system is serviced before reading, so the check covers everything a save and a
  // new mount leave behind.
  restartedFs->FsServiceUntilIdle();
  ASSERT_EQ(restartedFs->FsFileCount(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    Bytes back(written[i].size());
    restartedFs->FsReadFile(static_cast<int>(i), 0, back);
    EXPECT_EQ(back, written[i]) << "file " << i;
  }
}

// Counts 256-byte programs into the data area.
class BlockCounter final : public FlashMonitor {
 public:
  void OnFlashOperation(std::uint32_t offset, std::size_t length) override {
    // Sector 4 is the first data sector, so metadata writes are not counted.
    if (offset >= 4 * 4096 && length == 256) ++blocks;
  }
  int blocks = 0;
};

TEST_F(FileSystemTest, OneFlushPerBlockAndTheLastPaddedWithErasedBytes) {
  for (std::size_t size : {std::size_t{256}, std::size_t{300}}) {
    BlockCounter counter;
    image.SetFlashMonitor(&counter);
    ASSERT_EQ(Write(Pattern(size, 3)), kFsOk);
    image.SetFlashMonitor(nullptr);
    // 256 bytes fill exactly one block. 300 bytes need a second block, which is flushed once with
    // its padding.
    EXPECT_EQ(counter.blocks, size == 256 ? 1 : 2) << size;
  }
  // The 256-byte file occupies sector 4 and the 300-byte file sector 5. Bytes 300 to 511 of sector
  // 5 are the padding of its last block.
  for (std::uint32_t at = 300; at < 512; ++at) EXPECT_EQ(image.ReadByte(5 * 4096 + at), 0xFF) << at;
}

// Blocks may land in sectors that still hold a deleted or abandoned file.
TEST_F(FileSystemTest, StaleFlashUnderANewFileIsErasedFirst) {
  // Sectors 4 to 7 hold zeros before any file exists, so a block programmed without erasing first
  // would read back wrong.
  for (std::uint32_t s = 4; s < 8; ++s) {
    const Bytes zeros(4096, 0x00);
    image.Program(s * 4096, zeros);
  }
  // Each 4140-byte file takes two sectors and is deleted afterwards, so the next chunking writes
  // over the same stale sectors.
  for (std::size_t chunk : {std::size_t{200}, std::size_t{256}, std::size_t{100}}) {
    const Bytes content = Pattern(4140, static_cast<unsigned>(chunk));
    ASSERT_EQ(Write(content, chunk), kFsOk);
    EXPECT_EQ(Read(0), content) << "chunks of " << chunk;
    ASSERT_EQ(Delete(0), kFsOk);
  }
}

TEST_F(FileSystemTest, FindHeaderFieldsAndDataOffset) {
  ASSERT_EQ(Write(NamedFile("Alpha", 10, 1)), kFsOk);
  ASSERT_EQ(Write(NamedFile("Beta", 5000, 2)), kFsOk);
  ASSERT_EQ(Write(NamedFile("Alpha", 20, 3)), kFsOk);
  // A lookup must match the whole name, and with duplicates it returns the first entry, so both
  // "Alpha" files answer 0 and the prefix "Bet" finds nothing.
  EXPECT_EQ(fs.FsFindFile("Alpha"), 0);
  EXPECT_EQ(fs.FsFindFile("Beta"), 1);
  EXPECT_EQ(fs.FsFindFile("Bet"), -1);
  EXPECT_EQ(fs.FsFindFile("Gamma"), -1);

  std::array<char, 32> text{};
  // The count returned includes the terminating NUL: the empty field gives 1, and field 5, past
  // the five fields, gives 0.
  EXPECT_EQ(fs.FsGetHeaderField(1, 0, text), 5);
  EXPECT_STREQ(text.data(), "Beta");
  EXPECT_EQ(fs.FsGetHeaderField(1, 1, text), 1);
  EXPECT_STREQ(text.data(), "");
  EXPECT_EQ(fs.FsGetHeaderField(1, 2, text), 5);
  EXPECT_STREQ(text.data(), "Test");
  EXPECT_EQ(fs.FsGetHeaderField(1, 3, text), 2);
  EXPECT_STREQ(text.data(), "1");
  EXPECT_EQ(fs.FsGetHeaderField(1, 5, text), 0);

  const int header = fs.FsHeaderLength(1);
  // For "Beta" the header is 0x02, "Beta\0", "\0", "Test\0", "1\0", "\0" and 0x03, which is 16
  // bytes. The data is read straight from the image at the file offset plus that length.
  EXPECT_EQ(header, 4 + 1 + 4 + 1 + 1 + 1 + 1 + 1 + 1 + 1);
  const Bytes data = Pattern(5000, 2);
  Bytes viaImage(data.size());
  image.Read(fs.FsFileOffset(1) + static_cast<std::uint32_t>(header), viaImage);
  EXPECT_EQ(viaImage, data);
}

TEST_F(FileSystemTest, HeaderScansStayInsideTheHeaderWindow) {
  // A file that starts with the 0x02 mark but has no NUL in its first 5000 bytes: each field scan
  // must stop at its limit, and the header length caps at the 256-byte window.
  Bytes noNuls(5000, 'A');
  noNuls[0] = 0x02;
  ASSERT_EQ(Write(noNuls), kFsOk);
  std::array<char, 200> text{};
  for (int field = 0; field < 5; ++field) {
    const int r = fs.FsGetHeaderField(0, field, text);
    EXPECT_LE(r, FileSystem::kFieldLimits[static_cast<std::size_t>(field)] + 1);
  }
  EXPECT_EQ(fs.FsHeaderLength(0), 256);

  // Without the 0x02 start mark, no field is reported.
  Bytes noHeader(40, 'B');
  ASSERT_EQ(Write(noHeader), kFsOk);
  EXPECT_EQ(fs.FsGetHeaderField(1, 0, text), 0);
}

TEST_F(FileSystemTest, ReadsStopAtTheEndOfTheFile) {
  ASSERT_EQ(Write(Pattern(300, 1)), kFsOk);
  ASSERT_EQ(Write(Pattern(300, 2)), kFsOk);
  Bytes buffer(100, 0);
  // At offset 250 only 50 bytes remain in the file; the rest of the buffer is filled with 0xFF,
  // and the call still returns the buffer size.
  EXPECT_EQ(fs.FsReadFile(0, 250, buffer), 100);
  const Bytes first = Pattern(300, 1);
  EXPECT_TRUE(std::equal(first.begin() + 250, first.end(), buffer.begin()));
  EXPECT_TRUE(
      std::all_of(buffer.begin() + 50, buffer.end(), [](std::uint8_t b) { return b == 0xFF; }));
  // An offset near the top of the 32-bit range must not wrap back into the file.
  EXPECT_EQ(fs.FsReadFile(0, 0xFFFFFFF0u, buffer), 100);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xFF; }));
  // The values -1, 2 (one past the last file) and 600 are each out of range: reads still return
  // the buffer size, and the other lookups return zero.
  for (int bad : {-1, 2, 600}) {
    EXPECT_EQ(fs.FsReadFile(bad, 0, buffer), 100);
    EXPECT_EQ(fs.FsFileStartSector(bad), 0u);
    EXPECT_EQ(fs.FsHeaderLength(bad), 0);
    std::array<std::uint8_t, 8> entry{};
    EXPECT_EQ(fs.FsReadEntry(bad, entry), 0);
  }
}

TEST_F(FileSystemTest, DeleteOutsideTheTableIsRefused) {
  ASSERT_EQ(Write(Pattern(300, 1)), kFsOk);
  for (int bad : {-1, 1, 512}) {
    // A refused delete queues nothing: FsService returns 0, and the count and free sectors stay
    // unchanged.
    EXPECT_EQ(fs.FsDeleteFile(bad), kFsNoSuchFile);
    EXPECT_EQ(fs.FsFileCount(), 1);
    EXPECT_EQ(fs.FsFreeSectors(), FileSystem::kDataSectors - 1);
    EXPECT_EQ(fs.FsService(), 0);
  }
}

TEST_F(FileSystemTest, WriteRefusals) {
  const Bytes chunk = Pattern(300, 9);
  // A write before any create is refused. Then 300 bytes exceed the 256-byte chunk limit, and
  // after 60 of 100 bytes, 256 more would overrun the declared length.
  EXPECT_EQ(fs.FsWriteFile(std::span(chunk).first(10)), kFsNotWriting);
  ASSERT_EQ(fs.FsCreateFile(100), kFsOk);
  fs.FsServiceUntilIdle();
  EXPECT_EQ(fs.FsWriteFile(chunk), kFsChunkTooLong);
  ASSERT_EQ(fs.FsWriteFile(std::span(chunk).first(60)), kFsOk);
  fs.FsServiceUntilIdle();
  // The refused chunk must not reach the file.
  EXPECT_EQ(fs.FsWriteFile(std::span(chunk).first(256)), kFsTooMuchData);
  ASSERT_EQ(fs.FsWriteFile(std::span(chunk).subspan(60, 40)), kFsOk);
  fs.FsServiceUntilIdle();
  EXPECT_EQ(fs.State(), FsState::Idle);
  EXPECT_EQ(Read(0), Bytes(chunk.begin(), chunk.begin() + 100));
}

TEST_F(FileSystemTest, BusyWhileWritingOrWithARequestPending) {
  ASSERT_EQ(Write(NamedFile("Keep", 100)), kFsOk);
  // The create is queued. Until the file is fully written, lookups fail and new creates or deletes
  // are refused, even after the service has taken the create up.
  ASSERT_EQ(fs.FsCreateFile(1000), kFsOk);
  // Taken up only by the next service step: the table may not be used yet.
  EXPECT_EQ(fs.FsFindFile("Keep"), -1);
  EXPECT_EQ(fs.FsCreateFile(10), kFsBusy);
  EXPECT_EQ(fs.FsDeleteFile(0), kFsBusy);
  fs.FsServiceUntilIdle();
  EXPECT_EQ(fs.State(), FsState::Writing);
  EXPECT_EQ(fs.FsFindFile("Keep"), -1);
  EXPECT_EQ(fs.FsCreateFile(10), kFsBusy);
  EXPECT_EQ(fs.FsDeleteFile(0), kFsBusy);
}

// A create right after a delete, before the service ran, would compute its
// place from the table that still holds the deleted file.
TEST_F(FileSystemTest, CreateWaitsForAPendingDelete) {
  // The three files take 2, 3 and 1 sectors, starting at sectors 4, 6 and 9.
  const Bytes a = NamedFile("A", 5000, 1), b = NamedFile("B", 9000, 2), c = NamedFile("C", 300, 3);
  for (const Bytes* f : {&a, &b, &c}) ASSERT_EQ(Write(*f), kFsOk);
  ASSERT_EQ(fs.FsDeleteFile(0), kFsOk);
  // The delete is still queued, so the create is refused and must be retried after the service.
  EXPECT_EQ(fs.FsCreateFile(100), kFsBusy);
  fs.FsServiceUntilIdle();
  const Bytes d = NamedFile("D", 2000, 4);
  ASSERT_EQ(Write(d), kFsOk);
  ASSERT_EQ(fs.FsFileCount(), 3);
  EXPECT_EQ(Read(0), b);
  EXPECT_EQ(Read(1), c);
  EXPECT_EQ(Read(2), d);
}

TEST_F(FileSystemTest, DeleteMovesLaterFilesDown) {
  const Bytes a = NamedFile("A", 5000, 1), b = NamedFile("B", 9000, 2), c = NamedFile("C", 300, 3);
  for (const Bytes* f : {&a, &b, &c}) ASSERT_EQ(Write(*f), kFsOk);

  // Deleting A frees sectors 4 and 5. B (3 sectors) and C (1 sector) must move down, which is why
  // 4 sectors remain when the move starts. B lands at 4 and C at 7.
  ASSERT_EQ(fs.FsDeleteFile(0), kFsOk);
  while (fs.State() != FsState::MoveSector) ASSERT_EQ(fs.FsService(), 1);
  EXPECT_EQ(fs.FsMoveRemaining(), 4);
  EXPECT_EQ(fs.FsFindFile("B"), -1);
  fs.FsServiceUntilIdle();
  EXPECT_EQ(fs.FsMoveRemaining(), 0);
  EXPECT_EQ(fs.FsFileStartSector(0), 4u);
  EXPECT_EQ(fs.FsFileStartSector(1), 7u);
  EXPECT_EQ(Read(0), b);
  EXPECT_EQ(Read(1), c);
  EXPECT_EQ(fs.FsFreeSectors(), FileSystem::kDataSectors - 4);
  EXPECT_EQ(fs.FsFindFile("C"), 1);

  // Deleting the last file needs no move; only B's 3 sectors stay in use.
  ASSERT_EQ(Delete(1), kFsOk);
  EXPECT_EQ(fs.FsFileCount(), 1);
  EXPECT_EQ(fs.FsFreeSectors(), FileSystem::kDataSectors - 3);
  EXPECT_EQ(Read(0), b);
}

TEST_F(FileSystemTest, ImageSavedDuringAMoveFinishesItAtTheNextStart) {
  // A takes 2 sectors and B takes 5. The image is saved with 3 of B's sectors still to move and
  // the step at MoveCheck.
  const Bytes a = NamedFile("A", 5000, 1), b = NamedFile("B", 20000, 2);
  ASSERT_EQ(Write(a), kFsOk);
  ASSERT_EQ(Write(b), kFsOk);
  ASSERT_EQ(fs.FsDeleteFile(0), kFsOk);
  while (fs.FsMoveRemaining() != 3 || fs.State() != FsState::MoveCheck)
    ASSERT_EQ(fs.FsService(), 1);
  Restart();
  EXPECT_EQ(restartedFs->FsMoveRemaining(), 3);
  // The restarted system resumes the move from the saved remaining count, and B stays hidden until
  // the move is done.
  EXPECT_EQ(restartedFs->FsService(), 1);
  EXPECT_EQ(restartedFs->FsFindFile("B"), -1);
  restartedFs->FsServiceUntilIdle();
  EXPECT_EQ(restartedFs->FsMoveRemaining(), 0);
  ASSERT_EQ(restartedFs->FsFindFile("B"), 0);
  Bytes back(b.size());
  restartedFs->FsReadFile(0, 0, back);
  EXPECT_EQ(back, b);
}

// A file of length 0 occupies no sector; deleting it must not leave a move
// that can never finish.
TEST_F(FileSystemTest, DeletingAnEmptyFileBeforeOthers) {
  const Bytes b = NamedFile("B", 300, 2);
  // The empty file takes no sector, so deleting it frees nothing, and B is already in place.
  ASSERT_EQ(Write({}), kFsOk);
  ASSERT_EQ(Write(b), kFsOk);
  ASSERT_EQ(Delete(0), kFsOk);
  Restart();
  restartedFs->FsServiceUntilIdle();
  ASSERT_EQ(restartedFs->FsFileCount(), 1);
  EXPECT_EQ(restartedFs->FsFindFile("B"), 0);
}

TEST_F(FileSystemTest, TheFileAfterTheLastFitsNoMore) {
  const Bytes first = NamedFile("First", 100, 7);
  ASSERT_EQ(Write(first), kFsOk);
  // The table is filled to kMaxFiles with small files. The next create is refused for lack of a
  // table slot even though sectors remain, and nothing is queued.
  for (int i = 1; i < FileSystem::kMaxFiles; ++i)
    ASSERT_EQ(Write(Pattern(40, static_cast<unsigned>(i))), kFsOk);
  ASSERT_EQ(fs.FsFileCount(), FileSystem::kMaxFiles);
  const std::uint16_t free = fs.FsFreeSectors();
  EXPECT_EQ(fs.FsCreateFile(40), kFsNoSpace);
  EXPECT_EQ(fs.FsFileCount(), FileSystem::kMaxFiles);
  EXPECT_EQ(fs.FsFreeSectors(), free);
  EXPECT_EQ(fs.FsService(), 0);
  EXPECT_EQ(Read(0), first);
  EXPECT_EQ(fs.FsFindFile("First"), 0);
}

TEST_F(FileSystemTest, NoSpaceChangesNothing) {
  ASSERT_EQ(Write(Pattern(300, 1)), kFsOk);
  // After one sector is used, 4091 sectors of data still fit but one more byte does not. The
  // 0xFFFFFFFF request is refused too, showing that rounding up to whole sectors does not overflow
  // into a small count.
  EXPECT_EQ(fs.FsCreateFile(4091u * 4096u + 1), kFsNoSpace);
  EXPECT_EQ(fs.FsCreateFile(0xFFFFFFFFu), kFsNoSpace);
  EXPECT_EQ(fs.FsFreeSectors(), FileSystem::kDataSectors - 1);
  EXPECT_EQ(fs.FsCreateFile(4091u * 4096u), kFsOk);
}

// An abandoned write is dropped and files are found again at once.
TEST_F(FileSystemTest, RemountDropsAnAbandonedWrite) {
  for (bool withFiles : {true, false}) {
    SCOPED_TRACE(withFiles);
    // Formatting here resets the system between the two passes of the loop.
    fs.FsFormat();
    if (withFiles) {
      ASSERT_EQ(Write(NamedFile("Keep", 300)), kFsOk);
    }
    const std::uint16_t count = fs.FsFileCount(), free = fs.FsFreeSectors();
    // The create and one 256-byte block are written, then the file is left unfinished before the
    // remount.
    ASSERT_EQ(fs.FsCreateFile(5000), kFsOk);
    fs.FsServiceUntilIdle();
    const Bytes part = Pattern(256, 1);
    ASSERT_EQ(fs.FsWriteFile(part), kFsOk);
    fs.FsServiceUntilIdle();
    fs.FsRemount();
    EXPECT_EQ(fs.State(), FsState::Idle);
    EXPECT_EQ(fs.FsFileCount(), count);
    EXPECT_EQ(fs.FsFreeSectors(), free);
    EXPECT_EQ(fs.FsFindFile("Keep"), withFiles ? 0 : -1);
    ASSERT_EQ(Write(NamedFile("After", 300)), kFsOk);
    EXPECT_EQ(fs.FsFindFile("After"), withFiles ? 1 : 0);
  }
}

// Superblock copy A at sector 0: marks, active table, reserved, free, count,
// move pending, reserved, cursor, remaining, shift.
void PutSuperblock(StorageImage& image, std::uint32_t sector, std::uint8_t active,
                   std::uint16_t count, std::uint8_t movePending = 0, std::uint16_t cursor = 0,
                   std::uint16_t remaining = 0, std::uint16_t shift = 0) {
  // The sector is erased before the 16 bytes are programmed. Bytes 1, 3 and 9 stay 0, and the free
  // count is always written as 4000.
  image.EraseSector(sector);
  std::array<std::uint8_t, 16> sb{};
  sb[0] = 0xFF;
  sb[2] = active;
  PutU16(sb, 4, 4000);
  PutU16(sb, 6, count);
  sb[8] = movePending;
  PutU16(sb, 10, cursor);
  PutU16(sb, 12, remaining);
  PutU16(sb, 14, shift);
  image.Program(sector * 4096, sb);
}

void PutEntry(StorageImage& image, int table, int index, std::uint32_t first,
              std::uint32_t length) {
  std::array<std::uint8_t, 8> e{};
  PutU32(e, 0, first);
  PutU32(e, 4, length);
  // Table 0 lives in sector 2 and table 1 in sector 3. Each entry takes 8 bytes: the start sector,
  // then the length in bytes.
  image.Program(static_cast<std::uint32_t>((2 + table) * 4096 + index * 8), e);
}

TEST_F(FileSystemTest, DamagedMetadataMountsEmptyAndWorksAfterRestart) {
  struct Case {
    const char* what;
    void (*damage)(StorageImage&);
  };
  // Each case writes one inconsistent value over a fresh image. "Entries with a gap" puts a
  // 100-byte file at sector 4, which ends there, so the next entry would have to start at 5, not
  // 6.
  const Case cases[] = {
      {"move cursor 60000", [](StorageImage& im) { PutSuperblock(im, 0, 0, 0, 1, 60000, 5, 1); }},
      {"move past the managed area",
       [](StorageImage& im) { PutSuperblock(im, 0, 0, 0, 1, 4000, 90, 10); }},
      {"file count 600", [](StorageImage& im) { PutSuperblock(im, 0, 0, 600); }},
      {"active table 7", [](StorageImage& im) { PutSuperblock(im, 0, 7, 0); }},
      {"entry at sector 9000",
       [](StorageImage& im) {
         PutSuperblock(im, 0, 0, 1);
         im.EraseSector(2);
         PutEntry(im, 0, 0, 9000, 100);
       }},
      {"length beyond the image",
       [](StorageImage& im) {
         PutSuperblock(im, 0, 0, 1);
         im.EraseSector(2);
         PutEntry(im, 0, 0, 4, 0xFFFFFF00u);
       }},
      {"entries with a gap",
       [](StorageImage& im) {
         PutSuperblock(im, 0, 0, 2);
         im.EraseSector(2);
         PutEntry(im, 0, 0, 4, 100);
         PutEntry(im, 0, 1, 6, 100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryStorageFile damagedFile;
    StorageImage damaged(damagedFile);
    damaged.LoadStorageImage();
    c.damage(damaged);
    FileSystem mounted(damaged);
    mounted.FsMount();
    mounted.FsServiceUntilIdle();
    EXPECT_EQ(mounted.FsFileCount(), 0);
    EXPECT_EQ(mounted.FsFreeSectors(), FileSystem::kDataSectors);
    EXPECT_EQ(mounted.FsFindFile("x"), -1);

    const Bytes f = NamedFile("New", 300);
    ASSERT_EQ(mounted.FsCreateFile(static_cast<std::uint32_t>(f.size())), kFsOk);
    mounted.FsServiceUntilIdle();
    // The file goes in 256-byte chunks, the largest a write accepts.
    for (std::size_t at = 0; at < f.size(); at += 256) {
      ASSERT_EQ(
          mounted.FsWriteFile(std::span(f).subspan(at, std::min<std::size_t>(256, f.size() - at))),
          kFsOk);
      mounted.FsServiceUntilIdle();
    }
    // The image is saved and mounted again to show that the file written after the empty mount was
    // committed in a form the next start reads.
    ASSERT_TRUE(damaged.SaveStorageImage());
    StorageImage reloaded(damagedFile);
    FileSystem again(reloaded);
    again.FsMount();
    again.FsServiceUntilIdle();
    ASSERT_EQ(again.FsFindFile("New"), 0);
    Bytes back(f.size());
    again.FsReadFile(0, 0, back);
    EXPECT_EQ(back, f);
  }
}

TEST_F(FileSystemTest, DamagedCopyAFallsBackToCopyB) {
  ASSERT_EQ(Write(NamedFile("A", 300, 1)), kFsOk);
  ASSERT_EQ(Write(NamedFile("B", 300, 2)), kFsOk);
  // After two commits copy B is current; make copy A look valid but wrong.
  ASSERT_EQ(image.ReadByte(4096), 0xFF);
  // Copy A gets the valid mark but active table 7 and a count of 1, values the mount must reject
  // before it falls back to copy B.
  PutSuperblock(image, 0, 7, 1);
  FileSystem other(image);
  other.FsMount();
  other.FsServiceUntilIdle();
  ASSERT_EQ(other.FsFileCount(), 2);
  EXPECT_EQ(other.FsFreeSectors(), FileSystem::kDataSectors - 2);
  EXPECT_EQ(other.FsFindFile("B"), 1);

  // The next commit must keep copy B until the new copy is written: a restart
  // just before that finds both files.
  ASSERT_EQ(other.FsCreateFile(10), kFsOk);
  other.FsServiceUntilIdle();
  const Bytes ten = Pattern(10, 1);
  ASSERT_EQ(other.FsWriteFile(ten), kFsOk);
  while (other.State() != FsState::CreateCommit) ASSERT_EQ(other.FsService(), 1);
  FileSystem cut(image);
  cut.FsMount();
  cut.FsServiceUntilIdle();
  EXPECT_EQ(cut.FsFileCount(), 2);

  other.FsServiceUntilIdle();
  FileSystem after(image);
  after.FsMount();
  after.FsServiceUntilIdle();
  EXPECT_EQ(after.FsFileCount(), 3);
}

}  // namespace
}  // namespace zk
