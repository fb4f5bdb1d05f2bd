// WinePrefix is a Windows installation kept in a Wine-style prefix folder P:
// P/system.reg is HKEY_LOCAL_MACHINE, P/user.reg is HKEY_CURRENT_USER (both
// in Wine's text format, see WineRegistryFile) and P/drive_c is drive C:. The
// machine of a 64-bit prefix ("#arch=win64" in system.reg) is seen as a
// 32-bit program sees it (see Wow64RegistryView and Wow64DriveView); that of
// a 32-bit prefix as stored. The Linux menu entries that Wine made for the
// prefix's Start Menu shortcuts are in the user's folders (see
// WineMenuEntries). A real run is refused while a Wine server serves the
// prefix, which would write its registry back over the cleanup.
#ifndef QUOREL_PLATFORM_WINE_WINE_PREFIX_H_
#define QUOREL_PLATFORM_WINE_WINE_PREFIX_H_

#include <string>

#include "Installation.h"
#include "wine/UserFolders.h"

class WinePrefix : public Installation {
 public:
  // The prefix the user means: $WINEPREFIX, else $HOME/.wine.
  static std::string DefaultFolder(const Environment& environment);
  // Where Wine keeps Windows on drive C:.
  static WindowsFolders Folders() { return {"C:\\windows", "C:\\windows\\system32"}; }

  // Loads the installation in `folder`, whose menu entries are in the folders
  // of `user`; a save stamps the hives with the time `clock` tells. Throws
  // PlatformError when the folder holds no installation or a hive file
  // cannot be read; nothing is changed.
  explicit WinePrefix(std::string folder, FileSystem& fileSystem = FileSystem::Host(),
                      UserFolders user = UserFolders::OfCurrentUser(),
                      Environment::Clock clock = std::chrono::system_clock::now);

 private:
  LoadedMachine LoadMachine() override;
  // Wine may start at any time, so it is looked for at every claim.
  void CheckBeforeRealRun() override;

  UserFolders user_;
  Environment::Clock clock_;
};

#endif  // QUOREL_PLATFORM_WINE_WINE_PREFIX_H_
