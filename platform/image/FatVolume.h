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

#include <map>
#include <optional>
#include <string>

#include "image/ExternalCommand.h"

class FatVolume {
 public:
  // FAT attributes as the mtools name them: R, H, S, A.
  using Attributes = std::string;

  // The partition of the MBR disk `rawPath` that holds the volume: `asked`
  // (1 to 4), else the first FAT partition. Throws PlatformError, naming
  // `shownName`, when there is none.
  static int FindPartition(const std::string& rawPath, std::optional<int> asked,
                           const std::string& shownName);

  // The volume on `partition` of `rawPath`; its configuration goes to
  // `configFolder`, a folder of ours. Throws PlatformError.
  FatVolume(const std::string& rawPath, int partition, const std::string& configFolder,
            bool writable);
  ~FatVolume();
  FatVolume(const FatVolume&) = delete;
  FatVolume& operator=(const FatVolume&) = delete;

  // Copies every file and folder, with its time, into the empty host folder `folder`.
  void CopyAllTo(const std::string& folder) const;
  // The attributes of every file and folder.
  std::map<std::string, Attributes> AllAttributes() const;

  void DeleteFile(const std::string& path) const;
  void RemoveFolder(const std::string& path) const;
  void MakeFolder(const std::string& path) const;
  void Move(const std::string& from, const std::string& to) const;
  // Writes the host file `hostPath`, with its time, to `path`, replacing what is there.
  void PutFile(const std::string& hostPath, const std::string& path) const;
  void SetAttributes(const std::string& path, const Attributes& attributes) const;

 private:
  std::string OnVolume(const std::string& path) const;

  int fd_ = -1;
  ExternalCommand mtools_;
};

#endif  // QUOREL_PLATFORM_IMAGE_FAT_VOLUME_H_
