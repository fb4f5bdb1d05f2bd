// ImageInstallation is a Windows 95/98/Me installation on drive C: of a
// virtual machine's disk image (see DiskImage for the formats): the FAT
// partition given, else the first one, of the disk's MBR. It is cleaned as a
// Win9xInstallation is (the same registry files, profiles and guards), with
// no mount, no root and no FAT code of our own:
// - on opening, the drive's files are copied out with the mtools into a
//   work folder of ours beside the image (".<image name>.quorel-XXXXXX",
//   locked while we use it; one that a killed run left is removed at the
//   next start), and the machine is loaded from there;
// - a save carries what the run changed there (see DriveSnapshot) to a copy
//   of the image, checks the copy and renames it over the image: a kill
//   leaves the image as it was or as the finished run leaves it, and its
//   header (the disk's identity) stays byte for byte;
// - a real run is refused while a running machine has the image open for
//   writing (qemu's lock), and the save refuses an image that changed since
//   it was read.
// The files copied out carry their FAT attributes in their modes (see
// FatAttributes) and the drive knows their 8.3 names (Drive::ShortName): a
// registry file saved anew keeps its H, S and R bits, and a file an undo puts
// back comes back with its attributes, time and 8.3 name.
#ifndef QUOREL_PLATFORM_IMAGE_IMAGE_INSTALLATION_H_
#define QUOREL_PLATFORM_IMAGE_IMAGE_INSTALLATION_H_

#include <memory>
#include <optional>
#include <string>

#include "Installation.h"
#include "file/FileVersion.h"
#include "file/FolderLock.h"
#include "image/DiskImage.h"
#include "image/DriveSnapshot.h"
#include "image/FatVolume.h"

class ImageInstallation : public Installation {
 public:
  // Opens the image file `image`; `partition` is 1 to 4, or none for the
  // first FAT partition; `user` as for Win9xInstallation. Throws
  // PlatformError, and nothing is changed, when the file is no disk image
  // of a known format, has no such partition, or holds no Windows 9x
  // installation the drive's rules accept.
  ImageInstallation(const std::string& image, std::optional<int> partition = {},
                    std::string user = {}, FileSystem& fileSystem = FileSystem::Host());
  ~ImageInstallation() override;

  std::optional<int> Partition() const override { return askedPartition_; }
  std::string User() const override { return user_; }
  bool ChangesOnlyOnSave() const override { return true; }

 private:
  LoadedMachine LoadMachine() override;
  void CheckBeforeRealRun() override;
  bool SourceChangedOnDisk() const override;
  void WriteBack() override;

  std::string DriveFolder() const { return work_ + "/drive"; }
  // The raw disk the drive was copied from: the image itself when raw.
  std::string RawDisk() const;
  // Gives the copy of `path` the mode that carries its attributes.
  void CarryAttributes(const std::string& path, const FatAttributes& attributes) const;
  FatAttributes CarriedAttributes(const std::string& path, bool isFolder) const;
  // Makes on the volume the changes made to the copy of its files.
  void Apply(const DriveChanges& changes, const FatVolume& volume);

  DiskImage image_;
  std::optional<int> askedPartition_;
  std::string user_;
  std::string work_;
  std::unique_ptr<FolderLock> workLock_;
  int partition_ = 0;
  FileVersion imageVersion_;  // of the image the drive was copied from
  DriveSnapshot copied_;
};

#endif  // QUOREL_PLATFORM_IMAGE_IMAGE_INSTALLATION_H_
