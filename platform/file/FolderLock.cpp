/*
 * Opens the entry, checks its kind on the open descriptor and locks that same descriptor, so what
 * was checked is what is locked; closing it gives up the lock.
 */
#include "file/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PlatformError.h"

FolderLock::FolderLock(const std::string& folder) {
  // O_NONBLOCK keeps the open from waiting on a FIFO.
  fd_ = open(folder.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (fd_ >= 0 && (fstat(fd_, &status) != 0 || !(S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)))) {
    close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) throw PlatformError("Cannot open " + folder);
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    close(fd_);
    throw PlatformError("Another cleanup is running on " + folder + "; try again when it ends");
  }
}

FolderLock::~FolderLock() { close(fd_); }
