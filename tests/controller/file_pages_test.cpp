// The copy and delete file pages on a whole controller on the demo layout:
// a demo file is chosen, copied to a locomotive and deleted again through
// touches only, and the locomotive's own file store read back as the
// layout reports it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "controller/demo_layout_fixture.h"
#include "ui/pages/radio/page_copy_file.h"
#include "ui/pages/radio/page_delete_file.h"
#include "virtual/product_file_store.h"
#include "virtual/product_maintenance.h"

namespace zk {
namespace {

constexpr std::uint32_t kUnionPacific = 0x00AB0001;
constexpr const char* kCopy = "KE PageCopyFile";
constexpr const char* kDelete = "KE PageDeleteFile";
constexpr const char* kUpdate = "KE PageSoftwareUpdate1";
constexpr const char* kInformation = "KE PageInformation";

class FilePagesTest : public test::DemoLayoutFixture {
 protected:
  // The locomotives and modules, whose files the pages copy and delete.
  bool Listed(const ProductDescription& product) const override {
    return product.kind == 1 || product.kind == 4;
  }

  // The software update page's way to a file page.
  void OpenFromUpdatePage(int button, PageId page) {
    c_->Pages.RequestedPage = kPageSoftwareUpdate1;
    Run(200);
    TapOn(kUpdate, button);
    ASSERT_EQ(Page(), page);
  }
  // The product's tile on the selection page, which `area` opened.
  void ChooseProduct(const char* layout, int area, std::uint32_t address, PageId back) {
    TapOn(layout, area);
    ASSERT_EQ(Page(), kPageSelectProduct);
    const auto& tiles = c_->Selection.Tiles;
    const auto tile = std::find(tiles.begin(), tiles.end(), address);
    ASSERT_NE(tile, tiles.end());
    const int i = static_cast<int>(tile - tiles.begin());
    TapAt((i % 2) * 160 + 80, 24 + (i / 2) * 60 + 30);
    ASSERT_EQ(Page(), back);
  }
  // A sound on the text selection page, which lists the controller's
  // sounds in storage order.
  void ChooseSound(const char* name) {
    int row = 0;
    for (int i = 0; i < c_->Fs.FsFileCount(); ++i) {
      std::array<char, 32> field{};
      c_->Fs.FsGetHeaderField(i, 2, field);
      if (std::string(field.data()) != "Sound") continue;
      c_->Fs.FsGetHeaderField(i, 0, field);
      if (std::string(field.data()) == name) break;
      ++row;
    }
    ASSERT_LT(row, 6);
    TapOn(kCopy, 6);  // "Select Sound"
    ASSERT_EQ(Page(), kPageSelectText);
    TapAt(160, 30 + 28 * row + 14);
    ASSERT_EQ(Page(), kPageCopyFile);
  }

  PageCopyFile& CopyPage() { return c_->AllPages.CopyFile; }
  PageDeleteFile& DeletePage() { return c_->AllPages.DeleteFile; }
  bool CopyRunning() { return CopyPage().PageState() >= PageCopyFile::kTakingControl; }

