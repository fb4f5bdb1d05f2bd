// DriveSnapshot is what a drive's host folder held at one moment: each file
// and folder by its identity on the host disk. A disk image's drive is worked
// on as such a folder (see ImageInstallation); comparing the snapshot taken
// when its files were copied out with one taken after the run tells what the
// run did, as changes to make on the FAT volume, whoever made them (the
// engine, a registry save, an undo putting files back).
//
// An entry keeps its identity when renamed or moved: a file is the same file
// while its inode, size and time are; a folder while its inode is. A file
// written anew at a path (a registry file, saved by replacing it) is a
// written file, not a new one.
#ifndef QUOREL_PLATFORM_IMAGE_DRIVE_SNAPSHOT_H_
#define QUOREL_PLATFORM_IMAGE_DRIVE_SNAPSHOT_H_

#include <sys/types.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

class DriveSnapshot {
 public:
  struct Entry {
    std::string path;  // relative to the folder, "/" between components
    bool isFolder = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
  };

  DriveSnapshot() = default;
  // Throws PlatformError when the folder cannot be read.
  static DriveSnapshot Of(const std::string& folder);

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;  // parents before their children
};

// What turns the volume the `before` snapshot was taken of into what `after`
// holds, in the order to do it: each path as it stands when its step comes.
struct DriveChanges {
  std::vector<std::string> deletedFiles;
  std::vector<std::pair<std::string, std::string>> moves;  // from, to
  std::vector<std::string> removedFolders;                 // inner ones first
  std::vector<std::string> madeFolders;                    // outer ones first
  std::vector<std::string> writtenFiles;                   // new, or written anew

  bool Empty() const {
    return deletedFiles.empty() && moves.empty() && removedFolders.empty() &&
           madeFolders.empty() && writtenFiles.empty();
  }
  static DriveChanges Between(const DriveSnapshot& before, const DriveSnapshot& after);
};

#endif  // QUOREL_PLATFORM_IMAGE_DRIVE_SNAPSHOT_H_
