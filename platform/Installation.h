// Installation is a Windows installation on disk that a front end cleans. It
// holds what every kind of installation shares: the machine, loaded from the
// installation's registry files; which version of each file on disk the
// machine matches, so that a run never works on, or saves, a stale registry;
// the claim of a real run (a lock on the folder, and the removal of what a
// killed save left beside the registry files); and writing back what a real
// run changed.
//
// A kind of installation (WinePrefix, Win9xInstallation; see MachineKind) derives from it and
// says only what is its own: how it makes the machine from its folder (which
// registry files in which format, which folders, how the machine's program
// sees them) and what must be checked before each real run.
#ifndef QUOREL_PLATFORM_INSTALLATION_H_
#define QUOREL_PLATFORM_INSTALLATION_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Machine.h"
#include "RegistryFile.h"
#include "file/FileSystem.h"
#include "file/FolderLock.h"

class Installation {
 public:
  virtual ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // The host folder the installation was opened from (a disk image: its file).
  const std::string& Folder() const { return folder_; }
  // The partition of its disk that the user named, so that an undo opens
  // the one the run cleaned; none for a kind kept on no partitioned disk, or
  // when the first fitting one was taken.
  virtual std::optional<int> Partition() const { return std::nullopt; }
  // The user profile it was opened for, so that an undo opens the same one;
  // empty for none.
  virtual std::string User() const { return {}; }
  // The machine as last loaded; Refresh may replace it.
  Machine& machine() { return *machine_; }
  // The registry files the machine was loaded from, in the order loaded.
  const std::vector<std::unique_ptr<RegistryFile>>& RegistryFiles() const { return files_; }

  // Loads the machine again when a registry file, or what the kind loads
  // them from, changed on disk since it was loaded or saved.
  void Refresh();
  // Readies the installation for a real run; called before each one. Throws
  // PlatformError when another real run holds the installation (its folder,
  // or the one file it is kept in), or the kind
  // finds it in use so that a real run would be lost or do harm; a refused
  // claim holds nothing. Otherwise holds it until destroyed, and removes the
  // temporary files of a save that was killed part way (see AtomicFile).
  // Claiming again is harmless.
  void ClaimForRealRun();
  // Writes back each registry file that changed since loading, then what the
  // kind keeps elsewhere (see WriteBack). Throws PlatformError; a file that
  // could not be written still holds what it held.
  void SaveChanges();
  // Whether what a run removes from the drive, too, reaches the installation
  // only through SaveChanges (a disk image): a save that failed then changed
  // nothing.
  virtual bool ChangesOnlyOnSave() const { return false; }

 protected:
  // What a kind makes of its folder: the machine, and the registry files,
  // loaded, that its hives hold.
  struct LoadedMachine {
    std::vector<std::unique_ptr<RegistryFile>> files;
    std::unique_ptr<Machine> machine;  // last: it goes first
  };

  // Saves go through `fileSystem`.
  Installation(std::string folder, FileSystem& fileSystem);
  // Loads the machine; the constructor of a kind calls it last. Throws
  // PlatformError, and nothing is changed, when the folder holds no
  // installation of the kind or a registry file cannot be read.
  void Load();
  FileSystem& fileSystem() const { return fileSystem_; }

 private:
  virtual LoadedMachine LoadMachine() = 0;
  // Throws PlatformError, the message saying why, when a real run must not
  // start now; asked at every claim.
  virtual void CheckBeforeRealRun() {}
  // Whether what the machine was loaded from changed on disk, beyond its
  // registry files.
  virtual bool SourceChangedOnDisk() const { return false; }
  // Carries what the run changed in the folder and registry files to where
  // the kind keeps them, after the registry files were saved.
  virtual void WriteBack() {}

  std::string folder_;
  FileSystem& fileSystem_;
  std::vector<std::unique_ptr<RegistryFile>> files_;
  std::unique_ptr<Machine> machine_;  // after the files: its keys go first
  std::unique_ptr<FolderLock> lock_;
};

#endif  // QUOREL_PLATFORM_INSTALLATION_H_
