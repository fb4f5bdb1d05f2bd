// FolderLock keeps other real runs off an installation's folder while one
// runs: an exclusive flock on the folder itself (so no file of ours is left
// there), or on the one regular file an installation is kept in (a disk
// image; qemu's own locks are fcntl locks, which a flock leaves alone), held
// until the lock is destroyed. A lock is only seen by others who
// take one too; it binds our own runs, not Windows or Wine.
#ifndef QUOREL_PLATFORM_FILE_FOLDER_LOCK_H_
#define QUOREL_PLATFORM_FILE_FOLDER_LOCK_H_

#include <string>

class FolderLock {
 public:
  // Throws PlatformError when the folder cannot be opened, or
  // "Another cleanup is running on <folder>; ..." when a run holds it.
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

#endif  // QUOREL_PLATFORM_FILE_FOLDER_LOCK_H_
