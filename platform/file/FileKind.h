// Whether a host path names a folder or anything at all, links
// followed: how an installation checks the folder it is given before loading
// from it.
#ifndef QUOREL_PLATFORM_FILE_FILE_KIND_H_
#define QUOREL_PLATFORM_FILE_FILE_KIND_H_

#include <sys/stat.h>

#include <string>

inline bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

inline bool Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

#endif  // QUOREL_PLATFORM_FILE_FILE_KIND_H_
