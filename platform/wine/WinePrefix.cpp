#include "wine/WinePrefix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "file/AtomicFile.h"
#include "file/FileKind.h"
#include "file/FileVersion.h"
#include "file/FolderLock.h"
#include "wine/WineRegistryFile.h"
#include "PlatformError.h"
#include "wine/WineServer.h"
#include "wine/Wow64DriveView.h"
#include "wine/Wow64RegistryView.h"

// The two hive files of the prefix, with the version of each on disk that the
// machine's registry matches.
class WinePrefix::Hives {
 public:
  Hives(const std::string& folder, Registry& registry)
      : system_(folder + "/system.reg", registry.LocalMachineHive()),
        user_(folder + "/user.reg", registry.CurrentUserHive()) {}

  void Load() {
    for (WineRegistryFile* file : {&system_, &user_}) {
      file->Load();
      versions_.push_back(FileVersion::Of(file->Path()));
    }
  }
  // Whether system.reg is that of a 64-bit prefix.
  bool Win64() const { return system_.Win64(); }
  bool ChangedOnDisk() const {
    return !(FileVersion::Of(system_.Path()) == versions_[0] &&
             FileVersion::Of(user_.Path()) == versions_[1]);
  }
  // What a save killed part way left beside the files.
  void RemoveSaveLeftovers() {
    for (const WineRegistryFile* file : {&system_, &user_}) AtomicFile::RemoveLeftovers(file->Path());
  }
  void Save() {
    WineRegistryFile* files[] = {&system_, &user_};
    for (size_t i = 0; i < 2; ++i) {
      if (!files[i]->HasUnsavedChanges()) continue;
      files[i]->Save();
      versions_[i] = FileVersion::Of(files[i]->Path());
    }
  }

 private:
  WineRegistryFile system_;
  WineRegistryFile user_;
  std::vector<FileVersion> versions_;
};

std::string WinePrefix::DefaultFolder() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix != nullptr && *prefix != '\0') return prefix;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : "";
  }
  return std::string(home) + "/.wine";
}

WinePrefix::WinePrefix(std::string folder) : folder_(std::move(folder)) {
  std::string missing;
  if (!IsFile(folder_ + "/system.reg")) missing += " system.reg";
  if (!IsFile(folder_ + "/user.reg")) missing += " user.reg";
  if (!IsFolder(folder_ + "/drive_c")) missing += " drive_c";
  if (!IsFolder(folder_)) missing = " the folder itself";
  if (!missing.empty())
    throw PlatformError(folder_ + " is not a Windows installation (Wine prefix): missing" +
                        missing);
  Load();
}

WinePrefix::~WinePrefix() = default;

void WinePrefix::Load() {
  auto machine = std::make_unique<Machine>(folder_ + "/drive_c");
  auto hives = std::make_unique<Hives>(folder_, machine->registry);
  hives->Load();
  machine->codePage = machine->registry.AnsiCodePage();
  // The utility is a 32-bit program: on a 64-bit prefix it sees what Wine
  // shows a 32-bit program, and so did the 32-bit installers it cleans up after.
  if (hives->Win64()) {
    machine->registry.SetView(std::make_unique<Wow64RegistryView>(machine->registry));
    machine->drive.SetView(std::make_unique<Wow64DriveView>());
  }
  hives_ = std::move(hives);
  machine_ = std::move(machine);
}

void WinePrefix::Refresh() {
  if (hives_->ChangedOnDisk()) Load();
}

void WinePrefix::ClaimForRealRun() {
  if (!lock_) lock_ = std::make_unique<FolderLock>(folder_);
  // Wine may start at any time, so it is looked for at every claim.
  if (WineServer::Serves(folder_)) {
    lock_.reset();
    throw PlatformError("Wine is running in " + folder_ +
                        " and would write its registry back over the cleanup: close every "
                        "Wine program (or run 'wineserver -k') and try again");
  }
  // Holding the lock, no save of ours is under way.
  hives_->RemoveSaveLeftovers();
}

void WinePrefix::SaveChanges() { hives_->Save(); }
