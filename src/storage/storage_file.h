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
  // Whether the last Read found something in the file's place that it
  // could not read as a file: a pipe, a folder, a device, a file it may not
  // open. Never waits for a pipe's writer.
  virtual bool ReadRefused() const { return false; }

  // Replaces the file with `image`. Either the new file is complete on disk or
  // the old one is left exactly as it was; false reports the second case.
  virtual bool Save(std::span<const std::uint8_t> image) = 0;

  // Removes what saves cut short by a kill or a power loss left beside the
  // file, and nothing else. Only the holder of the single-instance guard may
  // call it: another copy's save may be under way. A file without temporaries
  // has nothing to remove.
  virtual void RemoveInterruptedSaves() {}

  // A damaged file is renamed aside, owner-only, so that no save replaces
  // it: "<file name>.damaged-<date and time>". `keptName` gets the new
  // name. False when it could not be kept; the file is then as it was.
  virtual bool KeepAside(std::span<char> /*keptName*/) { return false; }
};

}  // namespace zk
