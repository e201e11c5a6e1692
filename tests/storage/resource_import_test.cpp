/*
 * Tests ResourceImport against real files in a temporary folder, with an in-memory storage image
 * and file system in place of stored data. ScriptedDisk passes each call through to
 * SystemDiskFiles and adds switchable failures. FakeHost records every message box, so a test can
 * check both the text shown and that nothing was shown. The tests cover the startup import of the
 * program's resources, which is guarded by the RscLoaded marker, and the import of the Upload
 * folder. An imported upload is held in the kept folder until StorageSaved, and other tests run
 * against full storage and against files that fail to open, move or read.
 */
#include "storage/resource_import.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system_services.h"
#include "support/fakes.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Builds a resource file with `headerName` in header field 0, type "Layout" and version "1",
// followed by `dataSize` copies of `fill`. The 256-byte buffer only gives FsBuildHeader room to
// write.
Bytes Resource(const char* headerName, std::size_t dataSize, std::uint8_t fill = 0x5A) {
  Bytes b(256);
  // FsBuildHeader returns the header's length, so cutting the buffer to that length makes the data
  // start directly after the header.
  b.resize(static_cast<std::size_t>(FileSystem::FsBuildHeader(b, headerName, "Layout", "1")));
  b.insert(b.end(), dataSize, fill);
  return b;
}

void WriteDisk(const fs::path& path, const Bytes& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
}

Bytes ReadDisk(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The Linux disk files, with failures that are hard to make on a real disk.
class ScriptedDisk final : public DiskFiles {
 public:
  // Every call reaches the real disk files on `paths` and `resources` unless one of the public
  // switches below intercepts it.
  ScriptedDisk(Paths paths, fs::path resources) : real_(std::move(paths), std::move(resources)) {}

  // When `failDataFolder` is set, the data folder lookup fails without asking the real disk.
  bool DataFolder(std::span<char> out) override { return !failDataFolder && real_.DataFolder(out); }
  bool ResourceFolder(std::span<char> out) override { return real_.ResourceFolder(out); }
  std::size_t ListFiles(const char* folder, const char* suffix, std::span<Name> out) override {
    return real_.ListFiles(folder, suffix, out);
  }
  Handle OpenFile(const char* path) override {
    // The file is matched by file name only, so a file with that name is refused in any folder.
    if (!unopenable.empty() && fs::path(path).filename() == unopenable) return kNoFile;
    return real_.OpenFile(path);
  }
  bool FileSize(Handle file, std::uint64_t& size) override { return real_.FileSize(file, size); }
  // The inner min keeps the unsigned subtraction from wrapping. For example, with readLimit 1000,
  // bytesRead 600 and a 512-byte buffer, n = min(512, 400) = 400. Once bytesRead reaches the
  // limit, every read returns 0 bytes.
  std::size_t ReadFile(Handle file, std::span<std::uint8_t> out) override {
    // The file "shrinks" once this many bytes were read.
    const std::size_t n =
        std::min<std::size_t>(out.size(), readLimit - std::min(readLimit, bytesRead));
    const std::size_t got = real_.ReadFile(file, out.first(n));
    // The count covers all files read through this disk, not just the current one.
    bytesRead += got;
    return got;
  }
  void CloseFile(Handle file) override { real_.CloseFile(file); }
  bool FileExists(const char* path) override { return real_.FileExists(path); }
  bool WriteFile(const char* path, std::span<const std::uint8_t> content) override {
    return real_.WriteFile(path, content);
  }
  bool DeleteFile(const char* path) override { return real_.DeleteFile(path); }
  bool MoveFile(const char* from, const char* to) override {
    // When `failMoves` is set, MoveFile fails without touching the disk, so an upload cannot be
    // moved into the kept folder.
    return !failMoves && real_.MoveFile(from, to);
  }
  bool RemoveFolder(const char* path) override { return real_.RemoveFolder(path); }

  bool failDataFolder = false;
  bool failMoves = false;
  std::string unopenable;
  // SIZE_MAX means no limit: with it, SIZE_MAX minus bytesRead stays larger than any buffer.
  std::size_t readLimit = SIZE_MAX;
  std::size_t bytesRead = 0;

 private:
  SystemDiskFiles real_;
};

class ResourceImportTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so `temp` exists before `paths` is made from it. The
  // chain storage → image → files is complete before `import` takes `files`, `disk` and `host`.
  ResourceImportTest()
      : paths{temp.path() / "root"},
        data(paths.DataFolder()),
        resources(temp.path() / "bin" / "resources"),
        disk(paths, resources),
        image(storage),
        files(image),
        import(files, disk, host) {
    // Both folders must exist before a test writes into them or an import lists them.
    fs::create_directories(data);
    fs::create_directories(resources);
    // The file system is mounted on empty memory storage before each test.
    files.FsMount();
  }

  // Runs the pending file system work first, so a write or delete made by the import is finished
  // before the lookup. A negative result means the file was not found.
  int Find(const char* name) {
    files.FsServiceUntilIdle();
    return files.FsFindFile(name);
  }
  // Counts the files whose header field 0 equals `name`. A result above 1 shows that a replaced
  // file was left behind as a duplicate.
  int CountNamed(const char* name) {
    int n = 0;
    std::array<char, 32> field{};
    for (int i = 0; i < files.FsFileCount(); ++i) {
      files.FsGetHeaderField(i, 0, field);
      n += std::string(field.data()) == name ? 1 : 0;
    }
    return n;
  }
  // Returns the whole stored file, header included, so it can be compared with the output of
  // Resource().
  Bytes Stored(int index) {
    Bytes b(files.FsFileLength(index));
    files.FsReadFile(index, 0, b);
    return b;
  }
  // Stores a file directly, as if imported earlier.
  void Store(const Bytes& content) { ASSERT_EQ(test::StoreFile(files, content), kFsOk); }
  fs::path Upload() const { return data / "Upload"; }
  fs::path Kept() const { return Upload() / ResourceImport::kKeptFolder; }
  // The marker passes only if it holds exactly the single byte 'R'.
  bool MarkerWritten() const {
    std::ifstream in(data / "RscLoaded", std::ios::binary);
    return in.get() == 'R' && in.get() == EOF;
  }

  test::TempFolder temp;
  Paths paths;
  fs::path data;
  fs::path resources;
  ScriptedDisk disk;
  test::FakeHost host;
  test::MemoryStorageFile storage;
  StorageImage image;
  FileSystem files;
  ResourceImport import;
};

