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
// and keeps each one's USER.DAT in a folder of its own: the one ProfileList
// names ("ProfileImagePath"), else the Windows folder's Profiles\<name>. The
// user to clean must then be named, as cleaning only the default user would
// miss that user's traces: HKEY_CURRENT_USER is the profile's USER.DAT, whose
// top-level key named like the user, else its only top-level key, holds what
// Windows loads as HKEY_CURRENT_USER (as Wine's loader of these files read
// them; not checked against a real Windows 98 profile). A drive with profiles
// and no user named, a user that is no profile, and a user named on a drive
// without profiles are refused.
//
// The Start Menu: the shell's folders are what the user's and the machine's
// Shell Folders name, else the default user's Windows folder's Start Menu (a
// profile's own Start Menu), and the Windows folder's All Users\Start Menu.
#ifndef QUOREL_PLATFORM_WIN9X_WIN9X_INSTALLATION_H_
#define QUOREL_PLATFORM_WIN9X_WIN9X_INSTALLATION_H_

#include <string>

#include "Installation.h"

class Win9xInstallation : public Installation {
 public:
  // Loads the installation on the drive in `folder`; `user` is the user
  // whose profile to clean, empty for none. Throws PlatformError when the folder holds no
  // Windows 9x installation, a registry file cannot be read or is malformed,
  // or the profiles forbid a run (see above); nothing is changed.
  explicit Win9xInstallation(std::string folder, std::string user = {},
                             FileSystem& fileSystem = FileSystem::Host());

  // What LoadMachine makes of the drive in the host folder `drive`, for any
  // kind that holds a Windows 9x drive; messages name it `shownName`.
  static LoadedMachine LoadDrive(const std::string& drive, const std::string& shownName,
                                 const std::string& user, FileSystem& fileSystem);

  std::string User() const override { return user_; }

 private:
  LoadedMachine LoadMachine() override;

  std::string user_;
};

#endif  // QUOREL_PLATFORM_WIN9X_WIN9X_INSTALLATION_H_
