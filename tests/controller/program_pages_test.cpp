// The program update and reset password pages on a whole controller on the
// demo layout, worked through touches only: from the tools page to the page,
// the product picked on the selection page, and the products' own state read
// back as the layout reports it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/demo_layout_fixture.h"
#include "radio/transfer_engine.h"
#include "virtual/product_maintenance.h"

namespace zk {
namespace {

constexpr std::uint32_t kUnionPacific = 0x00AB0001;  // VD-3S: two programs
constexpr std::uint32_t kRioGrande = 0x00AB0003;     // VD-2, password "1234"
constexpr std::uint32_t kGoose = 0x00AB0004;         // VD-3: one program file here
constexpr std::uint32_t kRepeater = 0x00EE0001;      // a model with no program
constexpr const char* kProgram = "KE PageProgramUpdate";
constexpr const char* kReset = "KE PageResetPassword";
constexpr const char* kFinished =
    "Program Upload Finished. Please wait at least 30 seconds for program to update.";
// Records: main page tools, tools page reset password and software update,
// software update page program update; this page's update and product area.
constexpr int kMainTools = 10, kToolsReset = 5, kToolsSoftware = 6, kSoftwareProgram = 7;
constexpr int kUpdateButton = 4, kProductArea = 5;
constexpr int kFindButton = 4, kResetButton = 5;

class ProgramPagesTest : public test::DemoLayoutFixture {
 protected:
  // The demo's radio products.
  bool Listed(const ProductDescription& product) const override { return product.kind != 6; }

  void Exit() { TapOn("KE PageInformation", 1); }

  // Main page, tools, software update, program update.
  void OpenProgramUpdate() {
    TapOn("KE PageMain", kMainTools);
    TapOn("KE PageTools", kToolsSoftware);
    TapOn("KE PageSoftwareUpdate1", kSoftwareProgram);
    ASSERT_EQ(Page(), kPageProgramUpdate);
  }
  // The product area opens the selection page; the product's tile picks it.
  void ChooseProduct(std::uint32_t address) {
    TapOn(kProgram, kProductArea);
    ASSERT_EQ(Page(), kPageSelectProduct);
    const auto& tiles = c_->Selection.Tiles;
    for (int screen = 0; screen < 4; ++screen) {
      for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i] != address) continue;
        TapAt(static_cast<int>(i % 2) * 160 + 80, 24 + static_cast<int>(i / 2) * 60 + 30);
        ASSERT_EQ(Page(), kPageProgramUpdate);
        return;
      }
      TapOn("KE PageSelectProduct", 1);  // next screen
    }
    FAIL() << "no tile for " << address;
  }
  const ProductFileStore& FilesOf(std::uint32_t address) {
    return layout_->World().FindProduct(address)->Maintenance()->Files();
  }
  bool ButtonShown(const char* layout, int record) { return Drawn(Record(layout, record)); }
};