TEST_F(ResourceImportTest, FirstStartImportsTheProgramsResourcesAndPicturesOnce) {
  WriteDisk(resources / "KE PageMain.rsc", Resource("KE PageMain", 1000));
  WriteDisk(resources / "KE Common.rsc", Resource("KE Common", 5000));
  WriteDisk(resources / "DA-1.img", Resource("DA-1", 300));
  WriteDisk(resources / "notes.txt", Resource("Notes", 10));
  import.StartupImport();

  // notes.txt is not taken, so three files are stored.
  EXPECT_EQ(files.FsFileCount(), 3);
  ASSERT_GE(Find("KE PageMain"), 0);
  EXPECT_EQ(Stored(Find("KE PageMain")), Resource("KE PageMain", 1000));
  EXPECT_GE(Find("KE Common"), 0);
  EXPECT_GE(Find("DA-1"), 0);
  EXPECT_TRUE(MarkerWritten());
  EXPECT_TRUE(host.boxes.empty());

  // With the marker present nothing is read again.
  WriteDisk(resources / "KE PageMain.rsc", Resource("KE PageMain", 1000, 0x11));
  import.ImportResources();
  EXPECT_EQ(files.FsFileCount(), 3);
  EXPECT_EQ(Stored(Find("KE PageMain")), Resource("KE PageMain", 1000));
}

// A marker left by a run whose storage was never saved (killed, crashed)
// must not keep the resources out of the fresh storage of the next start.
TEST_F(ResourceImportTest, MarkerPresentOnAFreshStorageStillImports) {
  WriteDisk(resources / "KE PageMain.rsc", Resource("KE PageMain", 100));
  WriteDisk(data / "RscLoaded", {'R'});
  import.StartupImport();
  // The marker did not stop the import, because the image was not loaded from a file.
  EXPECT_EQ(files.FsFileCount(), 1);
  EXPECT_GE(Find("KE PageMain"), 0);
}

