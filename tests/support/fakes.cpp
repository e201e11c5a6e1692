/*
 * Implements the test doubles from fakes.h: an in-memory storage file, a host that records message
 * boxes, and a temporary folder. It also implements the helpers StoreFile, which stores a file
 * through the file system's create-then-write protocol, and WithHeader, which builds a file with a
 * header.
 */
#include "support/fakes.h"

#include <algorithm>
#include <random>

#include "core/bytes.h"

namespace zk::test {

std::size_t MemoryStorageFile::Read(std::span<std::uint8_t> out) {
  // Reads nothing while the file is missing or refused.
  if (!exists || refused) return 0;
  const std::size_t n = std::min(out.size(), content.size());
  std::copy_n(content.begin(), n, out.begin());
  return n;
}

bool MemoryStorageFile::Save(std::span<const std::uint8_t> image) {
  // A failed save leaves the content, `exists` and the count as they were.
  if (failSaves) return false;
  content.assign(image.begin(), image.end());
  exists = true;
  ++saves;
  return true;
}

bool MemoryStorageFile::KeepAside(std::span<char> keptName) {
  if (failKeepAside || !exists) return false;
  // The content moves to `keptAside`, and the storage file then counts as missing.
  keptAside = std::move(content);
  content.clear();
  exists = false;
  CopyText(keptName, "ZK Simulator Storage.damaged-kept");
  return true;
}

void FakeHost::ShowMessageBox(const char* caption, const char* text) {
  boxes.push_back({caption, text});
}

int StoreFile(FileSystem& fs, std::span<const std::uint8_t> content, std::size_t chunk) {
  fs.FsServiceUntilIdle();
  if (const int r = fs.FsCreateFile(static_cast<std::uint32_t>(content.size())); r != kFsOk) {
    return r;
  }
  fs.FsServiceUntilIdle();
  std::size_t at = 0;
  // The do-while sends one empty write even when `content` is empty.
  do {
    const std::size_t n = std::min(chunk, content.size() - at);
    if (const int r = fs.FsWriteFile(content.subspan(at, n)); r != kFsOk) return r;
    fs.FsServiceUntilIdle();
    at += n;
  } while (at < content.size());
  return kFsOk;
}

std::vector<std::uint8_t> WithHeader(const char* name, const char* type, const char* version,
                                     std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> file(FileSystem::kHeaderWindow);
  const int length = FileSystem::FsBuildHeader(file, name, type, version);
  // A header length that is not positive adds no header, so the file holds only `data`.
  file.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

TempFolder::TempFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("zk-test-" + std::to_string(random()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Removal errors are swallowed, so the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace zk::test
