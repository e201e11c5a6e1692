/*
 * Implements the shared helpers for product-list tests. Product and ListData build records and the
 * list's byte layout. ProductListFixture mounts a fresh file system, stores files through it and
 * reads the list file back. Each Run method repeats main-loop passes through RunPasses, one
 * file-system service and then one list step, until that step reports it is finished. Tests
 * therefore drive every stepwise list operation to its end in the same way.
 */
#include "list_fixture.h"

#include <algorithm>
#include <array>

#include "core/bytes.h"

namespace zk::test {

ProductRecord Product(ProductAddress address, const char* name, std::uint8_t kind,
                      const char* model, std::uint8_t capabilities) {
  ProductRecord r;
  r.Address = address;
  r.Kind = kind;
  CopyText(r.Model, model);
  CopyText(r.Name, name);
  // The same picture name and password go into every record, so records differ only in the fields
  // passed in.
  CopyText(r.PictureName, "KE Loco");
  CopyText(r.Password, "pw");
  r.Capabilities = capabilities;
  return r;
}

std::vector<std::uint8_t> ListData(const std::vector<ProductRecord>& records, int count) {
  std::vector<std::uint8_t> data(2 + records.size() * ProductRecord::kSize);
  // A 16-bit count sits at offset 0 and the records follow from offset 2, kSize bytes each. A
  // count given here can claim more or fewer records than are held.
  PutU16(data, 0, static_cast<std::uint16_t>(count < 0 ? records.size() : count));
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].ToBytes(
        std::span(data).subspan(2 + i * ProductRecord::kSize).first<ProductRecord::kSize>());
  }
  return data;
}

ProductListFixture::ProductListFixture() {
  // The mount is started, then serviced until idle, so every test begins on an empty, ready file
  // system.
  fs.FsMount();
  fs.FsServiceUntilIdle();
}

void ProductListFixture::StoreFile(const char* name, std::span<const std::uint8_t> data) {
  ASSERT_EQ(test::StoreFile(fs, test::WithHeader(name, name, "1", data)), kFsOk);
  ASSERT_EQ(fs.State(), FsState::Idle);
}

void ProductListFixture::FillStorage() {
  // The filler is 64 bytes short of the free sectors' 4096-byte total. The assertion checks that
  // the file, with its header, still leaves no free sector.
  const std::vector<std::uint8_t> filler(fs.FsFreeSectors() * 4096u - 64u, 0);
  StoreFile("Filler", filler);
  ASSERT_EQ(fs.FsFreeSectors(), 0);
}

std::vector<std::uint8_t> ProductListFixture::Data() const {
  const int index = fs.FsFindFile("Product List");
  if (index < 0) return {};
  const auto at = static_cast<std::uint32_t>(fs.FsHeaderLength(index));
  // A file shorter than its header gives empty data rather than an underflowing size.
  if (fs.FsFileLength(index) < at) return {};
  std::vector<std::uint8_t> data(fs.FsFileLength(index) - at);
  fs.FsReadFile(index, at, data);
  return data;
}

std::vector<ProductAddress> ProductListFixture::Addresses() const {
  const std::vector<std::uint8_t> data = Data();
  std::vector<ProductAddress> addresses;
  if (data.size() < 2) return addresses;
  // Takes the first four bytes of each record as its address, for as many records as the count
  // field gives.
  for (std::size_t i = 0; i < GetU16(data, 0); ++i) {
    addresses.push_back(GetU32(data, 2 + i * ProductRecord::kSize));
  }
  return addresses;
}

int ProductListFixture::ListCopies() const {
  int copies = 0;
  for (int i = 0; i < fs.FsFileCount(); ++i) {
    std::array<char, 32> name{};
    fs.FsGetHeaderField(i, 0, name);
    if (std::string(name.data()) == "Product List") ++copies;
  }
  return copies;
}

std::uint32_t ProductListFixture::ListStartSector() const {
  return fs.FsFileStartSector(fs.FsFindFile("Product List"));
}

int ProductListFixture::RunUpdate() {
  return RunPasses([this] {
    // An update is finished once the list stops reporting busy. The number of passes is returned.
    list.ProductListUpdateStep();
    return !list.ProductListBusy();
  });
}

int ProductListFixture::RunSort() {
  // The sort is started once, then stepped until ProductListSortStep returns true.
  list.ProductListStartSort();
  return RunPasses([this] { return list.ProductListSortStep(); });
}

ProductListStepResult ProductListFixture::RunAppend(const ProductRecord& record) {
  auto result = ProductListStepResult::Running;
  RunPasses([&] {
    // The last step result is kept so the caller sees whether the append or removal finished with
    // success or failure.
    result = list.ProductListAppendStep(record);
    return result != ProductListStepResult::Running;
  });
  return result;
}

ProductListStepResult ProductListFixture::RunRemove(ProductAddress address) {
  auto result = ProductListStepResult::Running;
  RunPasses([&] {
    result = list.ProductListRemoveStep(address);
    return result != ProductListStepResult::Running;
  });
  return result;
}

}  // namespace zk::test
