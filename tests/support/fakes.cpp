#include "support/fakes.h"

#include <algorithm>
#include <random>

namespace zk::test {

std::size_t MemoryStorageFile::Read(std::span<std::uint8_t> out) {
  if (!exists) return 0;
  const std::size_t n = std::min(out.size(), content.size());
  std::copy_n(content.begin(), n, out.begin());
  return n;
}

bool MemoryStorageFile::Save(std::span<const std::uint8_t> image) {
  if (failSaves) return false;
  content.assign(image.begin(), image.end());
  exists = true;
  ++saves;
  return true;
}

void FakeHost::ShowMessageBox(const char* caption, const char* text) {
  boxes.push_back({caption, text});
}

TempFolder::TempFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("zk-test-" + std::to_string(random()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace zk::test
