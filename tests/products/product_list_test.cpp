/*
 * Exercises ProductRecord's fixed byte layout, the number read from a product name, and
 * ProductList over the fixture's file system. The list lives in a file named "Product List": a
 * 2-byte count, then whole records of ProductRecord::kSize bytes, which RecordAt indexes. Sort,
 * update, append and remove are stepwise rewrites that the fixture's Run helpers drive while
 * servicing the file system. ListCopies checks that each rewrite ends with exactly one copy of the
 * list. The hooks record freed addresses and repeater route lists that the list hands out.
 */
#include "products/product_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "list_fixture.h"

namespace zk {
namespace {

using test::Product;
using test::ProductListFixture;

// Serialises through ToBytes into a vector of exactly kSize bytes, so records can be compared with
// file data.
std::vector<std::uint8_t> Bytes(const ProductRecord& r) {
  std::vector<std::uint8_t> b(ProductRecord::kSize);
  r.ToBytes(std::span(b).first<ProductRecord::kSize>());
  return b;
}

std::vector<std::uint8_t> RecordAt(const std::vector<std::uint8_t>& data, std::size_t i) {
  // Skips the 2-byte count, then i whole records.
  const auto at = data.begin() + static_cast<std::ptrdiff_t>(2 + i * ProductRecord::kSize);
  return {at, at + static_cast<std::ptrdiff_t>(ProductRecord::kSize)};
}

TEST(ProductRecord, FieldsSitAtTheirOffsetsAndTextsEndInsideTheirFields) {
  ProductRecord r = Product(0x12345678, "Yard", PRODUCT_ACCESSORY_MODULE, "XT-1", 3);
  CopyText(r.Password, "secret");
  r.Spare = 9;
  const auto b = Bytes(r);
  // Offsets: address at 0, kind at 4, model at 5, name at 37, picture at 69, password at 101,
  // capabilities at 114, spare at 115.
  EXPECT_EQ(GetU32(b, 0), 0x12345678u);
  EXPECT_EQ(b[4], PRODUCT_ACCESSORY_MODULE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[5])), "XT-1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[37])), "Yard");
  // "KE Loco" is the picture the fixture's Product gives by default.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[69])), "KE Loco");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[101])), "secret");
  EXPECT_EQ(b[114], 3);
  EXPECT_EQ(b[115], 9);
  EXPECT_EQ(Bytes(ProductRecord::FromBytes(std::span(b).first<ProductRecord::kSize>())), b);

