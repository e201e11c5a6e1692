// Power cuts at every flash operation: after each program or erase of a
// scenario, the image as it is at that instant is mounted as the next start
// would mount it and checked against what had been committed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "storage/file_system.h"
#include "support/fakes.h"

namespace zk {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kManagedSectors = FileSystem::kManagedSectors;

// Files big enough carry a header, so the probe below can also be looked up
// by name; small ones are bare bytes.
Bytes Content(std::size_t size, unsigned seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) {
    b[i] = static_cast<std::uint8_t>((i * 131 + seed * 29 + (i >> 9)) & 0xFF);
  }
  if (size >= 64) {
    const std::string name = "File " + std::to_string(seed);
    FileSystem::FsBuildHeader(b, name.c_str(), "Test", "1");
  }
  return b;
}

int WriteFile(FileSystem& fs, const Bytes& content, std::size_t chunk) {
  return test::StoreFile(fs, content, chunk);
}

// Remembers which sectors an image's flash operations touched.
class TouchedSectors final : public FlashMonitor {
 public:
  void OnFlashOperation(std::uint32_t offset, std::size_t length) override { Add(offset, length); }
  void Add(std::uint32_t offset, std::size_t length) {
    if (length == 0) return;
    const std::size_t last = (offset + length - 1) / StorageImage::kSectorSize;
    for (std::size_t s = offset / StorageImage::kSectorSize; s <= last && s < kManagedSectors;
         ++s) {
      sectors.push_back(static_cast<std::uint32_t>(s));
    }
  }
  std::vector<std::uint32_t> sectors;
};

// What a start after a cut must find: the committed files in table order,
// and for the operation under way either its result or none of it.
struct Expected {
  std::vector<Bytes> committed;
  std::optional<Bytes> creating;
  std::optional<std::size_t> deleting;
};

class PowerCutChecker final : public FlashMonitor {
 public:
  PowerCutChecker(StorageImage& live, const std::vector<Bytes>& committed)
      : live_(live), copy_(copyFile_), probe_(Content(4140, 999)) {
    expected.committed = committed;
    copy_.LoadStorageImage();
    copy_.SetFlashMonitor(&copyTouched_);
    std::memcpy(copy_.Stored().data(), live_.Stored().data(),
                kManagedSectors * StorageImage::kSectorSize);
    live_.SetFlashMonitor(this);
    Check();
  }
  ~PowerCutChecker() override { live_.SetFlashMonitor(nullptr); }

  void OnFlashOperation(std::uint32_t offset, std::size_t length) override {
    liveTouched_.Add(offset, length);
    Check();
  }

  Expected expected;
  int cuts = 0;
  std::string failure;

 private:
  // Brings the copy to the live image by copying only the sectors either side
  // has changed since the last check.
  void Sync() {
    for (auto* touched : {&liveTouched_.sectors, &copyTouched_.sectors}) {
      for (std::uint32_t s : *touched) {
        const std::size_t at = std::size_t{s} * StorageImage::kSectorSize;
        std::memcpy(copy_.Stored().data() + at, live_.Stored().data() + at,
                    StorageImage::kSectorSize);
      }
      touched->clear();
    }
  }

  void Check() {
    if (!failure.empty()) return;
    Sync();
    const std::string problem = CheckCopy();
    if (!problem.empty())
      failure = "cut after flash operation " + std::to_string(cuts) + ": " + problem;
    ++cuts;
  }

  static bool RunToIdle(FileSystem& fs) {
    for (int steps = 0; steps < 1'000'000; ++steps) {
      if (fs.FsService() == 0) return true;
    }
    return false;
  }

  std::string CheckCopy() {
    FileSystem fs(copy_);
    fs.FsMount();
    if (!RunToIdle(fs)) return "the service never comes to rest";
    if (fs.State() != FsState::Idle) return "not idle after the start";

    std::vector<Bytes> files(fs.FsFileCount());
    std::uint32_t next = FileSystem::kFirstDataSector;
    for (int i = 0; i < fs.FsFileCount(); ++i) {
      if (fs.FsFileStartSector(i) != next) return "table not packed at entry " + std::to_string(i);
      files[static_cast<std::size_t>(i)].resize(fs.FsFileLength(i));
      fs.FsReadFile(i, 0, files[static_cast<std::size_t>(i)]);
      next += (fs.FsFileLength(i) + 4095) / 4096;
    }
    if (fs.FsFreeSectors() != kManagedSectors - next) return "free sectors disagree with the table";
    if (!Matches(files)) return Describe(files);

    // New work is accepted: a file written in chunks that straddle blocks,
    // found by name, read back, and deleted again.
    const int index = fs.FsFileCount();
    if (WriteFile(fs, probe_, 200) != kFsOk) return "a new file is refused";
    if (fs.FsFindFile("File 999") != index) return "the new file is not found";
    Bytes back(probe_.size());
    fs.FsReadFile(index, 0, back);
    if (back != probe_) return "the new file reads back wrong";
    if (fs.FsDeleteFile(index) != kFsOk || !RunToIdle(fs) || fs.FsFileCount() != index) {
      return "the new file cannot be deleted";
    }
    return {};
  }

