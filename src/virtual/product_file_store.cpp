/*
 * Turns a layout's file description into the bytes a product stores, the FileSystem header
 * followed by the data, and reads such bytes back into a StoredFile. The store keeps those files
 * in a table that is limited by a shared byte capacity and a file count. Used sums the sizes on
 * each call, so Free always follows the table as it is.
 */
#include "virtual/product_file_store.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "storage/file_system.h"

namespace zk {

std::vector<std::uint8_t> ProductFileStore::FileBytes(const ProductFileDescription& file) {
  std::array<std::uint8_t, FileSystem::kHeaderWindow> header{};
  const int length =
      FileSystem::FsBuildHeader(header, file.name.c_str(), file.type.c_str(), file.version.c_str());
  // A negative length means no header could be built; the empty result then fails Parse, whose
  // window is 0.
  if (length < 0) return {};
  std::vector<std::uint8_t> bytes(header.begin(), header.begin() + length);
  bytes.insert(bytes.end(), file.data.begin(), file.data.end());
  return bytes;
}

std::optional<StoredFile> ProductFileStore::Parse(std::vector<std::uint8_t> bytes) {
  // Only the first kHeaderWindow bytes are searched, or all of a shorter buffer.
  const std::size_t window = std::min<std::size_t>(bytes.size(), FileSystem::kHeaderWindow);
  if (window == 0 || bytes[0] != 0x02) return std::nullopt;
  std::array<std::string, FileSystem::kFieldLimits.size()> fields;
  std::size_t pos = 1;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(pos);
    const auto end = std::find(begin, bytes.begin() + static_cast<std::ptrdiff_t>(window), 0);
    // No NUL before the window's end means the field is unterminated or runs out of the header.
    if (end == bytes.begin() + static_cast<std::ptrdiff_t>(window)) return std::nullopt;
    fields[f].assign(begin, end);
    if (fields[f].size() > static_cast<std::size_t>(FileSystem::kFieldLimits[f]) ||
        fields[f].find('\x03') != std::string::npos) {
      return std::nullopt;
    }
    // Skips the field and its NUL: a name "ab" read from position 1 moves pos to 4.
    pos += fields[f].size() + 1;
  }
  // pos is checked against the window before bytes[pos] is read.
  if (pos >= window || bytes[pos] != 0x03 || fields[0].empty()) return std::nullopt;
  // Field 1 and any fields after field 3 are checked but not kept.
  return StoredFile{fields[0], fields[2], fields[3], std::move(bytes)};
}

std::uint32_t ProductFileStore::Used() const {
  return std::accumulate(
      files_.begin(), files_.end(), std::uint32_t{0},
      [](std::uint32_t sum, const StoredFile& file) { return sum + file.Size(); });
}

const StoredFile* ProductFileStore::At(std::size_t id) const {
  return id < files_.size() ? &files_[id] : nullptr;
}

int ProductFileStore::Find(std::string_view name) const {
  const auto it = std::ranges::find(files_, name, &StoredFile::name);
  return it == files_.end() ? -1 : static_cast<int>(it - files_.begin());
}

bool ProductFileStore::Put(StoredFile file) {
  const int old = Find(file.name);
  const std::uint32_t freed = old < 0 ? 0 : files_[static_cast<std::size_t>(old)].Size();
  const std::size_t count = files_.size() - (old < 0 ? 0 : 1);
  // A replaced file's room and slot count as free: with 200 bytes free and an old 600-byte file of
  // the same name, a 700-byte file fits.
  if (count >= kMaxFiles || file.Size() > Free() + freed) return false;
  // Erasing before the push moves the replaced file to the end, shifting the ids after its old
  // place.
  if (old >= 0) files_.erase(files_.begin() + old);
  files_.push_back(std::move(file));
  return true;
}

bool ProductFileStore::Remove(std::size_t id) {
  if (id >= files_.size()) return false;
  files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(id));
  return true;
}

}  // namespace zk