// A broken installation: the import that is due finds no resource file. It
// says so and writes no marker, and a fresh start imports no uploads either,
// since the start stops and nothing imported would be saved.
TEST_F(ResourceImportTest, NoResourceFilesWhereTheyAreDueIsReportedAndMarksNothing) {
  WriteDisk(Upload() / "Sound.snd", Resource("Sound", 700));
  // A .txt file is not a resource, so the due import finds none.
  WriteDisk(resources / "Notes.txt", {'n'});
  import.StartupImport();
  EXPECT_TRUE(import.ResourcesMissing());
  EXPECT_EQ(import.ResourceFolderSearched(), resources.generic_string());
  ASSERT_EQ(host.boxes.size(), 1u);
  // The message names the folder that was searched.
  EXPECT_EQ(host.boxes[0].text, "ERROR - No Resource Files in " + resources.generic_string());
  EXPECT_FALSE(fs::exists(data / "RscLoaded"));
  EXPECT_EQ(files.FsFileCount(), 0);
  // The upload stays on disk and is not stored.
  EXPECT_TRUE(fs::exists(Upload() / "Sound.snd"));

  // With the marker and a stored image no import is due, and none is missed.
  host.boxes.clear();
  WriteDisk(data / "RscLoaded", {'R'});
  // This marks the image as loaded from a stored file, as if a saved storage had been found.
  image.StorageFromFile = true;
  import.StartupImport();
  EXPECT_FALSE(import.ResourcesMissing());
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ResourceImportTest, MarkerPresentWithAStoredImageImportsNothing) {
  WriteDisk(resources / "KE PageMain.rsc", Resource("KE PageMain", 100));
  WriteDisk(data / "RscLoaded", {'R'});
  image.StorageFromFile = true;
  // Storage is emptied, yet the import still adds nothing: the marker together with a stored image
  // means no import is due.
  files.FsFormat();
  import.StartupImport();
  EXPECT_EQ(files.FsFileCount(), 0);
}

TEST_F(ResourceImportTest, ReimportReplacesByHeaderNameIncludingPictures) {
  WriteDisk(resources / "KE PageMain.rsc", Resource("KE PageMain", 100, 0x01));
  WriteDisk(resources / "KE Loco.img", Resource("KE Loco", 9000, 0x01));
  import.StartupImport();
  // Removing the marker makes the next ImportResources run again.
  fs::remove(data / "RscLoaded");
  WriteDisk(resources / "KE PageMain.rsc", Resource("KE PageMain", 200, 0x02));
  WriteDisk(resources / "KE Loco.img", Resource("KE Loco", 9000, 0x02));
  import.ImportResources();

  // A second import replaces each file instead of adding a copy, including the 9000-byte picture.
  EXPECT_EQ(CountNamed("KE PageMain"), 1);
  EXPECT_EQ(CountNamed("KE Loco"), 1);
  EXPECT_EQ(Stored(Find("KE PageMain")), Resource("KE PageMain", 200, 0x02));
  EXPECT_EQ(Stored(Find("KE Loco")), Resource("KE Loco", 9000, 0x02));
}

TEST_F(ResourceImportTest, AFileReplacesOnlyTheFileNamedInItsHeader) {
  Store(Resource("KE PageMain", 100, 0x01));
  Store(Resource("KE Other", 100, 0x01));
  // The disk name says KE PageMain, but the header says KE Other, and the header name decides
  // which file is replaced.
  WriteDisk(Upload() / "KE PageMain.rsc", Resource("KE Other", 50, 0x02));
  import.ImportUploadFolder();
  EXPECT_EQ(Stored(Find("KE PageMain")), Resource("KE PageMain", 100, 0x01));
  EXPECT_EQ(CountNamed("KE Other"), 1);
  EXPECT_EQ(Stored(Find("KE Other")), Resource("KE Other", 50, 0x02));
}

TEST_F(ResourceImportTest, PicturesAreLeftOutWith96ResourceFiles) {
  WriteDisk(resources / "DA-1.img", Resource("DA-1", 100));
  // The second pass rewrites the first 95 files and adds a 96th, which crosses the count at which
  // pictures are left out.
  for (int count : {95, 96}) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "KE Page" + std::to_string(i);
      WriteDisk(resources / (name + ".rsc"), Resource(name.c_str(), 10));
    }
    // Each pass starts with empty storage and no marker, so both passes are full first imports.
    fs::remove(data / "RscLoaded");
    files.FsFormat();
    files.FsServiceUntilIdle();
    import.ImportResources();
    EXPECT_EQ(Find("DA-1") >= 0, count < 96) << count;
    // 95 resources plus the picture gives 96 files; 96 resources give 96 files.
    EXPECT_EQ(files.FsFileCount(), count + (count < 96 ? 1 : 0));
  }
}

