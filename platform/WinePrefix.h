// WinePrefix is a Windows installation kept in a Wine-style prefix folder P:
// P/system.reg is HKEY_LOCAL_MACHINE, P/user.reg is HKEY_CURRENT_USER and
// P/drive_c is drive C:. It loads the machine from there and writes back the
// hives that a real run changed.
#ifndef QUOREL_PLATFORM_WINE_PREFIX_H_
#define QUOREL_PLATFORM_WINE_PREFIX_H_

#include <memory>
#include <string>

#include "Machine.h"

class WinePrefix {
 public:
  // The prefix the user means: $WINEPREFIX, else $HOME/.wine.
  static std::string DefaultFolder();

  // Loads the installation in `folder`. Throws PlatformError when the folder
  // holds no installation or a hive file cannot be read; nothing is changed.
  explicit WinePrefix(std::string folder);
  ~WinePrefix();
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  const std::string& Folder() const { return folder_; }
  // The machine as last loaded; Refresh may replace it.
  Machine& machine() { return *machine_; }

  // Loads the machine again when a hive file changed on disk since it was
  // loaded or saved (Wine may have run in between), so that a run never works
  // on, or saves, a stale registry.
  void Refresh();

  // Readies the prefix for a real run. Throws PlatformError while a Wine
  // server serves the prefix or another real run holds it; otherwise holds the
  // prefix until destroyed. Claiming twice is harmless.
  void ClaimForRealRun();
  // Writes back each hive that changed since loading.
  void SaveChanges();

 private:
  class Hives;

  void Load();

  std::string folder_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Hives> hives_;
  int lockFd_ = -1;
};

#endif  // QUOREL_PLATFORM_WINE_PREFIX_H_
