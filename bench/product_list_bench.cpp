#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "products/product_list.h"
#include "storage/file_system.h"
#include "storage/storage_image.h"

namespace zk {
namespace {

// The image starts erased and is never saved.
class NoStorageFile final : public StorageFile {
 public:
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool Save(std::span<const std::uint8_t>) override { return false; }
};

class NoHooks final : public ProductListHooks {
 public:
  void FreeLocomotiveSlot(ProductAddress) override {}
  void RebuildRepeaterRoutes(const RepeaterAddresses&) override {}
};

void StoreFile(FileSystem& fs, const char* name, const std::vector<std::uint8_t>& data) {
  std::array<std::uint8_t, FileSystem::kHeaderWindow> header{};
  const int headerLength = FileSystem::FsBuildHeader(header, name, name, "1");
  fs.FsCreateFile(static_cast<std::uint32_t>(headerLength + data.size()));
  fs.FsServiceUntilIdle();
  fs.FsWriteFile(std::span(header).first(static_cast<std::size_t>(headerLength)));
  fs.FsServiceUntilIdle();
  for (std::size_t at = 0; at < data.size(); at += FileSystem::kMaxChunk) {
    const std::size_t n = std::min<std::size_t>(FileSystem::kMaxChunk, data.size() - at);
    fs.FsWriteFile(std::span(data).subspan(at, n));
    fs.FsServiceUntilIdle();
  }
}

// A storage as the controller has it in use: a hundred layout and picture
// files, then a list of 256 products with shuffled names.
struct Storage {
  NoStorageFile file;
  StorageImage image{file};
  FileSystem fs{image};
  NoHooks hooks;
  ProductList list{fs, hooks};

  explicit Storage(bool numericNames) {
    fs.FsMount();
    fs.FsServiceUntilIdle();
    for (int i = 0; i < 100; ++i) {
      StoreFile(fs, ("KE File " + std::to_string(i)).c_str(),
                std::vector<std::uint8_t>(3000, 0x55));
    }
    std::vector<int> order(ProductList::kMaxSortedRecords);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<std::uint8_t> data(2 + order.size() * ProductRecord::kSize);
    PutU16(data, 0, static_cast<std::uint16_t>(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i) {
      ProductRecord r;
      r.Address = static_cast<ProductAddress>(i + 1);
      r.Kind = PRODUCT_LOCOMOTIVE;
      char name[32];
      // Long shared prefixes make every comparison run deep into the name.
      std::snprintf(name, sizeof name,
                    numericNames ? "%d Class locomotive" : "Class locomotive %03d", order[i]);
      CopyText(r.Name, name);
      r.ToBytes(
          std::span(data).subspan(2 + i * ProductRecord::kSize).first<ProductRecord::kSize>());
    }
    StoreFile(fs, ProductList::kFileName, data);
  }
};

// One sort of 256 records, pass by pass as the main loop runs it: a
// file-system step and a sort step. The worst pass is what the screen and
// radio have to wait for. Every run makes the same passes, so each pass is
// taken at its fastest over the runs: a pass the machine preempted does not
// count as slow.
void BM_SortPasses(benchmark::State& state) {
  std::vector<double> fastest;
  for (auto _ : state) {
    state.PauseTiming();
    auto storage = std::make_unique<Storage>(state.range(0) != 0);
    storage->list.ProductListStartSort();
    state.ResumeTiming();
    bool finished = false;
    for (std::size_t pass = 0; !finished; ++pass) {
      const auto start = std::chrono::steady_clock::now();
      storage->fs.FsService();
      finished = storage->list.ProductListSortStep();
      const std::chrono::duration<double, std::micro> took =
          std::chrono::steady_clock::now() - start;
      if (pass == fastest.size()) fastest.push_back(took.count());
      fastest[pass] = std::min(fastest[pass], took.count());
    }
    state.PauseTiming();
    storage.reset();
    state.ResumeTiming();
  }
  double total = 0;
  for (const double t : fastest) total += t;
  state.counters["worst_pass_us"] = *std::max_element(fastest.begin(), fastest.end());
  state.counters["mean_pass_us"] = total / static_cast<double>(fastest.size());
  state.counters["passes"] = static_cast<double>(fastest.size());
}
BENCHMARK(BM_SortPasses)
    ->ArgName("numeric")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace
}  // namespace zk