TEST_F(ResourceImportTest, ResourcesInTheDataFolderWinOverTheProgramsOwn) {
  WriteDisk(resources / "KE PageMain.rsc", Resource("KE PageMain", 100, 0x01));
  WriteDisk(data / "KE PageMain.rsc", Resource("KE PageMain", 100, 0x02));
  import.StartupImport();
  EXPECT_EQ(files.FsFileCount(), 1);
  // Only the data folder's copy (fill 0x02) is stored, and no second copy is added.
  EXPECT_EQ(Stored(Find("KE PageMain")), Resource("KE PageMain", 100, 0x02));
}

TEST_F(ResourceImportTest, TheProgramsResourcesAreBesideItOrInTheInstalledShareFolder) {
  const fs::path build = temp.path() / "build" / "bin";
  const fs::path installed = temp.path() / "usr" / "bin";
  fs::create_directories(build / "resources");
  fs::create_directories(installed);
  fs::create_directories(installed.parent_path() / "share" / "zk-simulator" / "resources");
  // A resources folder next to the binary is chosen first.
  EXPECT_EQ(ProgramResourceFolder(build), build / "resources");
  EXPECT_EQ(ProgramResourceFolder(installed),
            installed.parent_path() / "share" / "zk-simulator" / "resources");
  // When neither place exists, the result is an empty path, and an empty program path gives the
  // same.
  EXPECT_TRUE(ProgramResourceFolder(temp.path() / "nowhere").empty());
  EXPECT_TRUE(ProgramResourceFolder({}).empty());
}

TEST_F(ResourceImportTest, UploadsAreImportedOnAFreshStartAndTheEmptyFolderRemoved) {
  WriteDisk(resources / "KE PageMain.rsc", Resource("KE PageMain", 100));
  WriteDisk(Upload() / "Sound.snd", Resource("Sound", 7000));
  // A 250-character file name is still imported; the stored file is found by its header name
  // "Long".
  WriteDisk(Upload() / std::string(250, 'n'), Resource("Long", 10));
#ifdef _WIN32
  // Windows keeps no pipes among a folder's files; a folder is passed by too.
  fs::create_directories(Upload() / "pipe");
#else
  // On this platform a named pipe stands among the uploads. Reading it would block, so the import
  // must pass it by.
  ASSERT_EQ(mkfifo((Upload() / "pipe").c_str(), 0600), 0);
#endif
  import.StartupImport();

  EXPECT_GE(Find("Sound"), 0);
  EXPECT_GE(Find("Long"), 0);
  EXPECT_FALSE(fs::exists(Upload() / "Sound.snd"));
  EXPECT_FALSE(fs::exists(Upload() / std::string(250, 'n')));
  // The pipe was passed by without blocking, so the folder is not empty.
  EXPECT_TRUE(fs::exists(Upload() / "pipe"));
  EXPECT_TRUE(host.boxes.empty());

  // With the pipe gone and the save done, the kept folder is cleared and Upload is left empty.
  fs::remove(Upload() / "pipe");
  import.StorageSaved();
  files.FsServiceUntilIdle();
  // A second file system on fresh memory storage shares the same disk, so its StartupImport runs
  // as a fresh start over the same folders.
  test::MemoryStorageFile again;
  StorageImage freshImage(again);
  FileSystem freshFiles(freshImage);
  freshFiles.FsMount();
  ResourceImport freshImport(freshFiles, disk, host);
  freshImport.StartupImport();
  // The fresh start removed the now empty Upload folder.
  EXPECT_FALSE(fs::exists(Upload()));
}

// The image holds an imported upload only in memory until it is saved.
TEST_F(ResourceImportTest, AnImportedUploadIsKeptUntilASaveHoldsIt) {
  const Bytes sound = Resource("Sound", 7000);
  WriteDisk(Upload() / "Sound.snd", sound);
  // An empty upload is not imported and is not moved.
  WriteDisk(Upload() / "Empty.snd", {});
  import.ImportUploadFolder();
  EXPECT_GE(Find("Sound"), 0);
  EXPECT_FALSE(fs::exists(Upload() / "Sound.snd"));
  EXPECT_TRUE(fs::exists(Upload() / "Empty.snd"));
  // The upload was moved into the kept folder unchanged, not deleted.
  EXPECT_EQ(ReadDisk(Kept() / "Sound.snd"), sound);

  // The kept folder is not an upload: a second press imports nothing twice.
  Store(Resource("Other", 10));
  import.ImportUploadFolder();
  EXPECT_EQ(CountNamed("Sound"), 1);

  import.StorageSaved();
  EXPECT_FALSE(fs::exists(Kept()));
  EXPECT_TRUE(fs::exists(Upload() / "Empty.snd"));
  EXPECT_GE(Find("Sound"), 0);
}

