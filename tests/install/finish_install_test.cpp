/*
 * Tests FinishInstall, ticked against a FakeInstallSystem set up as a Windows machine with
 * WindowsInstallPlaces. The fixture ships every installation file into the installation folder
 * with the content "NAME vN". A copy's content therefore shows which run's file it came from.
 * Tests tick an install until it leaves kRunning, then check the machine: program and data
 * folders, the public desktop shortcut, the uninstall key's values in write order, messages shown
 * and wait cursor changes. The cases cover the first install and its timing, a second run, each
 * failure point, the hundred-file listing cap and names too long for their path.
 */
#include "install/finish_install.h"

#include <gtest/gtest.h>

#include <functional>

#include "install/install_fake.h"

namespace zk {
namespace {

using Result = FinishInstall::Result;
using Value = test::FakeInstallSystem::Value;

// Written with "C:" while the expected paths use "c:"; the fake folds case, so both name the same
// folders.
constexpr const char* kInstallation = "C:\\Users\\Someone\\Downloads\\ZK Simulator";
// Ends with a backslash so In() can append a bare name; kInstallation does not, so Ship adds the
// separator itself.
constexpr const char* kProgram = "c:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator\\";
constexpr const char* kData = "c:\\ProgramData\\Kelvane Engineering\\Travorin ZK Simulator\\";
constexpr const char* kDesktopShortcut = "c:\\Users\\Public\\Desktop\\ZK Simulator.lnk";

// Files expected in the program folder after an install, each holding its shipped content.
const std::vector<std::string> kProgramFiles = {"ZK Simulator.exe",
                                                "TravorinZkSimulatorUninstall.exe",
                                                "ZK Simulator.lnk",
                                                "TvIcon.ico",
                                                "ZK-2 with blank screen area.bmp",
                                                "DI-1 Installed.bmp",
                                                "DI-1 Not Installed.bmp"};
// Files expected in the data folder and never left in the program folder; only the two ".rsc"
// names count in the hundred-file test.
const std::vector<std::string> kResourceFiles = {"KE PageMain.rsc", "KE Help.rsc", "DA-1.img",
                                                 "KE Loco.img"};

// Plain concatenation: `folder` must already end with a backslash.
std::string In(const char* folder, const std::string& name) {
  return folder + name;
}

// A Windows machine with the unpacked installation files and a data folder
// the simulator has used before (its import marker is there).
class FinishInstallTest : public testing::Test {
 protected:
  // Program Files and the public desktop are added directly, while the data folder exists only
  // because adding the RscLoaded marker adds the folders above it.
  FinishInstallTest() {
    machine_.installationFolder = kInstallation;
    ShipInstallationFiles("1");
    machine_.AddFolder("c:\\Program Files");
    machine_.AddFolder("c:\\Users\\Public\\Desktop");
    machine_.AddFile(In(kData, "RscLoaded"), "R");
  }

  // Also ships ZkSimulatorFinishInstall.exe, which the first test expects never to reach the
  // program folder.
  void ShipInstallationFiles(const std::string& version) {
    for (const auto* names : {&kProgramFiles, &kResourceFiles}) {
      for (const std::string& name : *names) Ship(name, version);
    }
    Ship("ZkSimulatorFinishInstall.exe", version);
  }
  void Ship(const std::string& name, const std::string& version = "1") {
    machine_.AddFile(std::string(kInstallation) + "\\" + name, name + " v" + version);
  }

  // Ticks until the program is done; returns the result and counts the ticks.
  Result RunToEnd(FinishInstall& install, int& ticks) {
    ticks = 0;
    Result result = Result::kRunning;
    // The 1000-tick cap stops a FinishInstall that never leaves kRunning from hanging the test;
    // the result then stays kRunning and the caller's expectation fails.
    while (result == Result::kRunning && ticks < 1000) {
      result = install.Tick();
      ++ticks;
    }
    return result;
  }
  Result RunToEnd() {
    // A new FinishInstall on the same machine_ each call, so calling this twice is a second run
    // over what the first one left.
    FinishInstall install(machine_, WindowsInstallPlaces());
    int ticks = 0;
    const Result result = RunToEnd(install, ticks);
    // Kept so a failed ASSERT can stream the message the run ended with.
    finalMessage_ = install.FinalMessage();
    return result;
  }

