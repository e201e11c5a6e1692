// The stored button tables: found by address and version, and a file that
// says more than it holds is read only as far as it goes.
#include "products/button_definitions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "list_fixture.h"

namespace zk {
namespace {

// [count] then per locomotive [address][version][16 definitions].
struct StoredTable {
  std::uint32_t address;
  std::uint16_t version;
  const char* firstName;
};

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
  for (const Case& t : {Case{0x101, 3, "Headlight"}, Case{0x101, 4, "-"}, Case{0x102, 0, "Bell"},
                        Case{0x103, 1, "Ten chars!"}, Case{0x104, 0, "-"}}) {
    EXPECT_EQ(Loaded(t.address, t.version), t.first) << std::hex << t.address;
  }
}

TEST_F(UserButtonsFileTest, ACountBeyondTheFileReadsOnlyWhatIsThere) {
  std::vector<std::uint8_t> data = ButtonsFile({{0x101, 0, "Horn"}, {0x102, 0, "Bell"}}, 255);
  data.resize(data.size() - 10);  // the second record cut short
  StoreFile(UserButtonsFile::kFileName, data);
  EXPECT_EQ(Loaded(0x101, 0), "Horn");
  EXPECT_EQ(Loaded(0x102, 0), "-");
}

}  // namespace
}  // namespace zk