// A run that imported uploads and never saved (killed, crashed, the disk too
// full to save) leaves them kept; the next start puts them back to be
// imported again.
TEST_F(ResourceImportTest, AStartAfterAnUnsavedImportPutsTheUploadsBack) {
  const Bytes older = Resource("Layout", 100, 0x01);
  const Bytes newer = Resource("Layout", 100, 0x02);
  // All 150 kept files must be moved back, together with Layout.rsc.
  for (int i = 0; i < 150; ++i) WriteDisk(Kept() / ("Kept" + std::to_string(i)), {'k'});
  WriteDisk(Kept() / "Layout.rsc", older);
  // Dropped again since then: the newer file wins.
  WriteDisk(Upload() / "Layout.rsc", newer);
  WriteDisk(data / "RscLoaded", {'R'});
  image.StorageFromFile = true;
  import.StartupImport();

  EXPECT_FALSE(fs::exists(Kept()));
  for (int i = 0; i < 150; ++i) EXPECT_TRUE(fs::exists(Upload() / ("Kept" + std::to_string(i))));
  // The upload already at Upload/Layout.rsc is not overwritten by the older kept copy.
  EXPECT_EQ(ReadDisk(Upload() / "Layout.rsc"), newer);
  // A stored image imports uploads only when the button is pressed.
  EXPECT_EQ(files.FsFileCount(), 0);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ResourceImportTest, AnUploadThatCannotBeKeptStaysToBeImportedAgain) {
  WriteDisk(Upload() / "A.rsc", Resource("A", 10));
  // Moving into the kept folder fails, so the file is imported but stays in Upload.
  disk.failMoves = true;
  import.ImportUploadFolder();
  EXPECT_GE(Find("A"), 0);
  EXPECT_TRUE(fs::exists(Upload() / "A.rsc"));
  import.StorageSaved();
  // With no kept copy, a save has nothing to remove, and the upload remains to be imported again.
  EXPECT_TRUE(fs::exists(Upload() / "A.rsc"));
}

TEST_F(ResourceImportTest, AnUploadThatCannotBeOpenedEndsTheImportWithItsPath) {
  WriteDisk(Upload() / "A.rsc", Resource("A", 10));
  // Opening fails with kNoFile for this file only.
  disk.unopenable = "A.rsc";
  import.ImportUploadFolder();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, "Message");
  EXPECT_EQ(host.boxes[0].text,
            "ERROR - File " + (Upload() / "A.rsc").generic_string() + " not found");
  EXPECT_TRUE(fs::exists(Upload() / "A.rsc"));
  // The failed open ends the import before anything is stored, and the upload stays in place.
  EXPECT_EQ(files.FsFileCount(), 0);
}

TEST_F(ResourceImportTest, WithoutADataFolderNothingOutsideItIsTouched) {
  WriteDisk(temp.path() / "Upload" / "Other.rsc", Resource("Other", 10));
  // The data folder lookup fails, so neither import may fall back to another folder, such as the
  // Upload folder beside the temp root.
  disk.failDataFolder = true;
  import.StartupImport();
  import.ImportUploadFolder();
  EXPECT_TRUE(fs::exists(temp.path() / "Upload" / "Other.rsc"));
  EXPECT_EQ(files.FsFileCount(), 0);
  ASSERT_FALSE(host.boxes.empty());
  // Both calls report the failure, and every box carries the same caption and text.
  for (const auto& box : host.boxes) {
    EXPECT_EQ(box.caption, "Message");
    EXPECT_EQ(box.text, "ERROR - Finding Current Path!");
  }
}

TEST_F(ResourceImportTest, TooLongADataFolderIsRefused) {
  test::TempFolder deep;
  // A data folder whose name alone is 120 characters long.
  Paths longPaths{deep.path() / std::string(120, 'd')};
  ScriptedDisk longDisk(longPaths, resources);
  ResourceImport longImport(files, longDisk, host);
  std::array<char, 200> path{};
  longImport.DataFolderPath(path);
  // The buffer is left holding an empty string when the path is refused.
  EXPECT_EQ(path[0], '\0');
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "ERROR - Current Path Too Long!");

  import.DataFolderPath(path);
  // A path that is accepted ends with a '/' separator.
  EXPECT_EQ(std::string(path.data()), data.generic_string() + "/");
}

