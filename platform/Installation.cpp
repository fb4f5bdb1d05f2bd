/*
 * Keeps a loaded machine in step with the registry files it came from, and guards a real run with
 * a folder lock taken before the checks.
 */
#include "Installation.h"

#include "file/AtomicFile.h"

Installation::Installation(std::string folder, FileSystem& fileSystem)
    : folder_(std::move(folder)), fileSystem_(fileSystem) {}

Installation::~Installation() = default;

void Installation::Load() {
  // Loaded into a local first: if this throws, the old machine and files are still in place.
  LoadedMachine loaded = LoadMachine();
  machine_.reset();  // its keys point into the old files' bytes
  files_ = std::move(loaded.files);
  machine_ = std::move(loaded.machine);
}

void Installation::Refresh() {
  if (SourceChangedOnDisk()) {
    Load();
    return;
  }
  for (const auto& file : files_) {
    if (file->ChangedOnDisk()) {
      Load();
      return;
    }
  }
}

void Installation::ClaimForRealRun() {
  if (!lock_) lock_ = std::make_unique<FolderLock>(folder_);
  try {
    CheckBeforeRealRun();
  } catch (...) {
    // Dropped even when an earlier claim took the lock, so a refused claim holds nothing.
    lock_.reset();
    throw;
  }
  // Holding the lock, no save of ours is under way.
  for (const auto& file : files_) AtomicFile::RemoveLeftovers(file->Path());
}

void Installation::SaveChanges() {
  for (const auto& file : files_) file->Save();
  WriteBack();
}
