// DriveObserver is told of each change a Drive makes to its host folder: just
// before it is made, and once it is done or failed. It stands for whoever must
// know what a run removed as it removes it (the undo record); the drive works
// the same with or without one. An observer that throws stops the change
// before it is made.
#ifndef QUOREL_PLATFORM_DRIVE_DRIVE_OBSERVER_H_
#define QUOREL_PLATFORM_DRIVE_DRIVE_OBSERVER_H_

#include "drive/DriveFolder.h"

class DriveObserver {
 public:
  enum class Change {
    kDeleteFile,    // `entry` goes
    kRemoveFolder,  // `entry`, an empty folder (or a link to one), goes
    kRename,        // `entry` gets the host path `newPath`
  };

  virtual ~DriveObserver() = default;

  // `newPath` is empty but for a rename.
  virtual void Before(Change change, const DriveFolder::Entry& entry,
                      const std::string& newPath) = 0;
  virtual void After(Change change, const DriveFolder::Entry& entry, const std::string& newPath,
                     bool done) = 0;
};

#endif  // QUOREL_PLATFORM_DRIVE_DRIVE_OBSERVER_H_
