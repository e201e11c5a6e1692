#include "shell/layout_option.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/program_folder.h"
#include "support/fakes.h"

namespace zk {
namespace {

TEST(LayoutOption, APlainNameIsAShippedLayoutAndAnythingElseAFile) {
  const std::filesystem::path shipped = ShippedLayoutFolder(ProgramFolder());
  ASSERT_FALSE(shipped.empty());
  EXPECT_EQ(FindLayoutFile("demo", ProgramFolder()), shipped / "demo.json");

  // A file of the shipped layout's name is still that file.
  test::TempFolder folder;
  const std::filesystem::path own = folder.path() / "demo";
  std::ofstream(own) << "{}";
  EXPECT_EQ(FindLayoutFile(own.string(), ProgramFolder()), own);

  // Names that are neither are handed on for the reader to refuse.
  for (const char* name : {"garden", "demo.json", "layouts/demo"}) {
    EXPECT_EQ(FindLayoutFile(name, ProgramFolder()), std::filesystem::path(name)) << name;
  }
  // Without the program's resources nothing is shipped.
  EXPECT_EQ(FindLayoutFile("demo", folder.path()), std::filesystem::path("demo"));
  // An installation of one flat folder keeps the layout beside the program.
  std::ofstream(folder.path() / "demo.json") << "{}";
  EXPECT_EQ(FindLayoutFile("demo", folder.path()), folder.path() / "demo.json");
}

}  // namespace
}  // namespace zk
