// zk-rsc refuses sources that would give the controller a layout it reads
// wrongly (a missing record is read from whatever follows the table), and
// names the file and line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/fakes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kValidSources = {
    {"pictures.txt", "picture \"DA-1\" 240x90 art=unknown\n"},
    {"layouts/help.txt",
     "layout \"KE PageHelp\"\n"
     "image 0 button 92x34 style=nav icon=forward\n"
     "button 0 0 0 92 34 own 0\nbutton 1 0 0 92 34 own 0\nbutton 2 0 0 92 34 own 0\n"
     "button 3 222 204 92 34 own 0  # second link\nbutton 4 120 204 92 34 own 0  # first link\n"
     "field 0 8 3 50 19 font=medium fg=on-dark bg=band sample=\"Help\"  # title\n"},
    {"help.txt",
     "version 1.0\ntopic A \"Alpha\"\n  link B\n  text \"Some words.\"\ntopic B \"Beta\"\n"},
};

class RscSourceTest : public ::testing::Test {
 protected:
  // Writes the sources with `file` replaced by `content`, runs zk-rsc and
  // returns its exit status; `errors` gets what it printed.
  int Run(const std::string& file, const std::string& content) {
    auto sources = kValidSources;
    if (!file.empty()) sources[file] = content;
    const fs::path src = temp.path() / "src";
    fs::create_directories(src / "layouts");
    // The real palette: the artwork draws from all of its roles.
    if (!sources.contains("style.txt")) {
      fs::copy_file(fs::path(ZK_RESOURCE_SOURCE) / "style.txt", src / "style.txt",
                    fs::copy_options::overwrite_existing);
    }
    for (const auto& [name, text] : sources) std::ofstream(src / name) << text;
    const char* bin = std::getenv("ZK_BUILD_BIN");
    const fs::path tool = fs::path(bin != nullptr ? bin : "bin") / "zk-rsc";
    const fs::path log = temp.path() / "log";
    const std::string command = "\"" + tool.string() + "\" --source \"" + src.string() +
                                "\" --out \"" + (temp.path() / "out").string() + "\" 2> \"" +
                                log.string() + "\"";
    const int status = std::system(command.c_str());
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    errors = text.str();
    return status;
  }

  test::TempFolder temp;
  std::string errors;
};

TEST_F(RscSourceTest, ValidSourcesBuildTheirFiles) {
  ASSERT_EQ(Run("", ""), 0) << errors;
  for (const char* file :
       {"KE PageHelp.rsc", "KE Help.rsc", "DA-1.img", "ZK-2 with blank screen area.bmp",
        "DI-1 Installed.bmp", "DI-1 Not Installed.bmp"}) {
    EXPECT_TRUE(fs::exists(temp.path() / "out" / file)) << file;
  }
}

TEST_F(RscSourceTest, FaultsAreRefusedWithTheirPlace) {
  const std::string head = "layout \"KE PageHelp\"\nimage 0 button 92x34 style=nav icon=forward\n";
  const std::string links = "button 3 0 0 9 9 own 0\nbutton 4 0 0 9 9 own 0\n";
  struct Case {
    std::string file;
    std::string content;
    std::string message;
  };
  const Case cases[] = {
      {"layouts/help.txt", head + "button 0 0 0 9 9 own 0\nbutton 2 0 0 9 9 own 0\n" + links,
       "button 1 is missing"},
      {"layouts/help.txt", head + "button 0 0 0 9 9 own 0\nbutton 0 0 0 9 9 own 0\n", "help.txt:4"},
      {"layouts/help.txt", head + "button 0 0 0 9 9 own 1\n", "beyond its source"},
      {"layouts/help.txt", head + "button 0 0 0 9 9 common 0\n", "beyond its source"},
      {"layouts/help.txt", head + "image 1 alias 5\n", "alias"},
      {"layouts/help.txt", "layout \"KE PageHelp\"\nimage 0 button 92x34 style=nav icon=nothing\n",
       "help.txt:2: unknown icon 'nothing'"},
      {"layouts/help.txt", head + "field 0 0 0 20 19 sample=\"Far too long\"\n",
       "wider than the field"},
      {"layouts/help.txt", head + "field 0 0 0 200 10 font=medium sample=\"A\"\n",
       "as high as its font"},
      {"layouts/help.txt", head + "bar 0 0 0 20 9\n", "max="},
      {"layouts/help.txt", head + "image 1 picture 400x10 art=busy\n", "within 320"},
      {"help.txt", "topic A \"Alpha\"\n  link Z\n", "unknown topic 'Z'"},
      {"help.txt", "topic A \"Alpha\"\n  gap 170\n  text \"Too low.\"\n", "help.txt:3"},
      {"style.txt", "colour page ffffff\n", "style.txt:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_NE(Run(c.file, c.content), 0);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace zk
