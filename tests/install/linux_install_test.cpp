/*
 * Runs the Linux finish-install and uninstall programs as real child processes against a temporary
 * prefix, data root and udev folder, then checks what they print, place and remove. The
 * LinuxInstall fixture derives every path from one TempFolder, so Start, FinishInstall, Uninstall
 * and Simulate all work inside it. Start numbers each run's capture files through runs_, so
 * several runs in one test never overwrite each other's output. FilesUnder and Everything turn
 * whole trees into name-to-content maps, so the state before and after a run can be compared with
 * a single equality. The tests cover a full install, run and removal, reinstalling, a failure at
 * each destination, over-long names, cancelling, and running the uninstaller outside an
 * installation.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/child_process.h"
#include "support/fakes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kWaitText = "Installing Travorin ZK Simulator Program. Please wait....\n";
constexpr const char* kDoneText = "Finished Installing Travorin ZK Simulator Program!\n";
constexpr const char* kIconSizes[] = {"16", "24", "32", "48", "64", "128", "256"};

// The installation files the build gathers for zk-finish-install.
fs::path Installer() {
  // The installer folder is a sibling of the build's binary folder: if BuildBin() is /b/bin, this
  // gives /b/installer.
  return test::BuildBin().parent_path() / "installer";
}

bool IsResource(const fs::path& file) {
  // The install places files with these two extensions under resources/. The tests use this both
  // to predict where a file lands and to check that none is left at the top of the program folder.
  return file.extension() == ".rsc" || file.extension() == ".img";
}

// Width and height from a PNG's header; zeros when it is not a PNG.
std::pair<int, int> PngSize(const fs::path& file) {
  const std::string bytes = test::ReadText(file);
  // A PNG has one signature byte before "PNG", and its IHDR chunk holds the width at offset 16 and
  // the height at offset 20. A file shorter than 24 bytes cannot hold both, so it gets {0, 0}.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    int v = 0;
    // Builds a big-endian 32-bit value one byte at a time, so bytes 00 00 01 00 give 256. The cast
    // to unsigned char stops bytes above 0x7F from sign-extending into the result.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// Every file and link under `folder` with its content or link target.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // The error_code overloads keep a missing or unreadable root from throwing. A root that no
  // longer exists ends the loop at once with an empty map, which the after-removal checks rely on.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      // Links are recorded by target with a "-> " mark instead of being followed, so a dangling
      // link is still listed and a link never shows up as a copy of its target's content.
      files[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (!it->is_directory()) {
      // Directories add no entry, so an empty folder left behind does not show in the map. Tests
      // that care about folders check them with fs::exists.
      files[name] = test::ReadText(it->path());
    }
  }
  return files;
}

// status keeps -1 when the child gives no exit status within Start's wait, and no test expects -1.
struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
};

// A temporary prefix, data root and udev rule folder, with the programs run
// as a user runs them.
class LinuxInstall : public testing::Test {
 protected:
  fs::path Prefix() const { return folder_.path() / "prefix"; }
  fs::path DataRoot() const { return folder_.path() / "data"; }
  fs::path Udev() const { return folder_.path() / "udev"; }
  fs::path ProgramFolder() const { return Prefix() / "lib" / "zk-simulator"; }
  fs::path DataFolder() const {
    return DataRoot() / "Kelvane Engineering" / "Travorin ZK Simulator";
  }

  void SetUp() override { fs::create_directories(Udev()); }

  Outcome Start(const std::vector<std::string>& args, std::string_view input = {}) {
    // The pre-increment makes the first run use 1, and every later call gets its own output and
    // error files.
    const std::string n = std::to_string(++runs_);
    const fs::path output = folder_.path() / ("output-" + n + ".txt");
    const fs::path errors = folder_.path() / ("errors-" + n + ".txt");
    test::ChildProcess child(args, {}, errors, output);
    // Closing stdin after writing gives the child end of input, so a program that reads a prompt
    // answer or a script never blocks waiting for more.
    child.Write(input);
    child.CloseInput();
    Outcome run;
    // A run that has not ended after 60 seconds, or yields no status, is reported as -1.
    run.status = child.Wait(60s).value_or(-1);
    run.output = test::ReadText(output);
    run.errors = test::ReadText(errors);
    return run;
  }
  Outcome FinishInstall(const fs::path& installer = Installer(), const fs::path& prefix = {},
                        const fs::path& dataRoot = {}, const fs::path& udev = {}) {
    // An empty path argument means "use the fixture's folder", so a test passes only the
    // destination it wants to change.
    return Start({(installer / "zk-finish-install").string(), "--prefix",
                  (prefix.empty() ? Prefix() : prefix).string(), "--data-dir",
                  (dataRoot.empty() ? DataRoot() : dataRoot).string(), "--udev-dir",
                  (udev.empty() ? Udev() : udev).string()});
  }
  Outcome Uninstall(std::string_view answer) {
    // The uninstaller is started through the link in prefix/bin, as from the PATH, and `answer`
    // becomes its stdin.
    return Start({(Prefix() / "bin" / "zk-uninstall").string(), "--data-dir", DataRoot().string(),
                  "--udev-dir", Udev().string()},
                 answer);
  }
  // A headless run of `program` that shows the screen once the start page is up.
  Outcome Simulate(const fs::path& program, const fs::path& dataRoot, const fs::path& screen) {
    // "-" makes the script come from stdin: wait, save the screen to `screen`, then close.
    return Start({program.string(), "--headless", "--script", "-", "--data-dir", dataRoot.string()},
                 "wait 1000\nscreen " + screen.string() + "\nclose\n");
  }
  // The installation files, copied where a test may change them.
  fs::path CopyOfInstaller() {
    const fs::path copy = folder_.path() / "installer";
    // Copying the whole tree lets a test add or delete installation files without touching the
    // shared build output.
    fs::copy(Installer(), copy, fs::copy_options::recursive);
    return copy;
  }
  std::map<std::string, std::string> Everything() const {
    std::map<std::string, std::string> all;
    for (const fs::path& root : {Prefix(), DataRoot(), Udev()}) {
      // Keys are full paths, so entries from the three roots cannot collide, and an empty map
      // means no file or link is left in any root.
      for (const auto& [name, content] : FilesUnder(root)) all[(root / name).string()] = content;
    }
    return all;
  }

  test::TempFolder folder_;
  int runs_ = 0;
};

TEST_F(LinuxInstall, InstallsRunsAndRemovesWithoutLeavingAFile) {
  // An older installation's import marker, which must go.
  fs::create_directories(DataFolder());
  // The marker exists before the install. The install must remove it, and the first simulator run
  // must make it again.
  std::ofstream(DataFolder() / "RscLoaded") << "R";

  const Outcome install = FinishInstall();
  ASSERT_EQ(install.status, 0) << install.errors;
  // A successful install prints exactly the wait line followed by the done line.
  EXPECT_EQ(install.output, std::string(kWaitText) + kDoneText);
  EXPECT_EQ(install.errors, "");

  // The installation files in the program folder, the resources beside it.
  for (const auto& entry : fs::directory_iterator(Installer())) {
    const fs::path name = entry.path().filename();
    // There are three destinations: the finish-install program itself is not copied, .rsc and .img
    // files go under resources/, and everything else goes to the program folder.
    const fs::path placed = name == "zk-finish-install" ? fs::path()
                            : IsResource(name)          ? ProgramFolder() / "resources" / name
                                                        : ProgramFolder() / name;
    if (placed.empty()) {
      EXPECT_FALSE(fs::exists(ProgramFolder() / name));
      continue;
    }
    EXPECT_EQ(test::ReadText(placed), test::ReadText(entry.path())) << name;
    // Only the two programs get 0755 and every other placed file gets 0644. Masking with
    // perms::all leaves set-id and sticky bits out of the comparison.
    EXPECT_EQ(fs::status(placed).permissions() & fs::perms::all,
              name == "zk-simulator" || name == "zk-uninstall"
                  ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec
                  : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read)
        << name;
  }
  for (const char* program : {"zk-simulator", "zk-uninstall"}) {
    // Each bin entry must be a symlink to the copy in the program folder, not a copy of its own.
    EXPECT_EQ(fs::read_symlink(Prefix() / "bin" / program), ProgramFolder() / program);
  }
  const fs::path entry = Prefix() / "share" / "applications" / "zk-simulator.desktop";
  // The Exec line must hold the quoted full program path on a line of its own, which is why the
  // match is bounded by newlines on both sides.
  EXPECT_NE(test::ReadText(entry).find("\nExec=\"" + (ProgramFolder() / "zk-simulator").string() +
                                       "\"\n"),
            std::string::npos)
      << test::ReadText(entry);
  // desktop-file-validate is an external tool; a nonzero status means the entry breaks the desktop
  // entry spec, and its messages are shown on failure.
  const Outcome validate =
      Start({test::FindProgram("desktop-file-validate").string(), entry.string()});
  EXPECT_EQ(validate.status, 0) << validate.output << validate.errors;
  for (const char* size : kIconSizes) {
    const fs::path icon = Prefix() / "share" / "icons" / "hicolor" /
                          (std::string(size) + "x" + size) / "apps" / "zk-simulator.png";
    // Each "NxN" hicolor folder must hold a PNG whose header says N by N; for example, 48x48 must
    // hold a 48 by 48 image.
    EXPECT_EQ(PngSize(icon), std::make_pair(std::stoi(size), std::stoi(size))) << icon;
  }
  EXPECT_EQ(test::ReadText(Udev() / "60-zk-di1.rules"),
            test::ReadText(Installer() / "60-zk-di1.rules"));
  const std::string program = ProgramFolder().string() + "/";
  // The record has a fixed field order. DisplayIcon and UninstallString are the program folder
  // plus "/" and a file name, while InstallLocation has no trailing slash. DisplayVersion 2.09
  // goes with MajorVersion 2 and MinorVersion 9.
  EXPECT_EQ(test::ReadText(ProgramFolder() / "install-record"),
            "DisplayName=Travorin ZK Simulator\n"
            "DisplayIcon=" +
                program +
                "zk-simulator-256.png\n"
                "DisplayVersion=2.09\n"
                "InstallLocation=" +
                ProgramFolder().string() +
                "\n"
                "Publisher=Kelvane Engineering Inc.\n"
                "UninstallString=" +
                program +
                "zk-uninstall\n"
                "URLInfoAbout=https://www.kelvane.example/\n"
                "NoModify=1\nNoRepair=1\nMajorVersion=2\nMinorVersion=9\n");
  EXPECT_TRUE(fs::is_directory(DataFolder()));
  EXPECT_FALSE(fs::exists(DataFolder() / "RscLoaded"));

  // The simulator on the PATH finds its resources and shows what the one in
  // the build tree shows.
  const Outcome run =
      Simulate(Prefix() / "bin" / "zk-simulator", DataRoot(), folder_.path() / "a.png");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(fs::exists(DataFolder() / "RscLoaded"));
  EXPECT_TRUE(fs::exists(DataFolder() / "ZK Simulator Storage"));
  // The reference run uses its own data root, so the build-tree simulator imports its resources
  // fresh. The two screens are then compared byte for byte.
  const Outcome reference = Simulate(test::BuildBin() / "zk-simulator",
                                     folder_.path() / "reference", folder_.path() / "b.png");
  ASSERT_EQ(reference.status, 0) << reference.errors;
  EXPECT_EQ(test::ReadText(folder_.path() / "a.png"), test::ReadText(folder_.path() / "b.png"));

  const Outcome removal = Uninstall("Continue\n");
  ASSERT_EQ(removal.status, 0) << removal.errors;
  // The answer fed on stdin is not echoed, so the removal message follows the prompt on the same
  // line.
  EXPECT_EQ(removal.output,
            "Travorin ZK Simulator Uninstaller\n\n"
            "Pressing Continue will remove the Travorin ZK Simulator Program and the Travorin ZK "
            "Simulator files that have been loaded to its memory including Pictures, Sounds, "
            "Light Effects Etc.\n"
            "Continue or Cancel? Travorin ZK Simualtor Removed.\n");
  EXPECT_EQ(Everything(), (std::map<std::string, std::string>{}));
  EXPECT_FALSE(fs::exists(ProgramFolder()));
  EXPECT_FALSE(fs::exists(DataFolder()));
}

TEST_F(LinuxInstall, InstallingOverAnInstallationReplacesIt) {
  ASSERT_EQ(FinishInstall().status, 0);
  const fs::path entry = Prefix() / "share" / "applications" / "zk-simulator.desktop";
  const std::string placedEntry = test::ReadText(entry);
  // Overwriting placed files and restoring the marker forces the second install to refresh
  // resources, rewrite the shortcut and drop the marker again.
  std::ofstream(ProgramFolder() / "resources" / "KE Help.rsc") << "old";
  std::ofstream(entry) << "old";
  std::ofstream(DataFolder() / "RscLoaded") << "R";

  const Outcome again = FinishInstall();
  ASSERT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(again.output, std::string(kWaitText) + kDoneText);
  EXPECT_EQ(test::ReadText(ProgramFolder() / "resources" / "KE Help.rsc"),
            test::ReadText(Installer() / "KE Help.rsc"));
  EXPECT_EQ(test::ReadText(entry), placedEntry);
  EXPECT_FALSE(fs::exists(DataFolder() / "RscLoaded"));
  // After the reinstall, resources sit only under resources/, never at the top of the program
  // folder.
  for (const auto& file : fs::directory_iterator(ProgramFolder())) {
    EXPECT_FALSE(IsResource(file.path())) << file.path();
  }
}

TEST_F(LinuxInstall, AMissingInstallationFileStopsAtTheShortcut) {
  const fs::path installer = CopyOfInstaller();
  // Without the desktop file the shortcut step fails, and the program reports the code as printed
  // in the expected error.
  fs::remove(installer / "zk-simulator.desktop");
  std::ofstream(DataRoot() / "RscLoaded-elsewhere") << "R";

  const Outcome install = FinishInstall(installer);
  EXPECT_EQ(install.status, 1);
  EXPECT_EQ(install.output, kWaitText);
  EXPECT_EQ(install.errors, "Error - Could not create shortcut! Code:2\n");
  // What was copied stays; nothing after the shortcut happened.
  EXPECT_TRUE(fs::exists(ProgramFolder() / "zk-simulator"));
  // The resource is still at the top of the program folder, so moving resources into resources/ is
  // expected to come after the shortcut step.
  EXPECT_TRUE(fs::exists(ProgramFolder() / "KE Help.rsc"));
  EXPECT_FALSE(fs::exists(ProgramFolder() / "install-record"));
  EXPECT_FALSE(fs::exists(Prefix() / "bin"));
  EXPECT_FALSE(fs::exists(DataFolder()));
}

TEST_F(LinuxInstall, DestinationsThatTakeNoFilesFollowTheFailureRules) {
  // /proc takes no new folders, not even from root (as CI runs).
  const fs::path closed = "/proc/zk-install-test";
  fs::create_directories(folder_.path() / "closed-share");
  // Each case gives the expected status, the start of stderr, and which of three milestones was
  // reached: program copied, shortcut written, record written.
  struct Case {
    const char* what;
    fs::path prefix, dataRoot, udev;
    bool shareClosed;
    int status;
    std::string errorStart;
    bool programPlaced, shortcutPlaced, finished;
  };
  // The cases follow the install's step order. A closed prefix stops everything, a closed share
  // stops at the shortcut, and a closed data root stops after the shortcut. A closed udev folder
  // still ends with status 0.
  const std::vector<Case> cases = {
      {"prefix",
       closed,
       {},
       {},
       false,
       1,
       "Error - Could not create directories!\n",
       false,
       false,
       false},
      {"share folder",
       {},
       {},
       {},
       true,
       1,
       "Error - Could not create shortcut! Code:",
       true,
       false,
       false},
      {"data root",
       {},
       closed,
       {},
       false,
       1,
       "Error - Could not create directories!\n",
       true,
       true,
       false},
      {"udev folder", {}, {}, closed, false, 0, "", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the prefix and data root keeps files from an earlier case from counting. The udev
    // folder is left as it is.
    fs::remove_all(Prefix());
    fs::remove_all(DataRoot());
    if (c.shareClosed) {
      fs::create_directories(Prefix());
      // Linking share to /proc makes creating the applications folder fail while the prefix itself
      // stays writable.
      fs::create_directory_symlink("/proc", Prefix() / "share");
    }
    const Outcome install = FinishInstall(Installer(), c.prefix, c.dataRoot, c.udev);
    EXPECT_EQ(install.status, c.status);
    // Only a prefix of stderr is compared, so the shortcut error may end with any code. The udev
    // case's empty prefix accepts any stderr.
    EXPECT_EQ(install.errors.substr(0, c.errorStart.size()), c.errorStart) << install.errors;
    EXPECT_EQ(fs::exists(ProgramFolder() / "zk-simulator"), c.programPlaced);
    EXPECT_EQ(fs::exists(Prefix() / "share" / "applications" / "zk-simulator.desktop"),
              c.shortcutPlaced);
    EXPECT_EQ(fs::exists(ProgramFolder() / "install-record"), c.finished);
    EXPECT_EQ(install.output.ends_with(kDoneText), c.finished);
  }
  // The rule that could not be placed, and how to place it.
  const Outcome note = FinishInstall(Installer(), {}, {}, closed);
  EXPECT_NE(note.output.find("needs root"), std::string::npos) << note.output;
  EXPECT_NE(note.output.find("install -m 644 '" + (ProgramFolder() / "60-zk-di1.rules").string() +
                             "' '" + closed.string() + "/'"),
            std::string::npos)
      << note.output;
}

TEST_F(LinuxInstall, NamesWhosePathsDoNotFitArePassedByInEveryFolder) {
  // A 250-character name can still be created in the copied installer folder. The install must
  // skip it there and still succeed.
  const std::string longName(250, 'n');
  const fs::path installer = CopyOfInstaller();
  std::ofstream(installer / longName) << "x";
  const Outcome install = FinishInstall(installer);
  ASSERT_EQ(install.status, 0) << install.errors;
  EXPECT_FALSE(fs::exists(ProgramFolder() / longName));
  EXPECT_TRUE(fs::exists(ProgramFolder() / "zk-simulator"));

  // Long-named files go into both installed folders and the storage file is added, so the
  // uninstaller must remove the storage file and skip only those two.
  std::ofstream(ProgramFolder() / longName) << "x";
  std::ofstream(DataFolder() / longName) << "x";
  std::ofstream(DataFolder() / "ZK Simulator Storage") << "flash";
  // A lone lowercase "c" counts as Continue, since status 0 and the removals are expected.
  const Outcome removal = Uninstall("c\n");
  ASSERT_EQ(removal.status, 0) << removal.errors;
  // Those two stay, and with them their folders; everything else is gone.
  EXPECT_EQ(Everything(),
            (std::map<std::string, std::string>{{(ProgramFolder() / longName).string(), "x"},
                                                {(DataFolder() / longName).string(), "x"}}));
}

TEST_F(LinuxInstall, CancelLeavesEverythingAsItWas) {
  ASSERT_EQ(FinishInstall().status, 0);
  const auto before = Everything();
  const Outcome cancel = Uninstall("Cancel\n");
  // Cancel exits with status 1 and the three trees stay identical, links included.
  EXPECT_EQ(cancel.status, 1);
  EXPECT_EQ(Everything(), before);
}

TEST_F(LinuxInstall, TheUninstallProgramRemovesNothingOutsideAnInstallation) {
  const fs::path elsewhere = folder_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // A copy of the uninstaller in an unrelated folder, run with --yes so it never prompts, must
  // exit with status 2 and leave keep.txt untouched.
  fs::copy_file(Installer() / "zk-uninstall", elsewhere / "zk-uninstall");
  std::ofstream(elsewhere / "keep.txt") << "keep";
  const Outcome removal =
      Start({(elsewhere / "zk-uninstall").string(), "--yes", "--data-dir", DataRoot().string()});
  EXPECT_EQ(removal.status, 2);
  EXPECT_NE(removal.errors.find("is not an installed program folder"), std::string::npos);
  EXPECT_EQ(test::ReadText(elsewhere / "keep.txt"), "keep");
}

}  // namespace
}  // namespace zk
