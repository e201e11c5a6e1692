// The stored button tables: found by address and version, a file that says
// more than it holds read only as far as it goes, and its rewrites sized from
// the records they write, leaving the old file whole when they cannot finish.
#include "products/button_definitions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "list_fixture.h"

namespace zk {
namespace {

// [count] then per locomotive [address][version][16 definitions].
struct StoredTable {
  // The first name is written into the first of the sixteen definitions only; the other fifteen
  // stay zero bytes.
  std::uint32_t address;
  std::uint16_t version;
  const char* firstName;
};

// Each record puts the address at offset 0, the version at offset 4 and the definitions from
// offset 6. A count given here overrides the table count, so a file can announce more records than
// it holds.
std::vector<std::uint8_t> ButtonsFile(const std::vector<StoredTable>& tables, int count = -1) {
  std::vector<std::uint8_t> data(1 + tables.size() * UserButtonsFile::kRecordSize);
  data[0] = static_cast<std::uint8_t>(count < 0 ? tables.size() : count);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::size_t at = 1 + i * UserButtonsFile::kRecordSize;
    PutU32(data, at, tables[i].address);
    PutU16(data, at + 4, tables[i].version);
    ButtonDefinition first;
    first.ButtonType = kButtonLight;
    CopyText(first.ButtonName, tables[i].firstName);
    WriteButtonDefinitionBytes(first,
                               std::span(data).subspan(at + 6).first<ButtonDefinition::kBytes>());
  }
  return data;
}

class UserButtonsFileTest : public test::ProductListFixture {
 protected:
  // The data after the header; empty without a file.
  std::vector<std::uint8_t> FileData() const {
    const int index = fs.FsFindFile(UserButtonsFile::kFileName);
    if (index < 0) return {};
    // The file length includes its header, so the data runs from FsHeaderLength to FsFileLength.
    const auto at = static_cast<std::uint32_t>(fs.FsHeaderLength(index));
    std::vector<std::uint8_t> data(fs.FsFileLength(index) - at);
    fs.FsReadFile(index, at, data);
    return data;
  }
  // "address:first name" per record, as the count byte announces them.
  std::vector<std::string> Records() const {
    const std::vector<std::uint8_t> data = FileData();
    std::vector<std::string> out;
    if (data.empty()) return out;
    // A stored file should be exactly as long as its count byte says. For example, a count of 2
    // means 1 + 2 * kRecordSize bytes.
    EXPECT_EQ(data.size(), 1 + data[0] * UserButtonsFile::kRecordSize) << "sized from its count";
    // The loop stops at the count or at the first record that would run past the data, whichever
    // comes first, so a cut file yields only whole records.
    for (std::size_t i = 0;
         i < data[0] && 1 + (i + 1) * UserButtonsFile::kRecordSize <= data.size(); ++i) {
      const std::size_t at = 1 + i * UserButtonsFile::kRecordSize;
      const ButtonDefinition first =
          ReadButtonDefinitionBytes(std::span(data).subspan(at + 6, ButtonDefinition::kBytes));
      out.push_back(std::to_string(GetU32(data, at)) + ":" + first.ButtonName.data());
    }
    return out;
  }
  // Counts files named kFileName by reading header field 0 of each. A rewrite that left its old
  // copy behind would show as 2.
  int Copies() const {
    int n = 0;
    for (int i = 0; i < fs.FsFileCount(); ++i) {
      std::array<char, 32> name{};
      fs.FsGetHeaderField(i, 0, name);
      if (std::string(name.data()) == UserButtonsFile::kFileName) ++n;
    }
    return n;
  }
  // Stores the default table with only the first name changed, always at version 7, which
  // Loaded(address, 7) then matches.
  TransferJobResult Store(std::uint32_t address, const char* firstName) {
    ButtonDefinitions table = DefaultButtonDefinitions();
    CopyText(table[0].ButtonName, firstName);
    return Run([&] { return writer.StoreStep(address, 7, table); });
  }
  TransferJobResult Remove(std::uint32_t address) {
    return Run([&] { return writer.RemoveStep(address); });
  }
  template <typename Step>
  TransferJobResult Run(Step step) {
    TransferJobResult result = TransferJobResult::Running;
    // RunPasses services the file system before each step and stops once the step returns anything
    // other than Running.
    RunPasses([&] { return (result = step()) != TransferJobResult::Running; });
    return result;
  }

  UserButtonsWriter writer{fs};

