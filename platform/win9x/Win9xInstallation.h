// Win9xInstallation is a Windows 95/98/Me installation on its drive C:, given as a
// host folder DIR (a mounted disk image, or a copy of the drive):
// - the Windows folder is the one DIR/MSDOS.SYS names ([Paths] WinDir=),
//   else C:\WINDOWS; GetWindowsDirectory answers it and GetSystemDirectory
//   its SYSTEM folder, as Windows 9x does;
// - HKEY_LOCAL_MACHINE is SYSTEM.DAT in the Windows folder, and
//   HKEY_CURRENT_USER the default user, the key ".DEFAULT" of USER.DAT there
//   (see Win9xRegistryFile);
// - SYSTEM.DAT, USER.DAT and Windows Me's CLASSES.DAT are in use while
//   Windows runs, so the run never deletes or renames them (see Drive).
//
// User profiles: when users have their own, Windows 9x lists them under
// HKEY_LOCAL_MACHINE Software\Microsoft\Windows\CurrentVersion\ProfileList
// and keeps each one's USER.DAT in the Windows folder's Profiles\<name>.
// What the top of such a file holds is not known here, and cleaning only the
// default user would miss the user's own traces, so a drive with profiles is
// refused, naming them; so is a --user that names no profile.
#ifndef QUOREL_PLATFORM_WIN9X_WIN9X_INSTALLATION_H_
#define QUOREL_PLATFORM_WIN9X_WIN9X_INSTALLATION_H_

#include <string>

#include "Installation.h"

class Win9xInstallation : public Installation {
 public:
  // Loads the installation on the drive in `folder`; `user` is the profile
  // asked for, empty for none. Throws PlatformError when the folder holds no
  // Windows 9x installation, a registry file cannot be read or is malformed,
  // or the profiles forbid a run (see above); nothing is changed.
  explicit Win9xInstallation(std::string folder, std::string user = {},
                             FileSystem& fileSystem = FileSystem::Host());

 private:
  LoadedMachine LoadMachine() override;

  std::string user_;
};

#endif  // QUOREL_PLATFORM_WIN9X_WIN9X_INSTALLATION_H_
