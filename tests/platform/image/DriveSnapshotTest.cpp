// What a run did to a drive's work folder, as changes to make on the FAT
// volume: each case changes a small drive and says what must be done.
#include "image/DriveSnapshot.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Paths = std::vector<std::string>;
using Moves = std::vector<std::pair<std::string, std::string>>;

// The cases fill these fields by position, so the order of the five lists matters. Paths are
// relative to the drive's folder.
struct Case {
  const char* what;
  std::function<void(TempFolder&)> change;
  // Compared after sorting, so a case lists these in sorted order; the other lists must match in
  // the order they come.
  Paths deletedFiles;
  Moves moves;
  // A folder comes after those inside it, as only an empty one can be removed: "Quorel/Sub" before
  // "Quorel".
  Paths removedFolders;
  // Here the parent comes first: "Druma" must exist before "Druma/Quorel Lite" can be made in it.
  Paths madeFolders;
  Paths writtenFiles;
};

TEST(DriveChanges, AreWhatTheRunDidInTheOrderToDoIt) {
  const Case cases[] = {
      {"nothing", [](TempFolder&) {}, {}, {}, {}, {}, {}},
      {"a file deleted",
       [](TempFolder& drive) { fs::remove(drive.Folder() / "WINDOWS/INF/OSWALINE.INF"); },
       {"WINDOWS/INF/OSWALINE.INF"}, {}, {}, {}, {}},
      {"a file renamed, keeping its identity",
       [](TempFolder& drive) {
         // A rename keeps the inode, so one move is expected, with no deletion and no write.
         fs::rename(drive.Folder() / "WINDOWS/INF/DRVIDX.BIN", drive.Folder() / "WINDOWS/INF/DRVIDX.OLD");
       },
       {}, {{"WINDOWS/INF/DRVIDX.BIN", "WINDOWS/INF/DRVIDX.OLD"}}, {}, {}, {}},
      {"a folder emptied and removed",
       [](TempFolder& drive) { fs::remove_all(drive.Folder() / "Program Files/Quorel"); },
       {"Program Files/Quorel/Quorel.exe", "Program Files/Quorel/readme.txt"}, {},
       {"Program Files/Quorel/Sub", "Program Files/Quorel"}, {}, {}},
      {"a folder moved with what it holds",
       [](TempFolder& drive) {
         fs::rename(drive.Folder() / "Program Files/Quorel", drive.Folder() / "Program Files/Old");
         // Deleted under the new name but expected under the old one, since deletions are done
         // before moves. What moved along, Quorel.exe and Sub, gets no entry of its own.
         fs::remove(drive.Folder() / "Program Files/Old/readme.txt");
       },
       {"Program Files/Quorel/readme.txt"}, {{"Program Files/Quorel", "Program Files/Old"}}, {}, {}, {}},
      {"a registry file saved by replacing it",
       [](TempFolder& drive) {
         const fs::path temp = drive.AddFile("WINDOWS/.SYSTEM.DAT.tmp", "CREG new");
         // The temporary name is in neither snapshot, and SYSTEM.DAT is in both as a different
         // file: a write of that path is expected, not a deletion and a move.
         fs::rename(temp, drive.Folder() / "WINDOWS/SYSTEM.DAT");
       },
       {}, {}, {}, {}, {"WINDOWS/SYSTEM.DAT"}},
      {"a file written in place",
       [](TempFolder& drive) { drive.AddFile("WINDOWS/WIN.INI", "[windows]\r\nload=\r\n"); },
       {}, {}, {}, {}, {"WINDOWS/WIN.INI"}},
      {"a folder and its file put back",
       [](TempFolder& drive) { drive.AddFile("Program Files/Druma/Quorel Lite/QLite.exe", "MZ"); },
       {}, {}, {}, {"Program Files/Druma", "Program Files/Druma/Quorel Lite"},
       {"Program Files/Druma/Quorel Lite/QLite.exe"}},
  };
  for (const Case& c : cases) {
    TempFolder drive;
    // Each file holds its own path as its text, so no two are alike, and the cases that rewrite
    // one change its size too: WIN.INI goes from 15 bytes to 18.
    for (const char* file : {"WINDOWS/SYSTEM.DAT", "WINDOWS/WIN.INI", "WINDOWS/INF/OSWALINE.INF",
                             "WINDOWS/INF/DRVIDX.BIN", "Program Files/Quorel/Quorel.exe",
                             "Program Files/Quorel/readme.txt"})
      drive.AddFile(file, file);
    drive.AddFolder("Program Files/Quorel/Sub");
    // Must be taken before the change runs, as both snapshots are of the same folder.
    const DriveSnapshot before = DriveSnapshot::Of(drive.Folder().string());
    c.change(drive);
    DriveChanges changes = DriveChanges::Between(before, DriveSnapshot::Of(drive.Folder().string()));
    std::sort(changes.deletedFiles.begin(), changes.deletedFiles.end());
    EXPECT_EQ(changes.deletedFiles, c.deletedFiles) << c.what;
    EXPECT_EQ(changes.moves, c.moves) << c.what;
    EXPECT_EQ(changes.removedFolders, c.removedFolders) << c.what;
    EXPECT_EQ(changes.madeFolders, c.madeFolders) << c.what;
    EXPECT_EQ(changes.writtenFiles, c.writtenFiles) << c.what;
    // Empty() must take all five lists into account; it is true for the first case alone.
    EXPECT_EQ(changes.Empty(), c.deletedFiles.empty() && c.moves.empty() && c.writtenFiles.empty() &&
                                   c.removedFolders.empty() && c.madeFolders.empty())
        << c.what;
  }
}

}  // namespace