  // Texts without a NUL in their field are cut at the field's last character.
  std::array<std::uint8_t, ProductRecord::kSize> full;
  full.fill('A');
  // 32-byte text fields keep 31 characters. The password field, running from 101 to 113, keeps 12.
  const ProductRecord cut = ProductRecord::FromBytes(full);
  EXPECT_EQ(cut.ModelText().size(), 31u);
  EXPECT_EQ(cut.NameText().size(), 31u);
  EXPECT_EQ(BoundedLength(cut.PictureName), 31u);
  EXPECT_EQ(BoundedLength(cut.Password), 12u);
}

TEST(ProductRecord, DccLocomotive) {
  const ProductRecord r = DccLocomotiveRecord(1234);
  EXPECT_EQ(r.Address, 1234u);
  EXPECT_EQ(r.Kind, PRODUCT_DCC_LOCOMOTIVE);
  EXPECT_EQ(r.ModelText(), "");
  EXPECT_EQ(r.NameText(), "No Name");
  EXPECT_STREQ(r.PictureName.data(), "KE Loco");
  EXPECT_STREQ(r.Password.data(), "");
  EXPECT_EQ(r.Capabilities, 0);
  EXPECT_EQ(r.Spare, 0);
}

// Digits make the number even with spaces or tabs between them ("1 2" is 12), and a leading minus
// is kept. A dot or a letter ends the number. Values are capped at 32767, and text without digits
// gives 0.
TEST(ProductNameValue, LeadingRunReadFromItsEnd) {
  const struct {
    const char* name;
    int value;
  } cases[] = {
      {"12 Express", 12},
      {"4.5", 4},
      {"-3", -3},
      {"", 0},
      {"Abe", 0},
      {"007", 7},
      {"1 2", 12},
      {"3\t4x9", 34},
      {"1.2.3", 1},
      {"99999", 32767},
      {"1000000", 32767},
      {"5-", 5},
      {"123456789012", 32767},
  };
  for (const auto& c : cases) {
    std::array<char, 32> name{};
    CopyText(name, c.name);
    EXPECT_EQ(ProductNameValue(name), c.value) << c.name;
  }
  // Thirty-two nines with no NUL still cap at 32767 without reading past the array.
  std::array<char, 32> noNul;
  noNul.fill('9');
  EXPECT_EQ(ProductNameValue(noNul), 32767);
}

TEST_F(ProductListFixture, EnsureFileCreatesAnEmptyListOnce) {
  EXPECT_EQ(list.ProductListCount(), 0);
  EXPECT_FALSE(list.ProductListContains(1));
  ASSERT_TRUE(list.ProductListEnsureFile());
  const int index = fs.FsFindFile("Product List");
  ASSERT_GE(index, 0);
  // FsBuildHeader fills 32 bytes, and the two zero bytes after it are the empty count, making the
  // 34-byte file.
  std::array<std::uint8_t, 34> expected{};
  ASSERT_EQ(FileSystem::FsBuildHeader(expected, "Product List", "Product List", "1"), 32);
  std::array<std::uint8_t, 34> stored{};
  ASSERT_EQ(fs.FsFileLength(index), 34u);
  fs.FsReadFile(index, 0, stored);
  EXPECT_EQ(stored, expected);

  // A second call finds the file and adds nothing.
  ASSERT_TRUE(list.ProductListEnsureFile());
  EXPECT_EQ(fs.FsFileCount(), 1);
}

// The window closed after a rewrite committed its new copy and before the old
// copy's deletion was committed.
TEST_F(ProductListFixture, EnsureFileFinishesARewriteCutShortByTheStop) {
  // The second StoreList leaves both copies, with an unrelated file between them.
  StoreList({Product(1, "old")});
  StoreFile("Picture", std::vector<std::uint8_t>(5000, 0x11));
  StoreList({Product(1, "new"), Product(2, "added")});
  ASSERT_TRUE(list.ProductListEnsureFile());
  // The later copy, holding 1 and 2, is kept, and the other is removed.
  EXPECT_EQ(ListCopies(), 1);
  EXPECT_EQ(Addresses(), std::vector<ProductAddress>({1, 2}));
  EXPECT_GE(fs.FsFindFile("Picture"), 0);
}

TEST_F(ProductListFixture, LookupsTakeTheFirstMatchInFileOrder) {
  // Address 1 appears twice, as records 0 and 2. Lookups by address return the first.
  StoreList({Product(1, "A"), Product(2, "B", PRODUCT_POWER_SUPPLY), Product(1, "C"),
             Product(3, "D", PRODUCT_CONTROLLER), Product(4, "E", PRODUCT_POWER_SUPPLY)});
  ProductRecord r;
  ASSERT_TRUE(list.ProductListFind(1, r));
  EXPECT_EQ(r.NameText(), "A");
  EXPECT_FALSE(list.ProductListFind(5, r));
  EXPECT_TRUE(list.ProductListContains(3));
  EXPECT_FALSE(list.ProductListContains(0));

  // ReadRecord is indexed by position from 0. Index 5 and index −1 are both out of range.
  ASSERT_TRUE(list.ProductListReadRecord(4, r));
  EXPECT_EQ(r.NameText(), "E");
  EXPECT_FALSE(list.ProductListReadRecord(5, r));
  EXPECT_FALSE(list.ProductListReadRecord(-1, r));
  EXPECT_EQ(list.ProductListCount(), 5);

  EXPECT_EQ(list.ProductListCountKind(PRODUCT_LOCOMOTIVE), 2);
  EXPECT_EQ(list.ProductListCountKind(PRODUCT_POWER_SUPPLY), 2);
  EXPECT_EQ(list.ProductListCountKind(PRODUCT_DCC_COMMAND_STATION), 0);

  // FindOfKind matches kind and address together. FindNthOfKind counts matches of the kind from 0,
  // so loco 1 is "C" and power supply 1 is "E".
  ASSERT_TRUE(list.ProductListFindOfKind(PRODUCT_POWER_SUPPLY, 4, r));
  EXPECT_EQ(r.NameText(), "E");
  EXPECT_FALSE(list.ProductListFindOfKind(PRODUCT_LOCOMOTIVE, 2, r));
  ASSERT_TRUE(list.ProductListFindNthOfKind(PRODUCT_POWER_SUPPLY, 1, r));
  EXPECT_EQ(r.NameText(), "E");
  ASSERT_TRUE(list.ProductListFindNthOfKind(PRODUCT_LOCOMOTIVE, 1, r));
  EXPECT_EQ(r.NameText(), "C");
  EXPECT_FALSE(list.ProductListFindNthOfKind(PRODUCT_POWER_SUPPLY, 2, r));
}

// Count fields and lengths that disagree: everything stays inside the data,
// and a rewrite writes only the records the file really holds.
TEST_F(ProductListFixture, CountBeyondTheDataReadsOnlyWholeRecords) {
  const std::vector<ProductRecord> three = {Product(1, "c"), Product(2, "b"), Product(3, "a")};
  // The count field claims 500 records, but only three whole records follow.
  std::vector<std::uint8_t> data = test::ListData(three, 500);
  data.resize(data.size() + 50, 0x00);  // and a torn fourth record
  StoreList(data);
  // Only whole records count, so the zeros of the torn fourth one never read as address 0.
  EXPECT_EQ(list.ProductListCount(), 3);
  EXPECT_TRUE(list.ProductListContains(3));
  EXPECT_FALSE(list.ProductListContains(0));
  EXPECT_EQ(list.ProductListCountKind(PRODUCT_LOCOMOTIVE), 3);

  RunSort();
  // The rewrite holds three records sorted by name (a, b, c), and the 50 torn bytes are dropped.
  EXPECT_EQ(Data(), test::ListData({three[2], three[1], three[0]}));
  EXPECT_EQ(ListCopies(), 1);
}

TEST_F(ProductListFixture, DataShorterThanTheCountFieldIsAnEmptyList) {
  // A single byte cannot hold the count, so the list reads as empty and a sort rewrites it as a
  // zero count.
  StoreList(std::vector<std::uint8_t>{0x05});
  EXPECT_EQ(list.ProductListCount(), 0);
  EXPECT_FALSE(list.ProductListContains(0xFFFFFFFF));
  RunSort();
  EXPECT_EQ(Data(), std::vector<std::uint8_t>({0, 0}));
}

struct SortCase {
  std::vector<const char*> names;      // records get addresses 1, 2, ... in this order
  std::vector<ProductAddress> sorted;  // addresses after the sort
};

TEST_F(ProductListFixture, SortPutsNumbersFirstThenNamesLaterRecordFirstOnTies) {
  // Trace: "7" and "07" are both 7, so the later record wins the tie. Numbers come first by value,
  // then the empty name, then names bytewise, with "Abe" before "abe". "-3" sorts after the
  // numbers, and an empty list stays empty.
  const SortCase cases[] = {
      {{"7", "07"}, {2, 1}},
      {{"07", "7"}, {2, 1}},
      {{"10", "9", "Abe", "abe", ""}, {2, 1, 5, 3, 4}},
      {{"abe", "abe", "abe"}, {3, 2, 1}},
      {{"12 Express", "4.5", "3", "-3"}, {3, 2, 1, 4}},
      // Bytes above 0x7F compare as negative, below the empty name.
      {{"b", "\xC9tienne", "", "a"}, {2, 3, 4, 1}},
      {{}, {}},
  };
  for (const SortCase& c : cases) {
    std::vector<ProductRecord> records;
    for (const char* name : c.names) {
      records.push_back(Product(static_cast<ProductAddress>(records.size() + 1), name));
    }
    const std::vector<std::uint8_t> before = test::ListData(records);
    StoreList(before);
    RunSort();
    ASSERT_EQ(Addresses(), c.sorted) << c.names.size();
    const std::vector<std::uint8_t> after = Data();
    // A sort moves records only: the size is the same and each record is byte for byte its
    // original.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < c.sorted.size(); ++i) {
      EXPECT_EQ(RecordAt(after, i), Bytes(records[c.sorted[i] - 1])) << i;
    }
    EXPECT_EQ(ListCopies(), 1);
    // Next case starts from an empty file system.
    fs.FsServiceUntilIdle();
    ASSERT_EQ(fs.FsDeleteFile(fs.FsFindFile("Product List")), kFsOk);
    fs.FsServiceUntilIdle();
  }
}

