// DriveView is how the program that runs on a machine sees its drive C: when
// that is not the drive as stored: which entry an absolute path names. A
// Drive may hold one (Drive::SetView); every file function finds its entries
// through it, while the names the drive hands back (GetCurrentDir, FindFirst)
// stay those the program used.
#ifndef QUOREL_PLATFORM_DRIVE_DRIVE_VIEW_H_
#define QUOREL_PLATFORM_DRIVE_DRIVE_VIEW_H_

#include <string>
#include <vector>

#include "drive/WindowsPath.h"

class DriveView {
 public:
  virtual ~DriveView() = default;

  // The components, from the drive's root, of the entry `path` names.
  virtual std::vector<std::u16string> Components(const WindowsPath& path) const = 0;
};

#endif  // QUOREL_PLATFORM_DRIVE_DRIVE_VIEW_H_
