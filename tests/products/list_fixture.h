#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "products/product_list.h"
#include "storage/file_system.h"
#include "storage/storage_image.h"
#include "support/fakes.h"

namespace zk::test {

// Records what the list asked of the locomotive slots and the radio engine.
class RecordingHooks final : public ProductListHooks {
 public:
  void FreeLocomotiveSlot(ProductAddress address) override { freed.push_back(address); }
  void RebuildRepeaterRoutes(const RepeaterAddresses& repeaters) override {
    routes.push_back(repeaters);
  }
  std::vector<ProductAddress> freed;
  std::vector<RepeaterAddresses> routes;
};

ProductRecord Product(ProductAddress address, const char* name,
                      std::uint8_t kind = PRODUCT_LOCOMOTIVE, const char* model = "VD-3S",
                      std::uint8_t capabilities = 0);

// List data: the count field (the records' number unless given) and the records.
std::vector<std::uint8_t> ListData(const std::vector<ProductRecord>& records, int count = -1);

// A mounted, empty file system on a fresh image and a product list on it.
class ProductListFixture : public ::testing::Test {
 protected:
  ProductListFixture();

  // Stores a file through the file system, header built from name and type.
  void StoreFile(const char* name, std::span<const std::uint8_t> data);
  void StoreList(std::span<const std::uint8_t> data) { StoreFile("Product List", data); }
  void StoreList(const std::vector<ProductRecord>& records) { StoreList(ListData(records)); }
  // Leaves no free sector.
  void FillStorage();

  // Data bytes of the list file found now; empty when there is none.
  std::vector<std::uint8_t> Data() const;
  // Addresses of the records in file order, as the count field announces them.
  std::vector<ProductAddress> Addresses() const;
  int ListCopies() const;
  std::uint32_t ListStartSector() const;

  // Main-loop passes: one file-system step, then `step`, until `step` says
  // it is done. Returns the number of passes.
  template <typename Step>
  int RunPasses(Step step, int limit = 200000) {
    for (int n = 1; n <= limit; ++n) {
      fs.FsService();
      if (step()) return n;
    }
    ADD_FAILURE() << "never finished";
    return limit;
  }
  int RunUpdate();
  int RunSort();
  ProductListStepResult RunAppend(const ProductRecord& record);
  ProductListStepResult RunRemove(ProductAddress address);

  MemoryStorageFile file;
  StorageImage image{file};
  FileSystem fs{image};
  RecordingHooks hooks;
  ProductList list{fs, hooks};
};

}  // namespace zk::test
