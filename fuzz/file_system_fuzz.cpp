// The flash file system driven by a sequence of operations read from the
// input: files created and deleted by the callers' protocol, power cuts in
// the middle of either, clean restarts, damaged bytes in the superblocks, the
// tables and the files' data, and reads at any index and offset. A random
// byte string only rarely mounts as a file system; this way every input
// starts from a valid one and the mutations reach the tables, headers and
// data behind it.
//
// After each step the mounted file system must be consistent (files inside
// the managed area, free count matching the table, reads ending with the
// file), and wherever nothing was damaged it must hold exactly the files the
// operations committed: for an operation cut short, either all of it or none.
//
// Operations (first byte modulo 8, then their arguments; a missing byte reads
// as 0): see the switch in LLVMFuzzerTestOneInput.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/file_system.h"
#include "storage/storage_file.h"

namespace {

using zk::FileSystem;
using zk::FsState;
using zk::StorageImage;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSector = StorageImage::kSectorSize;
constexpr std::size_t kMaxSteps = 48;
// Keeps one input's work small: a few sectors a file.
constexpr std::uint32_t kMaxFileSize = 3 * kSector + 100;

class NoFile final : public zk::StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool Save(std::span<const std::uint8_t>) override { return false; }
};

// Sectors changed by one input, erased again before the next.
class Touched final : public zk::FlashMonitor {
 public:
  void OnFlashOperation(std::uint32_t offset, std::size_t length) override {
    if (length == 0) return;
    for (std::size_t s = offset / kSector;
         s <= (offset + length - 1) / kSector && s < StorageImage::kSectorCount; ++s) {
      if (!seen[s]) sectors.push_back(static_cast<std::uint32_t>(s));
      seen[s] = true;
    }
  }
  void Clear() {
    for (std::uint32_t s : sectors) seen[s] = false;
    sectors.clear();
  }
  std::vector<std::uint32_t> sectors;
  std::array<bool, StorageImage::kSectorCount> seen{};
};

struct Rig {
  Rig() : image(file) {
    image.LoadStorageImage();
    image.SetFlashMonitor(&touched);
  }
  NoFile file;
  StorageImage image;
  Touched touched;
};

