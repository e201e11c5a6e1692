#include "platform/owner_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/fakes.h"

namespace zk {
namespace {

unsigned ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 0777;
}

TEST(OwnerFile, WrittenOwnerOnlyAndKeptSoWhenRead) {
  test::TempFolder temp;
  const std::filesystem::path path = temp.path() / "new folder" / "settings";
  bool missing = false;
  EXPECT_FALSE(ReadOwnerFile(path, missing));
  EXPECT_TRUE(missing);

  ASSERT_TRUE(WriteOwnerFile(path, "Key = 1\n"));
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ReadOwnerFile(path, missing), "Key = 1\n");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()),
            1);

  // Widened by hand, the rights are taken again at the next read.
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  EXPECT_EQ(ReadOwnerFile(path, missing), "Key = 1\n");
  EXPECT_EQ(ModeOf(path), 0600u);

  // A folder, or a link to the file, is not read.
  EXPECT_FALSE(ReadOwnerFile(temp.path(), missing));
  EXPECT_FALSE(missing);
  const std::filesystem::path link = temp.path() / "link";
  std::filesystem::create_symlink(path, link);
  EXPECT_FALSE(ReadOwnerFile(link, missing));
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace zk
