#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "virtual/product_description.h"

namespace zk {

// A file as a product keeps it: the whole controller file, header first, as
// it travels over the air, with the header's name, type and version read out.
struct StoredFile {
  std::string name;
  std::string type;
  std::string version;
  std::vector<std::uint8_t> bytes;

  std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes.size()); }
};

// A product's small flash store: a table of files, each known by the name
// in its header, and a capacity in bytes they share. A file's id is its
// place in the table, so the ids behind a deleted file move down by one;
// the controller looks a file up by its name or a fresh list before use.
class ProductFileStore {
 public:
  // File lists carry one-byte ids.
  static constexpr std::size_t kMaxFiles = 255;
  static constexpr std::uint32_t kDefaultCapacity = kDefaultProductCapacity;

  explicit ProductFileStore(std::uint32_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // The whole file a layout describes: its header, then its data; empty when
  // the header's fields are too long for one.
  static std::vector<std::uint8_t> FileBytes(const ProductFileDescription& file);
  // Reads the header of a whole file: 0x02, five NUL-terminated fields within
  // their limits, 0x03, all in the first 256 bytes, and a name that is not
  // empty. Nothing for any other bytes.
  static std::optional<StoredFile> Parse(std::vector<std::uint8_t> bytes);

  std::uint32_t Capacity() const { return capacity_; }
  std::uint32_t Used() const;
  std::uint32_t Free() const { return capacity_ - Used(); }
  std::size_t Count() const { return files_.size(); }
  std::span<const StoredFile> Files() const { return files_; }
  // Null for an id beyond the table.
  const StoredFile* At(std::size_t id) const;
  // The id of the file with this name, or -1.
  int Find(std::string_view name) const;

  // Adds the file at the end of the table; a file of the same name is
  // replaced. False, and nothing changed, when it does not fit.
  bool Put(StoredFile file);
  bool Remove(std::size_t id);

 private:
  std::uint32_t capacity_;
  std::vector<StoredFile> files_;
};

}  // namespace zk