  test::FakeInstallSystem machine_;
  std::string finalMessage_;
};

TEST_F(FinishInstallTest, InstallsOnTheFirstTickAndFinishesTwoSecondsLater) {
  FinishInstall install(machine_, WindowsInstallPlaces());
  ASSERT_EQ(install.Tick(), Result::kRunning);
  EXPECT_EQ(install.Phase(), 1);

  // The folders on the program folder's path, outermost first.
  ASSERT_GE(machine_.foldersMade.size(), 2u);
  // foldersMade holds only folders MakeFolder created, so "c:\Program Files", added by the
  // fixture, is not in it.
  EXPECT_EQ(machine_.foldersMade[0], "c:\\Program Files\\Kelvane Engineering");
  EXPECT_EQ(machine_.foldersMade[1],
            "c:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator");
  for (const std::string& name : kProgramFiles) {
    EXPECT_EQ(machine_.Content(In(kProgram, name)), name + " v1") << name;
  }
  EXPECT_FALSE(machine_.HasFile(In(kProgram, "ZkSimulatorFinishInstall.exe")));
  // The resources end up in the data folder only.
  for (const std::string& name : kResourceFiles) {
    EXPECT_EQ(machine_.Content(In(kData, name)), name + " v1") << name;
    EXPECT_FALSE(machine_.HasFile(In(kProgram, name))) << name;
  }
  EXPECT_EQ(machine_.Content(kDesktopShortcut), "ZK Simulator.lnk v1");
  EXPECT_EQ(machine_.shellNotices, 1);
  // The marker is deleted on the first tick.
  EXPECT_FALSE(machine_.HasFile(In(kData, "RscLoaded")));

  const std::string program = "c:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator\\";
  // The fake keeps values in the order they were first written and the comparison below is
  // ordered, so this list also fixes the order of the writes.
  const std::vector<std::pair<std::string, Value>> key = {
      {"DisplayName", std::string("Travorin ZK Simulator")},
      {"DisplayIcon", program + "TvIcon.ico"},
      {"DisplayVersion", std::string("2.09")},
      {"InstallLocation",
       std::string("C:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator")},
      {"Publisher", std::string("Kelvane Engineering Inc.")},
      {"UninstallString", program + "TravorinZkSimulatorUninstall.exe"},
      {"URLInfoAbout", std::string(kMakerWebAddress)},
      {"NoModify", 1u},
      {"NoRepair", 1u},
      {"MajorVersion", 2u},
      {"MinorVersion", 9u}};
  EXPECT_EQ(machine_.values, key);
  EXPECT_TRUE(machine_.messages.empty());
  // Only switched on so far; it goes off on the finishing tick.
  EXPECT_EQ(machine_.waitCursor, std::vector<bool>{true});

  // The counter grows by 101 a tick and ends at 2000: the 21st tick finishes.
  for (int tick = 1; tick <= 20; ++tick) ASSERT_EQ(install.Tick(), Result::kRunning) << tick;
  ASSERT_EQ(install.Tick(), Result::kFinished);
  EXPECT_EQ(install.FinalMessage(), "Finished Installing Travorin ZK Simulator Program!");
  EXPECT_EQ(machine_.waitCursor, (std::vector<bool>{true, false}));

  // Ticking after kFinished must leave every path and content unchanged.
  const auto done = machine_.Snapshot();
  EXPECT_EQ(install.Tick(), Result::kFinished);
  EXPECT_EQ(machine_.Snapshot(), done);
}

TEST_F(FinishInstallTest, RunningAgainReplacesEveryCopyAndValue) {
  ASSERT_EQ(RunToEnd(), Result::kFinished);
  ShipInstallationFiles("2");
  // Put back as if the simulator had run since, so the second run must delete it again.
  machine_.AddFile(In(kData, "RscLoaded"), "R");
  // Index 2 is DisplayVersion in the write order above; an older value here must be overwritten.
  machine_.values[2].second = std::string("2.08");

  ASSERT_EQ(RunToEnd(), Result::kFinished) << finalMessage_;
  for (const std::string& name : kProgramFiles) {
    EXPECT_EQ(machine_.Content(In(kProgram, name)), name + " v2") << name;
  }
  for (const std::string& name : kResourceFiles) {
    EXPECT_EQ(machine_.Content(In(kData, name)), name + " v2") << name;
    EXPECT_FALSE(machine_.HasFile(In(kProgram, name))) << name;
  }
  EXPECT_EQ(machine_.Content(kDesktopShortcut), "ZK Simulator.lnk v2");
  // Still 11: rewriting a name replaces its value in place rather than adding another.
  EXPECT_EQ(machine_.values.size(), 11u);
  EXPECT_EQ(*machine_.Find("DisplayVersion"), Value(std::string("2.09")));
  EXPECT_FALSE(machine_.HasFile(In(kData, "RscLoaded")));
  EXPECT_TRUE(machine_.messages.empty());
}

TEST_F(FinishInstallTest, FailuresStopWhereTheyHappenAndKeepTheWorkDone) {
  struct Case {
    const char* what;
    std::function<void(test::FakeInstallSystem&)> arrange;
    Result result;
    std::string finalMessage;
    std::vector<std::string> messages;
    bool programCopied;
    bool shortcutPlaced;
    // The marker is never shipped in these cases.
    bool resourcesMoved;  // and the marker deleted
    bool keyWritten;
  };
  const std::string noFolders = "Error - Could not create directories!";
  const std::vector<Case> cases = {
      {"program folder cannot be created",
       [](auto& m) { m.readOnlyFolders = {"c:\\Program Files"}; },
       Result::kFailed,
       noFolders,
       {},
       false,
       false,
       false,
       false},
      {"the shortcut is missing from the installation files",
       [](auto& m) {
         // Code:2 below is the fake's kFileNotFound from copying a missing source.
         m.DeleteFile("C:\\Users\\Someone\\Downloads\\ZK Simulator\\ZK Simulator.lnk");
       },
       Result::kFailed,
       "Error - Could not create shortcut! Code:2",
       {},
       true,
       false,
       false,
       false},
      {"the public desktop is read-only",
       [](auto& m) { m.readOnlyFolders = {"c:\\Users\\Public\\Desktop"}; },
       Result::kFailed,
       "Error - Could not create shortcut! Code:5",
       {},
       true,
       false,
       false,
       false},
      {"data folder cannot be created",
       [](auto& m) { m.readOnlyFolders = {"c:\\ProgramData"}; },
       Result::kFailed,
       noFolders,
       {},
       true,
       true,
       false,
       false},
      // The installation goes on without the copies, and then has no shortcut to place.
      {"copy target folder cannot be created",
       [](auto& m) { m.failMakeFolderFrom = 3; },
       Result::kFailed,
       "Error - Could not create shortcut! Code:2",
       {"Create Target Directory Failed"},
       false,
       false,
       false,
       false},
      {"current folder cannot be read",
       [](auto& m) { m.installationFolderReadable = false; },
       Result::kFailed,
       "Error - Could not create shortcut! Code:2",
       {"ERROR - Current Path Too Long!"},
       false,
       false,
       false,
       false},
      {"uninstall key cannot be created",
       [](auto& m) { m.keyCannotBeCreated = true; },
       Result::kFinished,
       "Finished Installing Travorin ZK Simulator Program!",
       {},
       true,
       true,
       true,
       false},
  };
  // Each case gets its own machine, so one case's arrange cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeInstallSystem machine;
    machine.installationFolder = kInstallation;
    // Unlike the fixture, no RscLoaded marker and no ZkSimulatorFinishInstall.exe are added.
    for (const auto* names : {&kProgramFiles, &kResourceFiles}) {
      for (const std::string& name : *names) {
        machine.AddFile(std::string(kInstallation) + "\\" + name, name + " v1");
      }
    }
    machine.AddFolder("c:\\Program Files");
    // The data folder itself must be made beneath this, which the read-only ProgramData case
    // blocks with Code:5.
    machine.AddFolder("c:\\ProgramData");
    machine.AddFolder("c:\\Users\\Public\\Desktop");
    c.arrange(machine);
    FinishInstall install(machine, WindowsInstallPlaces());
    int ticks = 0;
    EXPECT_EQ(RunToEnd(install, ticks), c.result);
    EXPECT_EQ(install.FinalMessage(), c.finalMessage);
    EXPECT_EQ(machine.messages, c.messages);
    // Phase stays 0 on every failure and reaches 1 only on a finished run.
    EXPECT_EQ(install.Phase(), c.result == Result::kFinished ? 1 : 0);
    // The wait cursor ends off on failures too.
    EXPECT_EQ(machine.waitCursor.back(), false);
    EXPECT_EQ(machine.HasFile(In(kProgram, "ZK Simulator.exe")), c.programCopied);
    EXPECT_EQ(machine.HasFile(kDesktopShortcut), c.shortcutPlaced);
    EXPECT_EQ(machine.HasFile(In(kData, "KE Help.rsc")), c.resourcesMoved);
    // The copy puts the resources in the program folder and the move takes them out, so one is
    // left there exactly when the copy happened and the move did not.
    EXPECT_EQ(machine.HasFile(In(kProgram, "KE Help.rsc")), c.programCopied && !c.resourcesMoved);
    EXPECT_EQ(machine.keyExists, c.keyWritten);
    // With the key never created, no value may have been written either.
    EXPECT_EQ(machine.values.empty(), !c.keyWritten);
  }
}

// 120 extra resources are placed straight in the program folder. The fake lists by case-folded
// path, so "extra…" names sort before "ke …" ones.
TEST_F(FinishInstallTest, MovesTheFirstHundredResourceFilesOnly) {
  for (int i = 0; i < 120; ++i)
    machine_.AddFile(In(kProgram, "Extra" + std::to_string(1000 + i) + ".rsc"), "x");
  ASSERT_EQ(RunToEnd(), Result::kFinished) << finalMessage_;
  auto count = [this](const char* folder) {
    std::size_t n = 0;
    for (const std::string& name : machine_.Names(folder)) n += name.ends_with(".rsc");
    return n;
  };
  // 122 resource files in the program folder after the copy; 100 are listed and moved.
  EXPECT_EQ(count(kData), 100u);
  // 122 - 100 = 22 left behind.
  EXPECT_EQ(count(kProgram), 22u);
}

TEST_F(FinishInstallTest, NamesWhosePathsDoNotFitArePassedBy) {
  // The program folder takes names of up to 255 - 59 characters.
  const std::string fits = std::string(196 - 4, 'f') + ".bmp";
  // 197 characters: a 256-character path, one too many.
  const std::string tooLong = std::string(197 - 4, 'g') + ".bmp";
  const std::string longest = std::string(250 - 4, 'h') + ".bmp";
  // The data folder path is 57 characters, so this name would make a 307-character path there.
  const std::string longResource = std::string(250 - 4, 'r') + ".rsc";
  for (const std::string& name : {fits, tooLong, longest}) Ship(name);
  // Added straight to the program folder, since Ship would put it in the installation folder.
  machine_.AddFile(In(kProgram, longResource), "left by an older installation");

  ASSERT_EQ(RunToEnd(), Result::kFinished) << finalMessage_;
  EXPECT_TRUE(machine_.HasFile(In(kProgram, fits)));
  EXPECT_FALSE(machine_.HasFile(In(kProgram, tooLong)));
  EXPECT_FALSE(machine_.HasFile(In(kProgram, longest)));
  // The long resource name fits no path: it stays; the others move on.
  EXPECT_TRUE(machine_.HasFile(In(kProgram, longResource)));
  for (const std::string& name : kResourceFiles) EXPECT_TRUE(machine_.HasFile(In(kData, name)));
  EXPECT_TRUE(machine_.messages.empty());
}

}  // namespace
}  // namespace zk