class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : data_(data) {}
  bool Empty() const { return at_ >= data_.size(); }
  std::uint8_t U8() { return Empty() ? 0 : data_[at_++]; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(U16() | std::uint32_t{U16()} << 16); }
  Bytes Take(std::size_t n) {
    Bytes out;
    while (out.size() < n && !Empty()) out.push_back(U8());
    return out;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

[[noreturn]] void Fail() {
  __builtin_trap();
}

// A file's content: a header the input names (or raw input bytes in its
// place, to reach the header parser's edges), then a pattern.
Bytes Content(Input& in, std::uint32_t size) {
  Bytes b(size);
  const std::uint8_t seed = in.U8();
  for (std::uint32_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
  const std::uint8_t kind = in.U8();
  if ((kind & 1) != 0) {
    const Bytes raw = in.Take(kind >> 1);
    std::copy_n(raw.begin(), std::min<std::size_t>(raw.size(), size), b.begin());
  } else {
    const std::string name = "F" + std::to_string(kind >> 1);
    std::array<std::uint8_t, FileSystem::kHeaderWindow> header{};
    const int length = FileSystem::FsBuildHeader(header, name.c_str(), "Fuzz", "1");
    std::copy_n(header.begin(), std::min<std::size_t>(static_cast<std::size_t>(length), size),
                b.begin());
  }
  return b;
}

std::vector<Bytes> Files(const FileSystem& fs) {
  std::vector<Bytes> files;
  for (int i = 0; i < fs.FsFileCount(); ++i) {
    Bytes b(fs.FsFileLength(i));
    fs.FsReadFile(i, 0, b);
    files.push_back(std::move(b));
  }
  return files;
}

// What must hold of any mounted, idle file system, damaged or not.
void CheckConsistent(const FileSystem& fs) {
  if (fs.State() != FsState::Idle) Fail();
  std::uint64_t used = 0;
  std::array<std::uint8_t, 64> block;
  for (int i = 0; i < fs.FsFileCount(); ++i) {
    const std::uint64_t sectors = (std::uint64_t{fs.FsFileLength(i)} + kSector - 1) / kSector;
    if (fs.FsFileStartSector(i) != FileSystem::kFirstDataSector + used) Fail();
    used += sectors;
    fs.FsReadFile(i, fs.FsFileLength(i), block);
    if (block[0] != 0xFF || block[63] != 0xFF) Fail();
  }
  if (FileSystem::kFirstDataSector + used > FileSystem::kManagedSectors) Fail();
  if (used + fs.FsFreeSectors() != FileSystem::kDataSectors) Fail();
}

class Session {
 public:
  explicit Session(StorageImage& image) : image_(image) { Restart(); }

  // A start of the controller: a new file system mounts what flash holds.
  void Restart() {
    fs_.emplace(image_);
    fs_->FsMount();
    fs_->FsServiceUntilIdle();
    CheckConsistent(*fs_);
  }

  // Creates a file by the callers' protocol. A cut comes after some chunk,
  // a few service steps into its flush and commit; a declared size beyond
  // what is written leaves the file abandoned at the cut.
  void Create(Input& in, bool cut) {
    const std::uint32_t size = cut ? in.U32() : in.U16() % kMaxFileSize;
    const std::size_t chunk = std::size_t{in.U8()} % FileSystem::kMaxChunk + 1;
    const Bytes content = Content(in, std::min(size, kMaxFileSize));
    const std::uint16_t cutAfter = cut ? in.U16() : 0;
    const std::uint8_t cutSteps = in.U8();
    const bool fits = fs_->FsFileCount() < FileSystem::kMaxFiles &&
                      std::uint64_t{fs_->FsFreeSectors()} * kSector >= size;
    const int result = fs_->FsCreateFile(size);
    if ((result == zk::kFsOk) != fits) Fail();
    if (result != zk::kFsOk) return;
    fs_->FsServiceUntilIdle();
    std::size_t at = 0;
    std::size_t chunks = 0;
    do {
      const std::size_t n = std::min(chunk, content.size() - at);
      if (fs_->FsWriteFile(std::span(content).subspan(at, n)) != zk::kFsOk) Fail();
      at += n;
      if (cut && chunks++ == cutAfter) {
        for (int steps = cutSteps % 8; steps > 0 && fs_->FsService() != 0; --steps) {
        }
        return PowerCut(size == content.size() ? std::optional(After(content, -1)) : std::nullopt);
      }
      fs_->FsServiceUntilIdle();
    } while (at < content.size());
    if (size > content.size()) return PowerCut(std::nullopt);
    Commit(After(content, -1));
  }

  void Delete(Input& in, bool cut) {
    const int count = fs_->FsFileCount();
    const int index = in.U8() % (count + 1);
    const int result = fs_->FsDeleteFile(index);
    if (result != (index < count ? zk::kFsOk : zk::kFsNoSuchFile)) Fail();
    if (index == count) return;
    if (cut) {
      for (std::uint16_t steps = in.U16(); steps > 0 && fs_->FsService() != 0; --steps) {
      }
      return PowerCut(After(std::nullopt, index));
    }
    fs_->FsServiceUntilIdle();
    Commit(After(std::nullopt, index));
  }

  // Sets plain bytes anywhere in the metadata or in a file, then starts again.
  void Damage(Input& in) {
    for (int n = in.U8() % 8 + 1; n > 0; --n) {
      const std::uint8_t where = in.U8();
      std::uint32_t offset = 0;
      switch (where % 4) {
        case 0:  // a superblock copy
          offset = ((where >> 2) & 1) * kSector + in.U8() % 16;
          break;
        case 1:  // a file table copy, near the entries in use
          offset = (2 + ((where >> 2) & 1)) * kSector + in.U16() % 1024;
          break;
        case 2: {  // a file's header or data
          if (fs_->FsFileCount() == 0) continue;
          const int file = in.U8() % fs_->FsFileCount();
          offset = fs_->FsFileOffset(file) + in.U16() % (fs_->FsFileLength(file) + 1);
          break;
        }
        default:  // any metadata byte
          offset = in.U16() % (FileSystem::kFirstDataSector * kSector);
          break;
      }
      const std::uint8_t value = in.U8();
      if (offset >= StorageImage::kSize) continue;
      image_.Stored()[offset] =
          static_cast<std::uint8_t>(value + StorageImage::ScramblePattern[offset & 0xFF]);
      touchedByDamage_.OnFlashOperation(offset, 1);
    }
    Restart();
    expected_ = Files(*fs_);
  }

  void Format() {
    fs_->FsFormat();
    fs_->FsServiceUntilIdle();
    if (fs_->FsFileCount() != 0 || fs_->FsFreeSectors() != FileSystem::kDataSectors) Fail();
    expected_.clear();
    Restart();
    if (Files(*fs_) != expected_) Fail();
  }

  // Every reader at indexes and offsets from the input: inside the file,
  // and 0xFF beyond it.
  void Read(Input& in) {
    const int index = static_cast<int>(in.U16() % (fs_->FsFileCount() + 2)) - 1;
    const std::uint32_t offset = in.U32();
    std::array<std::uint8_t, 300> block;
    fs_->FsReadFile(index, offset, block);
    const std::uint32_t length = fs_->FsFileLength(index);
    const std::size_t inside =
        offset < length ? std::min<std::size_t>(block.size(), length - offset) : 0;
    for (std::size_t i = inside; i < block.size(); ++i) {
      if (block[i] != 0xFF) Fail();
    }
    std::array<char, 256> text;
    for (int field = -1; field <= 5; ++field) {
      const int n = fs_->FsGetHeaderField(index, field, std::span(text).first(in.U8() % 64 + 1));
      if (n > 0 && text[static_cast<std::size_t>(n - 1)] != '\0') Fail();
    }
    // A name that ended within its field's limit finds this file or an
    // earlier one of the same name.
    const int name = fs_->FsGetHeaderField(index, 0, text);
    if (name > 1 && name - 1 < FileSystem::kFieldLimits[0]) {
      const int found = fs_->FsFindFile(text.data());
      if (found < 0 || found > index) Fail();
    }
    const int header = fs_->FsHeaderLength(index);
    if (header < 0 || header > FileSystem::kHeaderWindow) Fail();
    std::array<std::uint8_t, 8> entry;
    if (fs_->FsReadEntry(index, entry) != (index >= 0 && index < fs_->FsFileCount() ? 1 : 0)) {
      Fail();
    }
  }

  void CheckAll() {
    CheckConsistent(*fs_);
    if (Files(*fs_) != expected_) Fail();
  }

  std::vector<std::uint32_t> DamagedSectors() const { return touchedByDamage_.sectors; }

 private:
  std::vector<Bytes> After(const std::optional<Bytes>& created, int deleted) const {
    std::vector<Bytes> after = expected_;
    if (created) after.push_back(*created);
    if (deleted >= 0) after.erase(after.begin() + deleted);
    return after;
  }

  void Commit(std::vector<Bytes> after) {
    expected_ = std::move(after);
    CheckAll();
  }

  // The RAM state is lost; flash must hold the files before the operation,
  // or, where it may have been committed, after it.
  void PowerCut(const std::optional<std::vector<Bytes>>& after) {
    Restart();
    const std::vector<Bytes> found = Files(*fs_);
    if (found == expected_) return;
    if (!after || found != *after) Fail();
    expected_ = found;
  }

  StorageImage& image_;
  std::optional<FileSystem> fs_;
  std::vector<Bytes> expected_;
  Touched touchedByDamage_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  Input in(std::span(data, size));
  {
    Session session(rig.image);
    for (std::size_t step = 0; step < kMaxSteps && !in.Empty(); ++step) {
      switch (in.U8() % 8) {
        case 0:
          session.Create(in, false);
          break;
        case 1:
          session.Delete(in, false);
          break;
        case 2:
          session.Create(in, true);
          break;
        case 3:
          session.Delete(in, true);
          break;
        case 4:
          session.Damage(in);
          break;
        case 5:
          session.Format();
          break;
        case 6:
          session.Read(in);
          break;
        default:
          session.Restart();
          session.CheckAll();
          break;
      }
    }
    // Damage bypasses the monitor; its sectors are erased with the rest.
    for (std::uint32_t s : session.DamagedSectors()) rig.touched.OnFlashOperation(s * kSector, 1);
  }

  // Everything placed or changed goes back to erased for the next input.
  rig.image.SetFlashMonitor(nullptr);
  for (std::uint32_t s : rig.touched.sectors) rig.image.EraseSector(s);
  rig.touched.Clear();
  rig.image.SetFlashMonitor(&rig.touched);
  return 0;
}
