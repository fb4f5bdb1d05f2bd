// Win9xLayout is where a Windows 95/98/Me installation keeps itself on its
// drive C:, as far as the drive alone tells: the Windows folder that
// MSDOS.SYS names ([Paths] WinDir=, else C:\WINDOWS), its registry files,
// and the users whose Profiles\<name> folder holds a USER.DAT. Names on the
// drive are matched without regard to letter case, as Windows matches them.
#ifndef QUOREL_PLATFORM_WIN9X_WIN9X_LAYOUT_H_
#define QUOREL_PLATFORM_WIN9X_WIN9X_LAYOUT_H_

#include <optional>
#include <string>
#include <vector>

#include "drive/DriveFolder.h"
#include "drive/WindowsPath.h"

struct Win9xLayout {
  // Reads the layout of the drive in host folder `driveC`. Throws
  // PlatformError, saying why, when it holds no Windows 9x installation.
  static Win9xLayout Of(const std::string& driveC);

  WindowsPath windows;  // the Windows folder, as "C:\WINDOWS"
  DriveFolder::Entry system;  // SYSTEM.DAT
  DriveFolder::Entry user;    // USER.DAT, the default user's
  std::optional<DriveFolder::Entry> classes;  // Windows Me's CLASSES.DAT
  // The names of the Profiles folders that hold a USER.DAT, as on the drive.
  std::vector<std::u16string> profileFolders;
};

#endif  // QUOREL_PLATFORM_WIN9X_WIN9X_LAYOUT_H_