  std::vector<std::uint8_t> LocalFile(const char* name) {
    const int i = c_->Fs.FsFindFile(name);
    std::vector<std::uint8_t> bytes(i >= 0 ? c_->Fs.FsFileLength(i) : 0);
    if (i >= 0) c_->Fs.FsReadFile(i, 0, bytes);
    return bytes;
  }
  const StoredFile* ProductFile(std::uint32_t address, const char* name) {
    const ProductFileStore& store = layout_->World().FindProduct(address)->Maintenance()->Files();
    const int id = store.Find(name);
    return id >= 0 ? store.At(static_cast<std::size_t>(id)) : nullptr;
  }
  std::vector<std::string> LayoutFileNames(std::uint32_t address) const {
    std::vector<std::string> names;
    const nlohmann::json product = Product(address);
    for (const nlohmann::json& file : product["files"]) names.push_back(file["name"]);
    return names;
  }
  std::vector<std::string> ShownNames() {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < PageDeleteFile::kShown; ++k) {
      if (DeletePage().ShownName(k)[0] != '\0') names.push_back(DeletePage().ShownName(k));
    }
    return names;
  }
  bool Listing() {
    const std::uint8_t s = DeletePage().PageState();
    return s == PageDeleteFile::kListAsked || s == PageDeleteFile::kNameAsked;
  }
  void TapField(std::size_t k) {
    const Widget w = Field(kDelete, static_cast<int>(2 + k));
    TapAt(w.x + w.width / 2, w.y + w.height / 2);
  }
};

TEST_F(FilePagesTest, ADemoSoundCopiedToALocomotiveIsInItsListAndDeletedAgain) {
  OpenFromUpdatePage(5, kPageCopyFile);
  ChooseProduct(kCopy, 4, kUnionPacific, kPageCopyFile);
  EXPECT_TRUE(LabelShows(Field(kCopy, 3), "Union Pacific 844"));
  ChooseSound("Demo Bell");
  EXPECT_TRUE(LabelShows(Field(kCopy, 6), "Demo Bell"));
  EXPECT_EQ(CopyPage().PageState(), PageCopyFile::kReady);

  TapOn(kCopy, 9);
  ASSERT_TRUE(CopyRunning());
  ASSERT_TRUE(RunUntil([&] { return !CopyRunning(); }, 60'000));
  Run(200);
  EXPECT_EQ(Page(), kPageCopyFile);
  EXPECT_EQ(CopyPage().Progress(), PageCopyFile::kProgressMaximum);
  const StoredFile* copied = ProductFile(kUnionPacific, "Demo Bell");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->type, "Sound");
  EXPECT_EQ(copied->bytes, LocalFile("Demo Bell"));
  EXPECT_EQ(LayoutFileNames(kUnionPacific),
            (std::vector<std::string>{"UP 844", "UP 844 Chuff", "UP 844 Whistle", "Mars Light",
                                      "Demo Bell"}));

  // Again: the product's copy is replaced, not doubled.
  TapOn(kCopy, 9);
  ASSERT_TRUE(RunUntil([&] { return !CopyRunning(); }, 60'000));
  EXPECT_EQ(CopyPage().Progress(), PageCopyFile::kProgressMaximum);
  EXPECT_EQ(LayoutFileNames(kUnionPacific).size(), 5u);

  TapOn(kCopy, 2);
  ASSERT_EQ(Page(), kPageSoftwareUpdate1);
  TapOn(kUpdate, 6);
  ASSERT_EQ(Page(), kPageDeleteFile);
  ChooseProduct(kDelete, 4, kUnionPacific, kPageDeleteFile);
  TapOn(kDelete, 5);  // "Sound"
  ASSERT_TRUE(RunUntil([&] { return !Listing(); }, 10'000));
  EXPECT_EQ(ShownNames(),
            (std::vector<std::string>{"UP 844 Chuff", "UP 844 Whistle", "Demo Bell"}));
  EXPECT_TRUE(LabelShows(Field(kDelete, 4), "Demo Bell"));

  TapField(2);
  EXPECT_EQ(DeletePage().PageState(), PageDeleteFile::kReady);
  TapOn(kDelete, 9);
  ASSERT_TRUE(
      RunUntil([&] { return DeletePage().PageState() < PageDeleteFile::kListAsked; }, 30'000));
  Run(200);
  EXPECT_EQ(Page(), kPageDeleteFile);
  EXPECT_EQ(ProductFile(kUnionPacific, "Demo Bell"), nullptr);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"UP 844 Chuff", "UP 844 Whistle"}))
      << "the list is read again";
  EXPECT_EQ(LayoutFileNames(kUnionPacific).size(), 4u);
}

// Packets lost on the air: the copy ends either with the whole file on the
// locomotive and a full bar, or with the page saying why it did not.
TEST_F(FilePagesTest, OnLossyAirACopyArrivesWholeOrThePageReportsTheFailure) {
  int whole = 0;
  int reported = 0;
  layout_->World().Air().SetConditions({.dropPercent = 20});
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    OpenFromUpdatePage(5, kPageCopyFile);
    ChooseProduct(kCopy, 4, kUnionPacific, kPageCopyFile);
    ChooseSound("Demo Horn");
    TapOn(kCopy, 9);
    ASSERT_TRUE(RunUntil([&] { return !CopyRunning(); }, 300'000));
    Run(300);
    const StoredFile* copied = ProductFile(kUnionPacific, "Demo Horn");
    if (Page() == kPageInformation) {
      ++reported;
      EXPECT_STRNE(c_->AllPages.Information.Message(), "");
      TapOn(kInformation, 1);  // "Exit"
    } else {
      ++whole;
      EXPECT_EQ(CopyPage().Progress(), PageCopyFile::kProgressMaximum);
      ASSERT_NE(copied, nullptr);
    }
    if (copied != nullptr) {
      EXPECT_EQ(copied->bytes, LocalFile("Demo Horn")) << "never a torn file";
    }
  }
  EXPECT_EQ(whole + reported, 3);
}

// The controller's own files: the pictures it shows stay; a file whose
// deletion moves nothing (the last in storage) ends at a full bar.
TEST_F(FilePagesTest, TheControllersOwnFilesAreDeletedButItsPicturesKept) {
  OpenFromUpdatePage(6, kPageDeleteFile);
  ChooseProduct(kDelete, 4, kController, kPageDeleteFile);
  // The screen of six names that holds `name`, paged on with "More"; the
  // name's place on it, -1 when no screen holds it.
  const auto showing = [this](const char* name) {
    std::vector<std::string> names = ShownNames();
    for (int screen = 0; screen < 16 && std::ranges::find(names, name) == names.end(); ++screen) {
      TapOn(kDelete, 8);  // "More"
      names = ShownNames();
    }
    const auto at = std::ranges::find(names, name);
    return at == names.end() ? std::ptrdiff_t{-1} : at - names.begin();
  };
  TapOn(kDelete, 6);  // "Picture"
  const auto kept = showing("NotRecognized");
  ASSERT_GE(kept, 0);
  TapField(static_cast<std::size_t>(kept));
  TapOn(kDelete, 9);
  EXPECT_EQ(Page(), kPageInformation);
  EXPECT_STREQ(c_->AllPages.Information.Message(), "File In Use!");
  EXPECT_GE(c_->Fs.FsFindFile("NotRecognized"), 0);
  TapOn(kInformation, 1);  // "Exit"

  const std::vector<std::uint8_t> data(100, 0x80);
  WriteStorageFile("Last Sound", "Sound", "1", data);
  c_->Pages.RequestedPage = kPageDeleteFile;
  Run(200);
  TapOn(kDelete, 5);  // "Sound"
  const auto last = showing("Last Sound");
  ASSERT_GE(last, 0);
  TapField(static_cast<std::size_t>(last));
  TapOn(kDelete, 9);
  ASSERT_TRUE(
      RunUntil([&] { return DeletePage().PageState() < PageDeleteFile::kListAsked; }, 5'000));
  EXPECT_EQ(Page(), kPageDeleteFile);
  EXPECT_LT(c_->Fs.FsFindFile("Last Sound"), 0);
  EXPECT_GE(c_->Fs.FsFindFile("Demo Bell"), 0);
}

}  // namespace
}  // namespace zk
