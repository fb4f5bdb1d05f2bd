// FatVolume is the FAT file system (FAT16 or FAT32, long names included) on
// one partition of a raw disk, read and changed through the mtools, one
// command a call. The disk file is handed to each command open, as its
// descriptor 3, under a configuration file of our own: no path from outside
// is ever written into it, and no user's mtools settings apply.
//
// Paths on the volume are UTF-8, "/" between components, relative to the
// root ("WINDOWS/SYSTEM.DAT"). The mtools read "*", "?" and "[" in a path as
// wildcards, so a path with one of them is refused rather than risk
// touching another file.
#ifndef QUOREL_PLATFORM_IMAGE_FAT_VOLUME_H_
#define QUOREL_PLATFORM_IMAGE_FAT_VOLUME_H_

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "image/ExternalCommand.h"
#include "image/FatAttributes.h"

class FatVolume {
 public:
  // The partition of the MBR disk `rawPath` that holds the volume: `asked`
  // (1 to 4), else the first FAT partition. Throws PlatformError, naming
  // `shownName`, when there is none.
  static int FindPartition(const std::string& rawPath, std::optional<int> asked,
                           const std::string& shownName);

  enum class Access { kRead, kWrite };

  // The volume on `partition` of `rawPath`; its configuration goes to
  // `configFolder`, a folder of ours. Throws PlatformError.
  FatVolume(const std::string& rawPath, int partition, const std::string& configFolder,
            Access access);
  ~FatVolume();
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

  // Copies every file and folder, with its time, into the empty host folder `folder`.
  void CopyAllTo(const std::string& folder) const;
  // The attributes of every file and folder.
  std::map<std::string, FatAttributes> AllAttributes() const;
  // The 8.3 name of every file and folder that has a long name besides.
  std::map<std::string, std::string> ShortNames() const;

  void DeleteFile(const std::string& path) const;
  void RemoveFolder(const std::string& path) const;
  void Move(const std::string& from, const std::string& to) const;
  // Make the folder, or write the host file `hostPath` with its time to
  // `path` (replacing what is there), giving a new entry the 8.3 name
  // `shortName` where it is free; without one the mtools make it up.
  void MakeFolder(const std::string& path, const std::string& shortName = {}) const;
  void PutFile(const std::string& hostPath, const std::string& path,
               const std::string& shortName = {}) const;
  // Sets the attributes of a file, or a folder's S and H.
  void SetAttributes(const std::string& path, const FatAttributes& attributes, bool isFolder) const;

 private:
  std::string OnVolume(const std::string& path) const;
  // Runs `make`, which makes the entry `path` anew, so that it gets the 8.3
  // name `shortName`: the mtools give it the first free "~N" of its basis,
  // so the lower numbers are taken by empty files for the while.
  void WithShortName(const std::string& path, const std::string& shortName,
                     const std::function<void()>& make) const;

  int fd_ = -1;
  std::string workFolder_;
  ExternalCommand mtools_;
};

#endif  // QUOREL_PLATFORM_IMAGE_FAT_VOLUME_H_
