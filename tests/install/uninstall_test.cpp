/*
 * Tests the Windows uninstall logic against a FakeInstallSystem instead of a real disk. The
 * fixture drives FinishInstall to completion on the fake machine, then adds a storage file and a
 * marker, marks the running uninstaller as in use, and clears the message list, so each test sees
 * only the uninstaller's messages. Uninstall is one call. Anything it cannot delete is expected in
 * atRestart and is gone only after machine_.Restart().
 */
#include "install/uninstall.h"

#include <gtest/gtest.h>

#include "install/finish_install.h"
#include "install/install_fake.h"

namespace zk {
namespace {

constexpr const char* kProgram = "c:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator";
constexpr const char* kData = "C:\\ProgramData\\Kelvane Engineering\\Travorin ZK Simulator";
constexpr const char* kDesktopShortcut = "c:\\Users\\Public\\Desktop\\ZK Simulator.lnk";
constexpr const char* kRemovedText =
    "Travorin ZK Simualtor Removed. Reboot this computer to complete the Uninstall.";

std::string In(const char* folder, const std::string& name) {
  return std::string(folder) + "\\" + name;
}

// A machine where the finish-install program has run and the simulator has
// been used since; the uninstall program runs from the program folder.
class UninstallTest : public testing::Test {
 protected:
  UninstallTest() {
    const std::string installation = "C:\\Users\\Someone\\Downloads\\ZK Simulator";
    machine_.installationFolder = installation;
    for (const char* name :
         {"ZK Simulator.exe", "TravorinZkSimulatorUninstall.exe", "ZK Simulator.lnk", "TvIcon.ico",
          "KE PageMain.rsc", "DA-1.img", "ZkSimulatorFinishInstall.exe"}) {
      // Each file's content is its own name, so any placed copy can be traced back to its source.
      machine_.AddFile(installation + "\\" + name, name);
    }
    machine_.AddFolder("c:\\Program Files");
    machine_.AddFolder("c:\\Users\\Public\\Desktop");
    FinishInstall install(machine_, WindowsInstallPlaces());
    // Tick advances the install one step; the loop runs until the result is no longer kRunning.
    while (install.Tick() == FinishInstall::Result::kRunning) {
    }
    EXPECT_EQ(install.FinalMessage(), "Finished Installing Travorin ZK Simulator Program!");
    machine_.AddFile(In(kData, "ZK Simulator Storage"), "flash");
    machine_.AddFile(In(kData, "RscLoaded"), "R");
    // Marking the uninstaller as in use makes deleting it fail, so its removal must be deferred to
    // the restart.
    machine_.filesInUse = {In(kProgram, "TravorinZkSimulatorUninstall.exe")};
    machine_.messages.clear();
  }

  test::FakeInstallSystem machine_;
};

TEST_F(UninstallTest, RemovesTheInstallationAndTheProgramFolderAtTheRestart) {
  Uninstall(machine_, WindowsInstallPlaces());

  // Only the running uninstall program is left, waiting for the restart.
  EXPECT_EQ(machine_.Names(kProgram), std::vector<std::string>{"TravorinZkSimulatorUninstall.exe"});
  EXPECT_FALSE(machine_.HasFolder(kData));
  EXPECT_FALSE(machine_.HasFile(kDesktopShortcut));
  EXPECT_FALSE(machine_.keyExists);
  EXPECT_TRUE(machine_.values.empty());
  // The running program is scheduled before its folder, because the folder can only go once it is
  // empty. These paths use an uppercase drive letter, unlike kProgram, and are compared exactly as
  // written.
  EXPECT_EQ(
      machine_.atRestart,
      (std::vector<std::string>{In("C:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator",
                                   "TravorinZkSimulatorUninstall.exe"),
                                "C:\\Program Files\\Kelvane Engineering\\Travorin ZK Simulator"}));
  EXPECT_EQ(machine_.messages, std::vector<std::string>{kRemovedText});

  machine_.Restart();
  EXPECT_FALSE(machine_.HasFolder(kProgram));
  // Only the program's own folder goes; its parent folder stays.
  EXPECT_TRUE(machine_.HasFolder("c:\\Program Files\\Kelvane Engineering"));
}

TEST_F(UninstallTest, WithNothingInstalledOnlyTheMessageIsShown) {
  test::FakeInstallSystem empty;
  empty.AddFolder("c:\\Program Files");
  empty.AddFolder("c:\\Users\\Public\\Desktop");
  // With nothing installed the snapshot must be unchanged even after a restart, yet the same
  // removal message is shown.
  const auto before = empty.Snapshot();
  Uninstall(empty, WindowsInstallPlaces());
  empty.Restart();
  EXPECT_EQ(empty.Snapshot(), before);
  EXPECT_FALSE(empty.keyExists);
  EXPECT_EQ(empty.messages, std::vector<std::string>{kRemovedText});
}

TEST_F(UninstallTest, EmptiesOnlyTheFirstHundredEntriesAndNoSubFolders) {
  // The data folder already holds four files (two resources, the storage
  // file and the marker); 98 files are listed after "." and "..".
  for (int i = 0; i < 120; ++i) machine_.AddFile(In(kData, "Z" + std::to_string(1000 + i)), "x");
  // A sub-folder is neither emptied nor removed, so the program folder survives even the restart.
  machine_.AddFolder(In(kProgram, "Extras"));
  machine_.AddFile(In(kProgram, "Extras\\Notes.txt"), "kept");

  Uninstall(machine_, WindowsInstallPlaces());
  machine_.Restart();
  EXPECT_EQ(machine_.Names(kData).size(), 124u - 98u);
  // A sub-folder keeps the program folder, even at the restart.
  EXPECT_EQ(machine_.Names(kProgram), std::vector<std::string>{"Extras"});
  EXPECT_EQ(machine_.Content(In(kProgram, "Extras\\Notes.txt")), "kept");
  EXPECT_EQ(machine_.messages, std::vector<std::string>{kRemovedText});
}

TEST_F(UninstallTest, NamesWhosePathsDoNotFitStayTheOthersGo) {
  // A long name stays in both folders, while the shortcut and the registry key still go.
  const std::string longName = std::string(250, 'n');
  machine_.AddFile(In(kProgram, longName), "x");
  machine_.AddFile(In(kData, longName), "x");

  Uninstall(machine_, WindowsInstallPlaces());
  machine_.Restart();
  EXPECT_EQ(machine_.Names(kProgram), std::vector<std::string>{longName});
  EXPECT_EQ(machine_.Names(kData), std::vector<std::string>{longName});
  EXPECT_FALSE(machine_.HasFile(kDesktopShortcut));
  EXPECT_FALSE(machine_.keyExists);
}

}  // namespace
}  // namespace zk