  // The first button's name as loaded, or "-" when nothing was loaded.
  std::string Loaded(std::uint32_t address, std::uint16_t version) {
    ButtonDefinitions table{};
    if (!UserButtonsFile::Load(fs, address, version, table)) return "-";
    return table[0].ButtonName.data();
  }
};

TEST_F(UserButtonsFileTest, FindsTheTableOfTheAddressAtItsVersion) {
  EXPECT_EQ(Loaded(0x101, 0), "-") << "no file";
  StoreFile(UserButtonsFile::kFileName,
            ButtonsFile({{0x101, 3, "Headlight"}, {0x102, 0, "Bell"}, {0x103, 1, "Ten chars!"}}));
  struct Case {
    std::uint32_t address;
    std::uint16_t version;
    const char* first;
  };
  // A version other than the stored one finds nothing, and so does an address that was never
  // stored.
  for (const Case& t : {Case{0x101, 3, "Headlight"}, Case{0x101, 4, "-"}, Case{0x102, 0, "Bell"},
                        Case{0x103, 1, "Ten chars!"}, Case{0x104, 0, "-"}}) {
    EXPECT_EQ(Loaded(t.address, t.version), t.first) << std::hex << t.address;
  }
}

TEST_F(UserButtonsFileTest, ACountBeyondTheFileReadsOnlyWhatIsThere) {
  // Announces 255 records but holds two. The cut leaves the first record whole, so only "Horn" can
  // be loaded, and nothing is read past the end.
  std::vector<std::uint8_t> data = ButtonsFile({{0x101, 0, "Horn"}, {0x102, 0, "Bell"}}, 255);
  data.resize(data.size() - 10);  // the second record cut short
  StoreFile(UserButtonsFile::kFileName, data);
  EXPECT_EQ(Loaded(0x101, 0), "Horn");
  EXPECT_EQ(Loaded(0x102, 0), "-");
}

TEST_F(UserButtonsFileTest, StoresReplaceTheirAddressOrAppendAndMakeAMissingFile) {
  // With no file present, the first store creates one holding a single record.
  ASSERT_EQ(Store(1, "One"), TransferJobResult::Done);
  EXPECT_EQ(Records(), std::vector<std::string>({"1:One"}));
  ASSERT_EQ(Store(2, "Two"), TransferJobResult::Done);
  // Storing an address that is already present replaces its record in the same position, and the
  // rewrite leaves exactly one copy of the file.
  ASSERT_EQ(Store(1, "Uno"), TransferJobResult::Done);
  EXPECT_EQ(Records(), std::vector<std::string>({"1:Uno", "2:Two"}));
  EXPECT_EQ(Loaded(1, 7), "Uno");
  EXPECT_EQ(Copies(), 1);
}

TEST_F(UserButtonsFileTest, RewritesCountOnlyTheRecordsTheFileHolds) {
  // Says 200, holds two, the second twice over for the same address.
  StoreFile(UserButtonsFile::kFileName,
            ButtonsFile({{5, 0, "Five"}, {6, 0, "Six"}, {6, 0, "Six again"}}, 200));
  // The two records for address 6 become one. Records' size check shows the rewrite counts two
  // records, not the 200 the old file announced.
  ASSERT_EQ(Store(6, "New six"), TransferJobResult::Done);
  EXPECT_EQ(Records(), std::vector<std::string>({"5:Five", "6:New six"}));
  ASSERT_EQ(Store(9, "Nine"), TransferJobResult::Done);
  EXPECT_EQ(Records(), std::vector<std::string>({"5:Five", "6:New six", "9:Nine"}));
  ASSERT_EQ(Remove(6), TransferJobResult::Done);
  EXPECT_EQ(Records(), std::vector<std::string>({"5:Five", "9:Nine"}));
}

TEST_F(UserButtonsFileTest, ARemovalWithoutARecordLeavesTheFileAlone) {
  StoreFile(UserButtonsFile::kFileName, ButtonsFile({{5, 0, "Five"}}));
  // A removal that matches nothing leaves the file at its start sector, so no rewrite took place.
  const std::uint32_t sector = fs.FsFileStartSector(fs.FsFindFile(UserButtonsFile::kFileName));
  ASSERT_EQ(Remove(8), TransferJobResult::Done);
  EXPECT_EQ(fs.FsFileStartSector(fs.FsFindFile(UserButtonsFile::kFileName)), sector);
  EXPECT_EQ(Records(), std::vector<std::string>({"5:Five"}));
}

TEST_F(UserButtonsFileTest, AFullStorageKeepsTheOldFile) {
  StoreFile(UserButtonsFile::kFileName, ButtonsFile({{5, 0, "Five"}, {6, 0, "Six"}}));
  const std::vector<std::uint8_t> before = FileData();
  // With no free sector, every rewrite fails. The old file stays byte for byte as a single copy,
  // and the file system is left Idle.
  FillStorage();
  EXPECT_EQ(Store(5, "New five"), TransferJobResult::Failed);
  EXPECT_EQ(Store(7, "Seven"), TransferJobResult::Failed);
  EXPECT_EQ(Remove(6), TransferJobResult::Failed);
  EXPECT_EQ(FileData(), before);
  EXPECT_EQ(Copies(), 1);
  EXPECT_EQ(fs.State(), FsState::Idle);
}

TEST_F(UserButtonsFileTest, AStoreIntoAFullTableIsAbandoned) {
  std::vector<StoredTable> tables;
  // The table is full at kMaxRecords. A new address fails and leaves the file unchanged, while
  // replacing address 3 keeps the count and succeeds.
  for (std::uint32_t a = 1; a <= UserButtonsFile::kMaxRecords; ++a) tables.push_back({a, 0, "x"});
  StoreFile(UserButtonsFile::kFileName, ButtonsFile(tables));
  const std::vector<std::uint8_t> before = FileData();
  EXPECT_EQ(Store(1000, "One more"), TransferJobResult::Failed);
  EXPECT_EQ(FileData(), before);
  EXPECT_EQ(Store(3, "Replaced"), TransferJobResult::Done) << "a replacement still fits";
  EXPECT_EQ(Loaded(3, 7), "Replaced");
}

}  // namespace
}  // namespace zk
