#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/file_storage.h"
#include "platform/paths.h"
#include "storage/storage_image.h"

namespace zk {
namespace {

// Benchmarks write to a folder of their own under the system's temporary folder.
std::filesystem::path BenchFolder() {
  auto p = std::filesystem::temp_directory_path() / "zk-bench-storage";
  std::filesystem::create_directories(p);
  return p;
}

void BM_SaveStorageImage(benchmark::State& state) {
  DiskStorageFile file(BenchFolder() / "ZK Simulator Storage");
  StorageImage image(file);
  image.LoadStorageImage();
  for (auto _ : state) benchmark::DoNotOptimize(image.SaveStorageImage());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(StorageImage::kSize));
}
BENCHMARK(BM_SaveStorageImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadStorageImage(benchmark::State& state) {
  DiskStorageFile file(BenchFolder() / "ZK Simulator Storage");
  {
    StorageImage image(file);
    image.LoadStorageImage();
    image.SaveStorageImage();
  }
  for (auto _ : state) {
    StorageImage image(file);
    image.LoadStorageImage();
    benchmark::DoNotOptimize(image.StorageFromFile);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(StorageImage::kSize));
}
BENCHMARK(BM_LoadStorageImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick for the save: a copy of a file of the same size into a new
// file in the same folder, flushed to the disk as the save flushes its file.
void BM_DurableFileCopy(benchmark::State& state) {
  const auto from = BenchFolder() / "copy-source";
  const auto to = BenchFolder() / "copy-target";
  {
    std::ofstream out(from, std::ios::binary);
    std::vector<char> zeros(StorageImage::kSize);
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  for (auto _ : state) {
    std::filesystem::remove(to);
    std::filesystem::copy_file(from, to);
    const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) state.SkipWithError("the copy could not be flushed");
    if (fd >= 0) ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(StorageImage::kSize));
}
BENCHMARK(BM_DurableFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zk