TEST_F(ProductListFixture, SortLeavesMoreThan256RecordsAlone) {
  std::vector<ProductRecord> records;
  // 257 records, one more than the sort handles.
  for (ProductAddress a = 257; a > 0; --a) records.push_back(Product(a, std::to_string(a).c_str()));
  StoreList(records);
  const std::uint32_t sector = ListStartSector();
  // The sort reports 1 and leaves the data and its start sector as they were, so nothing was
  // rewritten.
  EXPECT_EQ(RunSort(), 1);
  EXPECT_EQ(Data(), test::ListData(records));
  EXPECT_EQ(ListStartSector(), sector);
}

TEST_F(ProductListFixture, SortWithANameFillingItsFieldWritesEveryRecordOnce) {
  ProductRecord longName = Product(1, "");
  longName.Name.fill('z');
  std::vector<std::uint8_t> data = test::ListData({longName, Product(2, "y")});
  // The raw field is forced to 32 'z' bytes with no NUL, whatever ToBytes writes there.
  std::fill_n(data.begin() + 2 + ProductRecord::kNameAt, 32, 'z');
  StoreList(data);
  RunSort();
  EXPECT_EQ(Addresses(), std::vector<ProductAddress>({2, 1}));
  // The long name sorts after "y", and all 32 of its bytes are written once, unchanged.
  EXPECT_EQ(RecordAt(Data(), 1), RecordAt(data, 0));
}

