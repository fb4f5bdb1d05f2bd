// RegistryFile is one registry file of an installation, in its format (a
// Wine hive, a Windows 9x registry file), and the hive of the machine's
// registry it is loaded into. Each format says how it loads and saves; what
// every format shares is here: the file's path, and which version of the
// file on disk the hive matches, so that an installation learns when the
// file changed under it.
#ifndef QUOREL_PLATFORM_REGISTRY_FILE_H_
#define QUOREL_PLATFORM_REGISTRY_FILE_H_

#include <string>
#include <utility>

#include "file/FileVersion.h"

class RegistryFile {
 public:
  explicit RegistryFile(std::string path) : path_(std::move(path)) {}
  virtual ~RegistryFile() = default;
  RegistryFile(const RegistryFile&) = delete;
  RegistryFile& operator=(const RegistryFile&) = delete;

  const std::string& Path() const { return path_; }

  // Reads the file into the hive, which must be empty. Throws PlatformError
  // "<path>: ..." for a file that cannot be read or is malformed; the hive
  // then stays empty.
  void Load() {
    // Noted before reading: a change made while we read is seen as one.
    version_ = FileVersion::Of(path_);
    Read();
  }
  // Whether the hive changed since it was loaded or last saved.
  virtual bool HasUnsavedChanges() const = 0;
  // Writes the hive back when it changed. Throws PlatformError; the file then
  // still holds what it held before.
  void Save() {
    if (!HasUnsavedChanges()) return;
    Write();
    version_ = FileVersion::Of(path_);
  }
  // Whether the file on disk is no longer the one loaded or saved last.
  bool ChangedOnDisk() const { return !(FileVersion::Of(path_) == version_); }

 private:
  virtual void Read() = 0;
  virtual void Write() = 0;

  std::string path_;
  FileVersion version_;
};

#endif  // QUOREL_PLATFORM_REGISTRY_FILE_H_
