// The progress page on a whole controller: a product record added to the
// list while the page follows it, checked by what the screen shows.
#include <gtest/gtest.h>

#include "controller/controller_fixture.h"
#include "core/bytes.h"
#include "products/product_list.h"

namespace zk {
namespace {

constexpr const char* kLayout = "KE PageProgress";
constexpr ProductAddress kAdded = 0x00AB0042;

class PageProgressTest : public test::ControllerFixture {
 protected:
  void SetUp() override {
    Start();
    Tap(160, 120);
    ASSERT_EQ(Page(), kPageMain);
  }
  // As the DCC page opens it: record and return page named, then the page.
  void OpenAppending(PageId returnPage) {
    ProductRecord r;
    r.Address = kAdded;
    r.Kind = PRODUCT_LOCOMOTIVE;
    CopyText(r.Model, "VD-3S");
    CopyText(r.Name, "Mogul");
    CopyText(r.PictureName, "KE Loco");
    c_->AllPages.Progress.StartAppend(r, returnPage);
    c_->Pages.RequestedPage = kPageProgress;
    // The pass that loads and draws it also gives it its first poll.
    for (int i = 0; i < 40 && Page() != kPageProgress; ++i) RunPasses(1);
    ASSERT_EQ(Page(), kPageProgress);
  }
  Widget Bar() { return Record(kLayout, 0, false, true); }
  // The colour at a fraction of the bar's length, on its middle row.
  std::uint32_t BarAt(int percent) {
    const Widget bar = Bar();
    return Pixel(bar.x + (bar.width - 1) * percent / 100, bar.y + bar.height / 2);
  }
};

TEST_F(PageProgressTest, FollowsTheAppendThenOffersTheWayBack) {
  OpenAppending(kPageTools);
  const Widget bar = Bar();
  EXPECT_TRUE(LabelShows(Record(kLayout, 0, true), "Progress"));
  EXPECT_TRUE(LabelShows(Record(kLayout, 1, true), "Save Progress"));
  EXPECT_EQ(BarAt(0), Colour(bar.background)) << "the bar starts empty";
  EXPECT_EQ(BarAt(100), Colour(bar.background));
  EXPECT_EQ(c_->OperationBusy, 1);

  // The way back is refused while the record is being written.
  TapButton(kLayout, 1);
  EXPECT_EQ(Page(), kPageProgress);

  RunMs(1000);
  EXPECT_EQ(c_->OperationBusy, 0);
  ProductRecord added;
  EXPECT_TRUE(c_->Products.ProductListFind(kAdded, added));
  EXPECT_EQ(BarAt(0), Colour(bar.foreground)) << "the bar ends full";
  EXPECT_EQ(BarAt(100), Colour(bar.foreground));
  EXPECT_TRUE(Drawn(Record(kLayout, 1))) << "the return button is shown";

  TapButton(kLayout, 1);
  EXPECT_EQ(Page(), kPageTools);
}

}  // namespace
}  // namespace zk
