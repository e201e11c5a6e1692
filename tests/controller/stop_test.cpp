#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "controller/controller_fixture.h"
#include "core/bytes.h"

namespace zk {
namespace {

// The window may close at any pass. Whatever the controller was writing then
// is finished before the image is saved, so the next start finds the new data.
class StopDuringSaveTest : public test::ControllerFixture {
 protected:
  // A storage file holding the resources and the settings the test starts from.
  void Prepare(const std::function<void()>& setUp) {
    Start();
    setUp();
    Restart();
    base_ = storage_.content;
  }
  // A fresh start on the prepared storage file.
  void StartFromBase() {
    storage_.content = base_;
    storage_.exists = true;
    Start();
  }
  void ToSetupPage() {
    c_->Pages.RequestedPage = kPageSetup;
    RunMs(250);
    ASSERT_EQ(Page(), kPageSetup);
  }
  void SaveSettings() { TapButton("KE PageSetup", 6); }

  std::vector<std::uint8_t> base_;
};

TEST_F(StopDuringSaveTest, CloseAtEveryPassOfAConfigurationSaveKeepsTheNewSettings) {
  Prepare([&] {
    ToSetupPage();
    c_->Configuration.SetName("Old", 30);
    SaveSettings();
    RunMs(2000);
  });
  ASSERT_STREQ(c_->Configuration.Name(), "Old");

  for (int passes = 0;; ++passes) {
    SCOPED_TRACE(testing::Message() << "closed " << passes << " passes into the save");
    StartFromBase();
    ToSetupPage();
    c_->Configuration.SetName("New", 30);
    Press(130, 220);  // save
    Release();
    ASSERT_EQ(c_->OperationBusy, 1);
    RunPasses(passes);
    const bool saveWasOver = c_->OperationBusy == 0;
    Restart();
    ASSERT_STREQ(c_->Configuration.Name(), "New");
    if (saveWasOver) break;
  }
}

TEST_F(StopDuringSaveTest, CloseWhileTheProductListIsRewrittenKeepsOneWholeList) {
  ProductRecord loco;
  loco.Address = 0x1001;
  loco.Kind = 1;
  CopyText(loco.Name, "Old Name");
  Prepare([&] {
    while (c_->Products.ProductListAppendStep(loco) == ProductListStepResult::Running) {
      c_->MainLoopPass();
    }
  });
  ASSERT_EQ(c_->Products.ProductListCount(), 1);

  for (int passes = 0;; ++passes) {
    SCOPED_TRACE(testing::Message() << "closed " << passes << " passes into the rewrite");
    StartFromBase();
    c_->Products.ProductListSetPendingName(loco.Address, "New Name");
    ASSERT_TRUE(c_->Products.ProductListStartUpdate());
    RunPasses(passes);
    const bool rewriteWasOver = !c_->Products.ProductListBusy();
    Restart();
    ASSERT_EQ(c_->Products.ProductListCount(), 1);
    ProductRecord stored;
    ASSERT_TRUE(c_->Products.ProductListFind(loco.Address, stored));
    ASSERT_EQ(stored.NameText(), "New Name");
    if (rewriteWasOver) break;
  }
}

}  // namespace
}  // namespace zk
