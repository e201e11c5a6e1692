#include "platform/owner_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/fakes.h"

namespace zk {
namespace {

TEST(OwnerFile, WrittenOwnerOnlyAndKeptSoWhenRead) {
  test::TempFolder temp;
  const std::filesystem::path path = temp.path() / "new folder" / "settings";
  bool missing = false;
  EXPECT_FALSE(ReadOwnerFile(path, missing));
  EXPECT_TRUE(missing);

  ASSERT_TRUE(WriteOwnerFile(path, "Key = 1\n"));
  EXPECT_EQ(test::ModeOf(path), 0600u);
  EXPECT_EQ(ReadOwnerFile(path, missing), "Key = 1\n");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()),
            1);

  // Widened by hand, the rights are taken again at the next read.
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  EXPECT_EQ(ReadOwnerFile(path, missing), "Key = 1\n");
  EXPECT_EQ(test::ModeOf(path), 0600u);

  // A folder, or a link to the file, is not read.
  EXPECT_FALSE(ReadOwnerFile(temp.path(), missing));
  EXPECT_FALSE(missing);
  const std::filesystem::path link = temp.path() / "link";
  std::filesystem::create_symlink(path, link);
  EXPECT_FALSE(ReadOwnerFile(link, missing));
  EXPECT_FALSE(missing);
}

// A pipe in the file's place would hold the start in open() for ever.
TEST(OwnerFile, APipeInItsPlaceIsRefusedAtOnce) {
  test::TempFolder temp;
  const std::filesystem::path path = temp.path() / "settings";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  bool missing = true;
  EXPECT_FALSE(ReadOwnerFile(path, missing));
  EXPECT_FALSE(missing);
}

// Folders are made their owner's alone, each one that was missing; the data
// folder and the plain files in it are taken back so when found wider.
TEST(OwnerFolder, MadeAndKeptTheOwnersAlone) {
  test::TempFolder temp;
  const std::filesystem::path folder = temp.path() / "maker" / "product";
  ASSERT_TRUE(MakeOwnerFolder(folder));
  EXPECT_EQ(test::ModeOf(temp.path() / "maker"), 0700u);
  EXPECT_EQ(test::ModeOf(folder), 0700u);
  EXPECT_TRUE(MakeOwnerFolder(folder));
  std::ofstream(temp.path() / "plain") << "x";
  EXPECT_FALSE(MakeOwnerFolder(temp.path() / "plain"));

  std::ofstream(folder / "file") << "x";
  std::filesystem::create_directory(folder / "sub");
  const std::filesystem::path outside = temp.path() / "outside";
  std::ofstream(outside) << "x";
  std::filesystem::create_symlink(outside, folder / "link");
  for (const auto& p : {folder, folder / "file", folder / "sub", outside}) {
    ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
  }
  KeepOwnerOnly(folder);
  EXPECT_EQ(test::ModeOf(folder), 0700u);
  EXPECT_EQ(test::ModeOf(folder / "file"), 0700u);
  // Only what is directly in it, and never through a link.
  EXPECT_EQ(test::ModeOf(folder / "sub"), 0755u);
  EXPECT_EQ(test::ModeOf(outside), 0755u);
}

}  // namespace
}  // namespace zk