class FullStorageTest : public ResourceImportTest {
 protected:
  // Leaves `free` sectors, with "Old" taking one sector.
  void Fill(int free) {
    // "Old" is stored first, so the free count below already excludes its sector.
    Store(Resource("Old", 100, 0x01));
    const std::uint32_t sectors = files.FsFreeSectors() - static_cast<std::uint32_t>(free);
    // The filler is sized so that exactly `free` sectors remain; the assertion below checks this.
    Store(Resource("Filler", sectors * 4096 - 64));
    ASSERT_EQ(files.FsFreeSectors(), free);
  }
};

TEST_F(FullStorageTest, AnUploadThatDoesNotFitKeepsBothCopies) {
  Fill(1);
  // Three sectors do not fit in one free sector plus the old copy's one.
  WriteDisk(Upload() / "Old.rsc", Resource("Old", 3 * 4096 - 100, 0x02));
  import.ImportUploadFolder();
  // The old copy is still intact after the failed replace.
  EXPECT_EQ(Stored(Find("Old")), Resource("Old", 100, 0x01));
  // The upload stays on disk so it can be imported again later.
  EXPECT_TRUE(fs::exists(Upload() / "Old.rsc"));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Not Enough Memory to Save File. Delete Unused Files.");

  // Two sectors fit: the old copy's sector is reused.
  WriteDisk(Upload() / "Old.rsc", Resource("Old", 2 * 4096 - 100, 0x03));
  import.ImportUploadFolder();
  // The replace succeeded, and the upload was moved out of Upload.
  EXPECT_EQ(Stored(Find("Old")), Resource("Old", 2 * 4096 - 100, 0x03));
  EXPECT_FALSE(fs::exists(Upload() / "Old.rsc"));
}

TEST_F(FullStorageTest, TheMarkerWaitsUntilEveryResourceFits) {
  Fill(1);
  image.StorageFromFile = true;  // keep the filled storage at the start
  WriteDisk(resources / "KE Small.rsc", Resource("KE Small", 100));
  WriteDisk(resources / "KE Big.rsc", Resource("KE Big", 3 * 4096));
  import.StartupImport();
  // The small resource is stored, but the big one does not fit in the one free sector.
  EXPECT_GE(Find("KE Small"), 0);
  EXPECT_LT(Find("KE Big"), 0);
  // No marker is written while a resource is missing, so the next start tries again.
  EXPECT_FALSE(MarkerWritten());

  // Deleting the filler frees enough sectors for KE Big.
  files.FsDeleteFile(Find("Filler"));
  files.FsServiceUntilIdle();
  import.StartupImport();
  EXPECT_GE(Find("KE Big"), 0);
  // The second import replaced KE Small rather than adding a copy.
  EXPECT_EQ(CountNamed("KE Small"), 1);
  EXPECT_TRUE(MarkerWritten());
}

TEST_F(ResourceImportTest, AFileThatShrinksDuringTheImportEndsItAndKeepsTheFileSystemUsable) {
  Store(Resource("Keep", 100));
  WriteDisk(Upload() / "Big.rsc", Resource("Big", 5000));
  // Reads stop after 1000 bytes, well short of the 5000 data bytes and the header.
  disk.readLimit = 1000;
  import.ImportUploadFolder();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "ERROR - File Size");
  // After a short read, the upload stays on disk, nothing named Big is stored, and the earlier
  // file survives.
  EXPECT_TRUE(fs::exists(Upload() / "Big.rsc"));
  EXPECT_LT(Find("Big"), 0);
  EXPECT_GE(Find("Keep"), 0);

  // With the limit lifted, the same upload imports whole, and the file system still works.
  disk.readLimit = SIZE_MAX;
  import.ImportUploadFolder();
  EXPECT_EQ(Stored(Find("Big")), Resource("Big", 5000));
  EXPECT_GE(Find("Keep"), 0);
}

TEST_F(ResourceImportTest, EmptyFilesAreLeftAlone) {
  WriteDisk(Upload() / "Empty.rsc", {});
  WriteDisk(Upload() / "Full.rsc", Resource("Full", 10));
  import.ImportUploadFolder();
  // Only Full is stored; the empty file is skipped.
  EXPECT_EQ(files.FsFileCount(), 1);
  // Skipping the empty file leaves the file system idle, not waiting for a write.
  EXPECT_EQ(files.State(), FsState::Idle);
  EXPECT_GE(Find("Full"), 0);
}

}  // namespace
}  // namespace zk
