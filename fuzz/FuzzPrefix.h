// The prefix a fuzz target works in. Its drive folders (drive_c, and copies
// of it) are made afresh for every input; drive_c holds Windows' folders, a
// few files, and links that lead inside and outside it, as a Wine prefix
// does. Everything else in the prefix is a canary that must never change.
#ifndef QUOREL_FUZZ_FUZZ_PREFIX_H_
#define QUOREL_FUZZ_FUZZ_PREFIX_H_

#include <filesystem>
#include <string>

#include "support/FolderSnapshot.h"
#include "support/TempFolder.h"

class FuzzPrefix {
 public:
  FuzzPrefix();

  std::filesystem::path DriveC() const { return prefix_.DriveC(); }
  // Removes every drive folder and makes drive_c anew.
  void Rebuild();
  // A copy of drive_c as it is now, as the drive folder P/`name`_c.
  std::filesystem::path CopyOfDriveC(const std::string& name);
  // Requires that nothing outside the drive folders changed.
  void CheckOutside() const;

 private:
  FolderSnapshot Outside() const;

  TempPrefix prefix_;
  FolderSnapshot outside_;
};

#endif  // QUOREL_FUZZ_FUZZ_PREFIX_H_
