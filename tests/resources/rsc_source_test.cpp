// zk-rsc refuses sources that would give the controller a layout it reads
// wrongly (a missing record is read from whatever follows the table), and
// names the file and line. The help file is joined from one source per page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
    {"help/10-alpha.txt", "version 1.0\ntopic A \"Alpha\"\n  link B\n  text \"Some words.\"\n"},
    {"help/20-beta.txt", "topic B \"Beta\"\n  link A\n"},
};

class RscSourceTest : public ::testing::Test {
 protected:
  // Writes the valid sources with `changes` added or written over them, runs
  // zk-rsc and returns its exit status; `errors` gets what it printed.
  int Run(const std::map<std::string, std::string>& changes = {}) {
    auto sources = kValidSources;
    for (const auto& [name, text] : changes) sources[name] = text;
    const fs::path src = temp.path() / "src";
    fs::remove_all(src);
    fs::create_directories(src / "layouts");
    // The real palette: the artwork draws from all of its roles.
    if (!sources.contains("style.txt")) {
      fs::copy_file(fs::path(ZK_RESOURCE_SOURCE) / "style.txt", src / "style.txt",
                    fs::copy_options::overwrite_existing);
    }
    // Last name first, so that the folder's listing order is not the sorted one.
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
      fs::create_directories((src / it->first).parent_path());
      std::ofstream(src / it->first) << it->second;
    }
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
  ASSERT_EQ(Run(), 0) << errors;
  for (const char* file :
       {"KE PageHelp.rsc", "KE Help.rsc", "DA-1.img", "ZK-2 with blank screen area.bmp",
        "DI-1 Installed.bmp", "DI-1 Not Installed.bmp"}) {
    EXPECT_TRUE(fs::exists(temp.path() / "out" / file)) << file;
  }
}

// A demo program is a file named by its part number, of type "Program", with
// its version and as many bytes of body as asked for.
TEST_F(RscSourceTest, DemoProgramsBecomeProgramFilesOfTheirSize) {
  ASSERT_EQ(Run({{"demo-programs.txt", "program \"PR1234\" version=1.10 size=300  # a module\n"}}),
            0)
      << errors;
  std::ifstream in(temp.path() / "out" / "PR1234.rsc", std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  const std::string header{
      "\x02PR1234\0\0Program\0"
      "1.10\0\0\x03",
      24};
  ASSERT_EQ(file.substr(0, header.size()), header);
  EXPECT_EQ(file.size(), header.size() + 300);
}

// The help file holds the topics of every help source, in file-name order.
TEST_F(RscSourceTest, HelpTopicsFollowTheOrderOfTheirFileNames) {
  ASSERT_EQ(Run({{"help/15-zulu.txt", "topic Z \"Zulu\"\n"}}), 0) << errors;
  std::ifstream in(temp.path() / "out" / "KE Help.rsc", std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  const std::size_t data = file.find('\x03') + 1;
  ASSERT_GT(file.size(), data + 2);
  std::vector<std::string> names;
  for (int i = 0; i < static_cast<unsigned char>(file[data]); ++i)
    names.emplace_back(file.c_str() + data + 2 + 36 * i);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "Z", "B"}));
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
       "layouts/help.txt: button 1 is missing"},
      {"layouts/help.txt", head + "button 0 0 0 9 9 own 0\nbutton 0 0 0 9 9 own 0\n",
       "layouts/help.txt:4"},
      {"layouts/help.txt", head + "button 0 0 0 9 9 own 1\n", "beyond its source"},
      {"layouts/help.txt", head + "button 0 0 0 9 9 common 0\n", "beyond its source"},
      {"layouts/help.txt", head + "image 1 alias 5\n", "alias"},
      {"layouts/help.txt", "layout \"KE PageHelp\"\nimage 0 button 92x34 style=nav icon=nothing\n",
       "layouts/help.txt:2: unknown icon 'nothing'"},
      {"layouts/help.txt", head + "field 0 0 0 20 19 sample=\"Far too long\"\n",
       "wider than the field"},
      {"layouts/help.txt", head + "field 0 0 0 200 10 font=medium sample=\"A\"\n",
       "as high as its font"},
      {"layouts/help.txt", head + "bar 0 0 0 20 9\n", "max="},
      {"layouts/help.txt", head + "image 1 picture 400x10 art=busy\n", "within 320"},
      {"help/20-beta.txt", "topic B \"Beta\"\n  link Z\n",
       "help/20-beta.txt:1: link to unknown topic 'Z'"},
      {"help/20-beta.txt", "topic B \"Beta\"\n  gap 170\n  text \"Too low.\"\n",
       "help/20-beta.txt:3"},
      // A file starts with its own topic: nothing flows on from the file before.
      {"help/20-beta.txt", "  text \"Whose?\"\n",
       "help/20-beta.txt:1: 'text' before the first topic"},
      {"help/20-beta.txt", "topic A \"Again\"\n",
       "help/20-beta.txt:1: topic 'A' is already defined at help/10-alpha.txt:2"},
      {"help/20-beta.txt", "version 1.1\ntopic B \"Beta\"\n",
       "help/20-beta.txt:1: the help version is already set at help/10-alpha.txt:1"},
      {"help.txt", "topic C \"Gamma\"\n", "help.txt: help topics live in help/"},
      {"style.txt", "colour page ffffff\n", "style.txt:1"},
      {"demo-programs.txt", "program \"PR1\" version=1.10\n", "demo-programs.txt:1: expected"},
      {"demo-programs.txt", "program \"PR1\" version=1.10 size=0\n", "demo-programs.txt:1: size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_NE(Run({{c.file, c.content}}), 0);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
  }
}

}  // namespace
}  // namespace zk