TEST_F(ProductListFixture, PendingChangesReachTheirRecordOnly) {
  const std::vector<ProductRecord> records = {Product(1, "Alpha"), Product(2, "Bravo"),
                                              Product(3, "Charlie")};
  StoreList(records);
  // The password is longer than the 12 characters the field keeps.
  list.ProductListSetPendingPassword(2, "a-password-far-too-long");
  list.ProductListSetPendingPicture(2, "Tender");
  list.ProductListSetPendingCapabilities(2, CAPABILITY_REPEATER);
  ASSERT_TRUE(list.ProductListStartUpdate());
  EXPECT_TRUE(list.ProductListBusy());
  // A second start while the first update runs is refused.
  EXPECT_FALSE(list.ProductListStartUpdate());
  RunUpdate();
  EXPECT_EQ(list.PendingFlags(), 0);

  ProductRecord changed = records[1];
  // Cleared first so the picture's trailing bytes are zero, as the rewrite leaves them.
  changed.PictureName = {};
  CopyText(changed.Password, "a-password-far-too-long");
  CopyText(changed.PictureName, "Tender");
  changed.Capabilities = CAPABILITY_REPEATER;
  EXPECT_EQ(Data(), test::ListData({records[0], changed, records[2]}));
  EXPECT_EQ(std::string(changed.Password.data()), "a-password-f");
  EXPECT_EQ(ListCopies(), 1);

  // A new name is applied and sorts the list.
  list.ProductListSetPendingName(3, "Able");
  ASSERT_TRUE(list.ProductListStartUpdate());
  RunUpdate();
  ProductRecord renamed = records[2];
  renamed.Name = {};
  CopyText(renamed.Name, "Able");
  EXPECT_EQ(Addresses(), std::vector<ProductAddress>({3, 1, 2}));
  EXPECT_EQ(Data(), test::ListData({renamed, records[0], changed}));
  EXPECT_FALSE(list.ProductListBusy());
}

