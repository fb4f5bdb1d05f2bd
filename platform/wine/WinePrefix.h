// WinePrefix is a Windows installation kept in a Wine-style prefix folder P:
// P/system.reg is HKEY_LOCAL_MACHINE, P/user.reg is HKEY_CURRENT_USER and
// P/drive_c is drive C:. It loads the machine from there and writes back the
// hives that a real run changed. The machine of a 64-bit prefix ("#arch=win64"
// in system.reg) is seen as a 32-bit program sees it (see Wow64RegistryView
// and Wow64DriveView); that of a 32-bit prefix as stored.
#ifndef QUOREL_PLATFORM_WINE_WINE_PREFIX_H_
#define QUOREL_PLATFORM_WINE_WINE_PREFIX_H_

#include <memory>
#include <string>

#include "Installation.h"
#include "Machine.h"
#include "file/FolderLock.h"

class WinePrefix : public Installation {
 public:
  // The prefix the user means: $WINEPREFIX, else $HOME/.wine.
  static std::string DefaultFolder();

  // Loads the installation in `folder`. Throws PlatformError when the folder
  // holds no installation or a hive file cannot be read; nothing is changed.
  explicit WinePrefix(std::string folder);
  ~WinePrefix() override;
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  const std::string& Folder() const override { return folder_; }
  Machine& machine() override { return *machine_; }

  // Wine may have run since the hives were loaded.
  void Refresh() override;
  // Refused while a Wine server serves the prefix, which is looked for at
  // every claim, or another real run holds it; a refused claim holds nothing.
  // Removes the temporary files of a save that was killed part way (see
  // AtomicFile). Claiming again is harmless.
  void ClaimForRealRun() override;
  void SaveChanges() override;

 private:
  class Hives;

  void Load();

  std::string folder_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Hives> hives_;
  std::unique_ptr<FolderLock> lock_;
};

#endif  // QUOREL_PLATFORM_WINE_WINE_PREFIX_H_