TEST_F(ProgramPagesTest, ALocomotiveGetsItsNewProgramAndShowsItsNewRevision) {
  EXPECT_EQ(Product(kGoose)["revision"], "1.00");
  OpenProgramUpdate();
  ChooseProduct(kGoose);
  EXPECT_TRUE(LabelShows(Record(kProgram, 7, true), "Galloping Goose 5"));
  TapOn(kProgram, kUpdateButton);
  EXPECT_FALSE(ButtonShown(kProgram, kUpdateButton)) << "no second start while it runs";
  // Its model takes two programs; only the standard one's file is here, so
  // nothing is asked.
  ASSERT_TRUE(RunUntil([&] { return Showing(kFinished); }, 60'000)) << Page();
  EXPECT_EQ(FilesOf(kGoose).Find("PR2497"), 0);
  EXPECT_EQ(Product(kGoose)["programming"], true);
  Exit();
  EXPECT_EQ(Page(), kPageProgramUpdate);
  EXPECT_TRUE(ButtonShown(kProgram, kUpdateButton));

  Run(static_cast<int>(ProductMaintenance::kProgrammingMs) + 500);
  EXPECT_EQ(Product(kGoose)["programming"], false);
  EXPECT_EQ(Product(kGoose)["revision"], "1.10");
}

TEST_F(ProgramPagesTest, TheChosenProgramOfATwoProgramModelIsRecordedAndInstalled) {
  OpenProgramUpdate();
  ChooseProduct(kUnionPacific);
  TapOn(kProgram, kUpdateButton);
  ASSERT_TRUE(
      RunUntil([&] { return Showing("Please select Standard Program or Accessory Program?"); }));
  TapOn("KE PageInformation", 3);  // "Accessory"
  ASSERT_TRUE(RunUntil([&] { return Showing(kFinished); }, 60'000)) << Page();
  ProductRecord record;
  ASSERT_TRUE(c_->Products.ProductListFind(kUnionPacific, record));
  EXPECT_NE(record.Capabilities & CAPABILITY_ACCESSORY_PROGRAM, 0);
  EXPECT_GE(FilesOf(kUnionPacific).Find("PR2548"), 0);
  EXPECT_LT(FilesOf(kUnionPacific).Find("PR2529"), 0);
  Run(static_cast<int>(ProductMaintenance::kProgrammingMs) + 500);
  EXPECT_EQ(Product(kUnionPacific)["revision"], "1.10");
  EXPECT_NE(layout_->World().FindProduct(kUnionPacific)->Maintenance()->Capabilities() &
                CAPABILITY_ACCESSORY_PROGRAM,
            0);
}

TEST_F(ProgramPagesTest, AnUnknownModelLeavesThePageIdleAndNothingIsStartedLater) {
  OpenProgramUpdate();
  ChooseProduct(kRepeater);
  TapOn(kProgram, kUpdateButton);
  ASSERT_TRUE(RunUntil([&] { return Showing("Product Not Recognized"); }));
  Exit();
  EXPECT_EQ(Page(), kPageMain);

  OpenProgramUpdate();
  bool started = false;
  RunUntil(
      [&] {
        const TransferStateCode s = c_->Transfers.TransferState;
        started = started || s != TransferStateCode::Idle;
        return false;
      },
      3000);
  EXPECT_FALSE(started) << "the programmer is never started unasked";
  EXPECT_EQ(Page(), kPageProgramUpdate);
  EXPECT_TRUE(ButtonShown(kProgram, kUpdateButton));
}

TEST_F(ProgramPagesTest, AProgrammerStartTheProductRefusesIsAFailure) {
  OpenProgramUpdate();
  ChooseProduct(kGoose);
  TapOn(kProgram, kUpdateButton);
  // Read back and the channel restored: the page pauses before the
  // programmer. The product loses power meanwhile, and its update control
  // with it.
  ASSERT_TRUE(RunUntil(
      [&] { return FilesOf(kGoose).Find("PR2497") >= 0 && !c_->Transfers.TransferRunning(); },
      60'000));
  layout_->World().FindProduct(kGoose)->PowerCycle();
  ASSERT_TRUE(RunUntil([&] { return Page() == kPageInformation; }));
  EXPECT_TRUE(Showing("Not Controling Dev.")) << c_->AllPages.Information.Message();
  Run(static_cast<int>(ProductMaintenance::kProgrammingMs) + 500);
  EXPECT_EQ(Product(kGoose)["revision"], "1.00");
}

TEST_F(ProgramPagesTest, AForgottenPasswordIsResetAfterTheResetButton) {
  TapOn("KE PageMain", kMainTools);
  TapOn("KE PageTools", kToolsReset);
  ASSERT_EQ(Page(), kPageResetPassword);
  EXPECT_TRUE(LabelShows(Record(kReset, 1, true), "Cycle Power on Product"));
  EXPECT_FALSE(ButtonShown(kReset, kResetButton));
  TapOn(kReset, kResetButton);  // nothing found yet: nothing sent
  EXPECT_EQ(c_->Transfers.TransferState, TransferStateCode::Idle);

  TapOn(kReset, kFindButton);
  ASSERT_TRUE(RunUntil([&] { return Showing("Product not found!"); }));
  Exit();
  EXPECT_EQ(Page(), kPageTools);

  ASSERT_TRUE(layout_->World().FindProduct(kRioGrande)->PressReset());
  // A confirmation the products do not share: the product stays silent.
  TransferEngine& t = c_->Transfers;
  t.PasswordResetConfirmation = TransferEngine::kDefaultPasswordResetConfirmation ^ 0x0101;
  TapOn("KE PageTools", kToolsReset);
  TapOn(kReset, kFindButton);
  ASSERT_TRUE(RunUntil([&] { return ButtonShown(kReset, kResetButton); }));
  TapOn(kReset, kResetButton);
  ASSERT_TRUE(RunUntil([&] { return Showing("Fail - No Response!"); }));
  Exit();
  EXPECT_TRUE(Product(kRioGrande)["resetWindow"]);

  t.PasswordResetConfirmation = TransferEngine::kDefaultPasswordResetConfirmation;
  TapOn("KE PageTools", kToolsReset);
  TapOn(kReset, kFindButton);
  ASSERT_TRUE(RunUntil([&] { return ButtonShown(kReset, kResetButton); }));
  EXPECT_TRUE(LabelShows(Record(kReset, 1, true), "Cycle Power On Product"));
  EXPECT_TRUE(LabelShows(Record(kReset, 3, true), "VD-2"));
  EXPECT_TRUE(LabelShows(Record(kReset, 4, true), "Rio Grande K-27 463"));
  EXPECT_FALSE(ButtonShown(kReset, kFindButton));

  TapOn(kReset, kResetButton);
  ASSERT_TRUE(RunUntil([&] { return Showing("Password Reset!"); }));
  Exit();
  EXPECT_EQ(Page(), kPageTools);
  EXPECT_FALSE(Product(kRioGrande)["resetWindow"]);
  // Its control is given without a password now.
  ASSERT_EQ(t.TransferEnterFileMode(), 1);
  ASSERT_EQ(t.TransferStartTakeControlForUpdate(kRioGrande, "", "PR2384"), 1);
  ASSERT_TRUE(RunUntil([&] { return !t.TransferRunning(); }));
  EXPECT_EQ(t.TransferFlags & TRANSFER_FAILED, 0) << t.TransferStatusText.data();
}

}  // namespace
}  // namespace zk