TEST_F(ProductListFixture, LookupsDuringARewriteReadTheOldCopy) {
  StoreList({Product(1, "Alpha"), Product(2, "Bravo")});
  list.ProductListSetPendingName(1, "Zulu");
  list.ProductListStartUpdate();
  fs.FsService();
  list.ProductListUpdateStep();
  // After one service and one update step the new copy is still being written.
  ASSERT_EQ(fs.State(), FsState::Writing);
  ProductRecord r;
  ASSERT_TRUE(list.ProductListFind(1, r));
  // Until the rewrite commits, lookups read the old copy.
  EXPECT_EQ(r.NameText(), "Alpha");
  EXPECT_EQ(list.ProductListCount(), 2);
  RunUpdate();
  ASSERT_TRUE(list.ProductListFind(1, r));
  EXPECT_EQ(r.NameText(), "Zulu");
}

TEST_F(ProductListFixture, ChangesForAnAbsentProductLeaveTheRecordsAsTheyAre) {
  const std::vector<ProductRecord> records = {Product(1, "b"), Product(2, "a")};
  StoreList(records);

  // A new name only sorts.
  list.ProductListSetPendingName(99, "x");
  list.ProductListStartUpdate();
  RunUpdate();
  EXPECT_EQ(Data(), test::ListData({records[1], records[0]}));

  // Other changes copy the file byte for byte and are then forgotten: they
  // never reach the product of a later update.
  const std::vector<std::uint8_t> sorted = Data();
  // A change for an absent product copies the file unchanged.
  list.ProductListSetPendingPassword(99, "stale");
  list.ProductListStartUpdate();
  RunUpdate();
  EXPECT_EQ(Data(), sorted);
  list.ProductListSetPendingCapabilities(1, CAPABILITY_REPEATER);
  list.ProductListStartUpdate();
  RunUpdate();
  ProductRecord r;
  ASSERT_TRUE(list.ProductListFind(1, r));
  // The stale password never reaches product 1 in the later update; only the new capability does.
  EXPECT_STREQ(r.Password.data(), "pw");
  EXPECT_EQ(r.Capabilities, CAPABILITY_REPEATER);
}

TEST_F(ProductListFixture, UpdateWithoutAListEndsAtOnce) {
  list.ProductListSetPendingName(1, "x");
  list.ProductListStartUpdate();
  // With no list file the update ends on its first step, and its pending changes are dropped.
  EXPECT_EQ(RunUpdate(), 1);
  EXPECT_EQ(list.PendingFlags(), 0);
  EXPECT_EQ(fs.FsFileCount(), 0);
}

// A transfer abort remounts the file system in the middle of a rewrite: the
// rewrite ends, and the old list is found again.
TEST_F(ProductListFixture, RewriteAbandonedByARemountLeavesTheOldList) {
  const std::vector<ProductRecord> records = {Product(1, "b"), Product(2, "a"), Product(3, "c")};
  StoreList(records);
  list.ProductListSetPendingName(1, "z");
  list.ProductListStartUpdate();
  // Three steps leave the rewrite unfinished when the remount comes.
  for (int i = 0; i < 3; ++i) {
    fs.FsService();
    list.ProductListUpdateStep();
  }
  fs.FsRemount();
  RunUpdate();
  EXPECT_EQ(fs.State(), FsState::Idle);
  EXPECT_EQ(Data(), test::ListData(records));
  EXPECT_EQ(ListCopies(), 1);
}

TEST_F(ProductListFixture, AppendAddsTheRecordKeepsTheOthersAndSorts) {
  const std::vector<ProductRecord> records = {Product(2, "Bravo"), Product(4, "Delta")};
  StoreList(records);
  const ProductRecord added = Product(3, "Charlie", PRODUCT_POWER_SUPPLY, "EBX-75");
  // The added record lands between Bravo and Delta by name.
  EXPECT_EQ(RunAppend(added), ProductListStepResult::Done);
  EXPECT_EQ(Data(), test::ListData({records[0], added, records[1]}));
  EXPECT_EQ(ListCopies(), 1);
  // A record without the repeater capability touches neither hook.
  EXPECT_TRUE(hooks.routes.empty());
  EXPECT_TRUE(hooks.freed.empty());
}

