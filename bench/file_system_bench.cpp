#include <benchmark/benchmark.h>

#include <vector>

#include "storage/file_system.h"
#include "storage/storage_file.h"

namespace zk {
namespace {

class NoFile final : public StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool Save(std::span<const std::uint8_t>) override { return false; }
};

constexpr std::uint32_t kMiB = 1024 * 1024;

// The callers' protocol: create, then chunks of 256 bytes with the service
// run until it rests after each.
void WriteFile(FileSystem& fs, const std::vector<std::uint8_t>& content) {
  fs.FsCreateFile(static_cast<std::uint32_t>(content.size()));
  fs.FsServiceUntilIdle();
  for (std::size_t at = 0; at < content.size(); at += FileSystem::kMaxChunk) {
    fs.FsWriteFile(std::span(content).subspan(at, FileSystem::kMaxChunk));
    fs.FsServiceUntilIdle();
  }
}

std::vector<std::uint8_t> Content(std::size_t size) {
  std::vector<std::uint8_t> b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return b;
}

void BM_CreateAndWrite1MiBFile(benchmark::State& state) {
  NoFile file;
  StorageImage image(file);
  FileSystem fs(image);
  fs.FsMount();
  const auto content = Content(kMiB);
  for (auto _ : state) {
    fs.FsFormat();
    WriteFile(fs, content);
    benchmark::DoNotOptimize(fs.FsFileCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kMiB));
}
BENCHMARK(BM_CreateAndWrite1MiBFile)->Unit(benchmark::kMillisecond);

// Deleting the first of two 2 MiB files moves the second one down, 512
// sectors each followed by a superblock commit.
void BM_DeleteFirstOfTwo2MiBFiles(benchmark::State& state) {
  NoFile file;
  StorageImage image(file);
  FileSystem fs(image);
  fs.FsMount();
  const auto content = Content(2 * kMiB);
  for (auto _ : state) {
    state.PauseTiming();
    fs.FsFormat();
    WriteFile(fs, content);
    WriteFile(fs, content);
    state.ResumeTiming();
    fs.FsDeleteFile(0);
    fs.FsServiceUntilIdle();
    benchmark::DoNotOptimize(fs.FsFileCount());
  }
}
BENCHMARK(BM_DeleteFirstOfTwo2MiBFiles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zk
