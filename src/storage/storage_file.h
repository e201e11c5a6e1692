#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zk {

// The disk file that keeps the storage image between runs.
class StorageFile {
 public:
  virtual ~StorageFile() = default;

  // Reads up to out.size() bytes from the start of the file; returns how many
  // were read (0 when the file is missing or cannot be opened).
  virtual std::size_t Read(std::span<std::uint8_t> out) = 0;

  // Replaces the file with `image`. Either the new file is complete on disk or
  // the old one is left exactly as it was; false reports the second case.
  virtual bool Save(std::span<const std::uint8_t> image) = 0;

  // Removes what saves cut short by a kill or a power loss left beside the
  // file, and nothing else. Only the holder of the single-instance guard may
  // call it: another copy's save may be under way. A file without temporaries
  // has nothing to remove.
  virtual void RemoveInterruptedSaves() {}
};

}  // namespace zk