TEST_F(ProductListFixture, AppendWithoutAListCreatesIt) {
  const ProductRecord added = DccLocomotiveRecord(3);
  EXPECT_EQ(RunAppend(added), ProductListStepResult::Done);
  EXPECT_EQ(Data(), test::ListData({added}));
}

TEST_F(ProductListFixture, AppendedRepeaterTakesTheFirstOrSecondFreePlace) {
  constexpr ProductAddress kNew = 0x0A0B0C0D;
  // A repeater takes the first zero among the first two places. With both of them full, or the
  // address already listed, nothing changes. A product without the repeater capability is never
  // listed.
  const struct {
    RepeaterAddresses before;
    std::uint8_t capabilities;
    RepeaterAddresses after;
  } cases[] = {
      {{0, 0, 0, 0}, CAPABILITY_REPEATER, {kNew, 0, 0, 0}},
      {{7, 0, 0, 0}, CAPABILITY_REPEATER, {7, kNew, 0, 0}},
      {{0, 8, 0, 0}, CAPABILITY_REPEATER, {kNew, 8, 0, 0}},
      {{7, 8, 0, 0}, CAPABILITY_REPEATER, {7, 8, 0, 0}},
      {{kNew, 0, 0, 0}, CAPABILITY_REPEATER, {kNew, 0, 0, 0}},
      {{0, 0, 0, 0}, CAPABILITY_ACCESSORY_PROGRAM, {0, 0, 0, 0}},
  };
  // An empty list is stored once, so each case's append adds another record with the same address.
  StoreList(std::vector<ProductRecord>{});
  for (const auto& c : cases) {
    hooks.routes.clear();
    list.RepeaterList = c.before;
    const ProductRecord added =
        Product(kNew, "Relay", PRODUCT_ACCESSORY_MODULE, "XT-1", c.capabilities);
    ASSERT_EQ(RunAppend(added), ProductListStepResult::Done);
    EXPECT_EQ(list.RepeaterList, c.after);
    if (c.after != c.before) {
      ASSERT_EQ(hooks.routes.size(), 1u);
      // The routes hook gets the new repeater list, and only when the list changed.
      EXPECT_EQ(hooks.routes[0], c.after);
    } else {
      EXPECT_TRUE(hooks.routes.empty());
    }
  }
}

TEST_F(ProductListFixture, RemoveTakesOutEveryRecordWithTheAddress) {
  const std::vector<ProductRecord> records = {Product(1, "a"), Product(2, "b"),
                                              Product(1, "c", PRODUCT_DCC_LOCOMOTIVE, ""),
                                              Product(3, "d")};
  StoreList(records);
  list.RepeaterList = {1, 3, 0, 0};
  EXPECT_EQ(RunRemove(1), ProductListStepResult::Done);
  // Both records with address 1 go, the DCC one included.
  EXPECT_EQ(Data(), test::ListData({records[1], records[3]}));
  EXPECT_EQ(ListCopies(), 1);
  // The freed hook is told the address once, not once per record.
  EXPECT_EQ(hooks.freed, std::vector<ProductAddress>({1}));
  // The removed address leaves the repeater list and the entries after it move up.
  EXPECT_EQ(list.RepeaterList, RepeaterAddresses({3, 0, 0, 0}));
  ASSERT_EQ(hooks.routes.size(), 1u);
  EXPECT_EQ(hooks.routes[0], list.RepeaterList);

  EXPECT_EQ(RunRemove(2), ProductListStepResult::Done);
  EXPECT_EQ(RunRemove(3), ProductListStepResult::Done);
  // Removing the last records leaves a zero count, not a deleted file.
  EXPECT_EQ(Data(), std::vector<std::uint8_t>({0, 0}));
}

TEST_F(ProductListFixture, RemovingAnAbsentAddressDoesNotRewrite) {
  const std::vector<ProductRecord> records = {Product(1, "a"), Product(2, "b")};
  StoreList(records);
  const std::uint32_t sector = ListStartSector();
  const std::uint16_t free = fs.FsFreeSectors();
  // A single step finishes because no record matches.
  EXPECT_EQ(list.ProductListRemoveStep(9), ProductListStepResult::Done);
  EXPECT_EQ(Data(), test::ListData(records));
  EXPECT_EQ(ListStartSector(), sector);
  EXPECT_EQ(fs.FsFreeSectors(), free);
  // The freed hook is still told about the absent address.
  EXPECT_EQ(hooks.freed, std::vector<ProductAddress>({9}));
}