  bool Matches(const std::vector<Bytes>& files) const {
    if (files == expected.committed) return true;
    std::vector<Bytes> other = expected.committed;
    if (expected.creating) {
      other.push_back(*expected.creating);
    } else if (expected.deleting) {
      other.erase(other.begin() + static_cast<std::ptrdiff_t>(*expected.deleting));
    } else {
      return false;
    }
    return files == other;
  }

  std::string Describe(const std::vector<Bytes>& files) const {
    std::ostringstream s;
    s << "found " << files.size() << " files (lengths";
    for (const Bytes& f : files) s << ' ' << f.size();
    s << "), committed " << expected.committed.size() << " (lengths";
    for (const Bytes& f : expected.committed) s << ' ' << f.size();
    s << ")";
    if (expected.creating) s << " while creating " << expected.creating->size() << " bytes";
    if (expected.deleting) s << " while deleting file " << *expected.deleting;
    return s.str();
  }

  StorageImage& live_;
  test::MemoryStorageFile copyFile_;
  StorageImage copy_;
  TouchedSectors liveTouched_;
  TouchedSectors copyTouched_;
  const Bytes probe_;
};

// One operation of a scenario: create a file of `size` bytes (written in
// chunks of `chunk`), or delete the file at `index` (-1 = the last).
struct Op {
  enum Kind { Create, Delete, DeleteThenCreate } kind;
  std::size_t size = 0;
  int index = 0;
  std::size_t chunk = 256;
};

Op Create(std::size_t size, std::size_t chunk = 256) {
  return {Op::Create, size, 0, chunk};
}
Op Delete(int index) {
  return {Op::Delete, 0, index, 256};
}

class PowerCut : public ::testing::Test {
 protected:
  PowerCut() : image(file), fs(image) {
    fs.FsMount();
    fs.FsFormat();
    fs.FsServiceUntilIdle();
  }

  // Files present before the cuts start.
  void Prepare(const std::vector<std::size_t>& sizes) {
    for (std::size_t size : sizes) {
      files.push_back(Content(size, seed++));
      ASSERT_EQ(WriteFile(fs, files.back(), 256), kFsOk);
    }
  }

  // Runs the operations with a cut checked after every flash operation;
  // returns the number of cut points.
  int Run(const std::vector<Op>& ops) {
    PowerCutChecker checker(image, files);
    for (const Op& op : ops) {
      if (op.kind != Op::Create) {
        const std::size_t index =
            op.index < 0 ? files.size() - 1 : static_cast<std::size_t>(op.index);
        checker.expected.deleting = index;
        EXPECT_EQ(fs.FsDeleteFile(static_cast<int>(index)), kFsOk);
        if (op.kind == Op::DeleteThenCreate) {
          // Refused until the delete has been taken up.
          EXPECT_EQ(fs.FsCreateFile(static_cast<std::uint32_t>(op.size)), kFsBusy);
        }
        fs.FsServiceUntilIdle();
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(index));
        checker.expected.deleting.reset();
        checker.expected.committed = files;
      }
      if (op.kind != Op::Delete) {
        const Bytes content = Content(op.size, seed++);
        checker.expected.creating = content;
        EXPECT_EQ(WriteFile(fs, content, op.chunk), kFsOk);
        files.push_back(content);
        checker.expected.creating.reset();
        checker.expected.committed = files;
      }
      EXPECT_EQ(fs.State(), FsState::Idle);
    }
    EXPECT_EQ(checker.failure, "");
    std::printf("[ cuts     ] %d cut points checked\n", checker.cuts);
    RecordProperty("cut_points", checker.cuts);
    return checker.cuts;
  }

  test::MemoryStorageFile file;
  StorageImage image;
  FileSystem fs;
  std::vector<Bytes> files;
  unsigned seed = 1;
};

TEST_F(PowerCut, CreatingFilesOfEverySize) {
  Prepare({300});
  std::vector<Op> ops;
  for (std::size_t size : {0, 1, 255, 256, 300, 4096, 70000}) ops.push_back(Create(size));
  // Unaligned chunks put two blocks in flight at sector ends.
  ops.push_back(Create(4140, 200));
  EXPECT_GT(Run(ops), 300);
}

TEST_F(PowerCut, DeletingFirstMiddleAndLast) {
  for (int index : {0, 2, -1}) {
    SCOPED_TRACE(index);
    files.clear();
    fs.FsFormat();
    fs.FsServiceUntilIdle();
    Prepare({5000, 300, 9000, 1, 70000, 4096});
    EXPECT_GT(Run({Delete(index)}), 5);
  }
}

TEST_F(PowerCut, DeleteFollowedAtOnceByCreate) {
  Prepare({9000, 4096, 300});
  EXPECT_GT(Run({{Op::DeleteThenCreate, 6000, 0, 256}}), 50);
}

TEST_F(PowerCut, TwentyMixedOperations) {
  EXPECT_GT(Run({Create(300),  Create(4096),      Create(70000, 200), Create(1),     Delete(1),
                 Create(0),    Create(9000, 100), Delete(0),          Create(256),   Delete(-1),
                 Create(5000), Delete(2),         Create(255),        Create(12000), Delete(0),
                 Create(4097), Delete(1),         Create(300, 7),     Delete(-1),    Create(8192)}),
            500);
}

}  // namespace
}  // namespace zk
