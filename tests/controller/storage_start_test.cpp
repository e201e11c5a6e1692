#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "controller/controller_fixture.h"

namespace zk {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kKeptText =
    "ERROR - Storage File damaged! Kept as ZK Simulator Storage.damaged-kept";

// A storage file the controller cannot use as it stands must neither start
// an empty controller without a word nor be replaced by the next save.
class StorageStartTest : public test::ControllerFixture {
 protected:
  // The storage of a controller in use: resources imported, the marker
  // written, and a file of the user's.
  Bytes UsedStorage() {
    Start();
    const Bytes notes(100, 0x42);
    WriteStorageFile("My Notes", "Text", "1", notes);
    EXPECT_TRUE(c_->SaveStorageImage());
    owned_.reset();
    host_.boxes.clear();
    return storage_.content;
  }
  StartResult StartOn(const Bytes& content) {
    storage_.content = content;
    storage_.exists = true;
    return Make().ControllerInit();
  }
};

TEST_F(StorageStartTest, ADamagedFileIsKeptAsideAndTheControllerStartsWhole) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const std::vector<Case> cases = {
      {"both superblock copies overwritten",
       [](Bytes& b) {
         // Plain 0x00 where a valid copy has 0xFF.
         for (std::size_t i = 0; i < 2 * StorageImage::kSectorSize; ++i) {
           b[i] = StorageImage::ScramblePattern[i & 0xFF];
         }
       }},
      {"cut short by one byte", [](Bytes& b) { b.pop_back(); }},
  };
  const Bytes used = UsedStorage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = used;
    c.damage(damaged);
    host_.boxes.clear();
    ASSERT_EQ(StartOn(damaged), StartResult::kStarted);
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text, kKeptText);
    EXPECT_EQ(storage_.keptAside, damaged);
    // Resources imported again although the marker stands.
    RunMs(300);
    EXPECT_EQ(c_->SystemMode, kModeNormal);
    EXPECT_EQ(Page(), kPageStart);
    EXPECT_GE(c_->Fs.FsFindFile("KE PageMain"), 0);
    EXPECT_LT(c_->Fs.FsFindFile("My Notes"), 0);
    // The next save writes a new file and leaves the kept one alone.
    ASSERT_TRUE(c_->SaveStorageImage());
    EXPECT_EQ(storage_.content.size(), StorageImage::kSize);
    EXPECT_EQ(storage_.keptAside, damaged);
    owned_.reset();
  }
}

TEST_F(StorageStartTest, AFileThatCannotBeKeptOrReadStopsTheStart) {
  const Bytes used = UsedStorage();
  Bytes damaged = used;
  damaged.resize(damaged.size() / 2);
  storage_.failKeepAside = true;
  EXPECT_EQ(StartOn(damaged), StartResult::kStorageUnusable);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, "ERROR - Storage File damaged and cannot be kept aside!");
  EXPECT_EQ(storage_.content, damaged);
  EXPECT_EQ(c_->Fs.FsFileCount(), 0);

  owned_.reset();
  host_.boxes.clear();
  storage_.refused = true;
  EXPECT_EQ(StartOn(used), StartResult::kStorageUnusable);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, "ERROR - Storage File cannot be read!");
}

TEST_F(StorageStartTest, AWholeFileStartsWithoutAWord) {
  const Bytes used = UsedStorage();
  ASSERT_EQ(StartOn(used), StartResult::kStarted);
  EXPECT_TRUE(host_.boxes.empty());
  EXPECT_GE(c_->Fs.FsFindFile("My Notes"), 0);
  EXPECT_TRUE(storage_.keptAside.empty());
}

}  // namespace
}  // namespace zk