TEST_F(ProductListFixture, WithNoFreeSectorEveryRewriteKeepsTheOldList) {
  const std::vector<ProductRecord> records = {Product(1, "b"), Product(2, "a")};
  StoreList(records);
  FillStorage();
  const std::vector<std::uint8_t> before = Data();

  list.ProductListSetPendingName(1, "c");
  list.ProductListStartUpdate();
  RunUpdate();
  // The update gives up and drops its pending changes, leaving the list as it was.
  EXPECT_EQ(list.PendingFlags(), 0);
  EXPECT_EQ(Data(), before);

  RunSort();
  EXPECT_EQ(Data(), before);
  EXPECT_EQ(RunAppend(Product(3, "c")), ProductListStepResult::Failed);
  EXPECT_EQ(Data(), before);
  // Append and remove report Failed, and remove does not tell the freed hook.
  EXPECT_EQ(RunRemove(1), ProductListStepResult::Failed);
  EXPECT_EQ(Data(), before);
  EXPECT_TRUE(hooks.freed.empty());
  EXPECT_EQ(ListCopies(), 1);
  EXPECT_EQ(fs.State(), FsState::Idle);
}

TEST_F(ProductListFixture, RemoveAllDeletesTheListAndEnsureMakesItEmpty) {
  StoreList({Product(1, "a")});
  ASSERT_TRUE(list.ProductListRemoveAll());
  // The deletion takes effect only once the file system has been serviced.
  fs.FsServiceUntilIdle();
  EXPECT_LT(fs.FsFindFile("Product List"), 0);
  ASSERT_TRUE(list.ProductListEnsureFile());
  EXPECT_EQ(Data(), std::vector<std::uint8_t>({0, 0}));
}

TEST_F(ProductListFixture, LastSelectedProducts) {
  // Adding 1 to 7 keeps the six newest, newest first, and drops 1.
  for (ProductAddress a = 1; a <= 7; ++a) list.LastSelectedProductsAdd(a);
  const std::array<ProductAddress, 6> full = {7, 6, 5, 4, 3, 2};
  EXPECT_EQ(list.LastSelectedProducts, full);
  // An address already present keeps its place, and 0 is not added.
  list.LastSelectedProductsAdd(4);
  list.LastSelectedProductsAdd(0);
  EXPECT_EQ(list.LastSelectedProducts, full);
  list.LastSelectedProductsClear();
  EXPECT_EQ(list.LastSelectedProducts, (std::array<ProductAddress, 6>{}));
  list.LastSelectedProductsAdd(9);
  EXPECT_EQ(list.LastSelectedProducts, (std::array<ProductAddress, 6>{9, 0, 0, 0, 0, 0}));
}

TEST_F(ProductListFixture, RepeaterListPurgeKeepsOrderAndMovesUp) {
  // With no list stored, every repeater address is absent and purged.
  list.RepeaterList = {1, 2, 3, 0};
  list.RepeaterListPurge();
  EXPECT_EQ(list.RepeaterList, RepeaterAddresses({0, 0, 0, 0}));

  StoreList({Product(1, "a"), Product(3, "c"), Product(4, "d")});
  // Addresses not in the list are dropped and zeros are squeezed out, as in 0, 4, 9, 1 becoming 4,
  // 1. Survivors keep their order and move to the front.
  const struct {
    RepeaterAddresses before, after;
  } cases[] = {
      {{1, 2, 3, 0}, {1, 3, 0, 0}},
      {{0, 4, 9, 1}, {4, 1, 0, 0}},
      {{4, 3, 1, 0}, {4, 3, 1, 0}},
  };
  for (const auto& c : cases) {
    list.RepeaterList = c.before;
    list.RepeaterListPurge();
    EXPECT_EQ(list.RepeaterList, c.after);
  }
}

}  // namespace
}  // namespace zk
