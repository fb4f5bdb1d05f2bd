// DiskImage is a virtual machine's disk image file, in any format qemu-img
// reads that a Windows 9x machine's disk comes in: raw (QEMU, 86Box, PCem,
// DOSBox-X), qcow2 (QEMU), vpc (Virtual PC's VHD, fixed or dynamic), vdi
// (VirtualBox) and vmdk (VMware, one file). qemu-img does all the reading
// and writing of the format; the FAT file system inside is the mtools'
// (see FatVolume).
//
// A change never goes into the image by converting it: the disk's identity
// (the UUIDs of VDI, VMDK and VHD headers, which the virtual machine checks)
// must stay byte for byte. So a change is made on a raw view of the disk,
// and only the blocks where the view then differs from a copy of it taken
// before are written, by qemu-io, into a byte copy of the image file, in its
// own format; the copy then takes the image's place.
#ifndef QUOREL_PLATFORM_IMAGE_DISK_IMAGE_H_
#define QUOREL_PLATFORM_IMAGE_DISK_IMAGE_H_

#include <string>

#include "image/ExternalCommand.h"

class DiskImage {
 public:
  // Looks at the image file at `path`, an absolute path. Throws PlatformError
  // when it is no regular file, or not an image of one of the formats above
  // standing on its own (a backing file, or a VMDK of several files, is refused).
  explicit DiskImage(std::string path);

  const std::string& Path() const { return path_; }
  // qemu-img's name of the format: raw, qcow2, vpc, vdi, vmdk.
  const std::string& Format() const { return format_; }
  bool IsRaw() const { return format_ == "raw"; }

  // Whether the disk's MBR names a FAT partition, read from its first sector
  // alone: what a search for Windows 9x disks asks before it opens one.
  bool HasFatPartition() const;
  // Throws PlatformError when a running virtual machine has the image open
  // for writing (qemu's lock): a real run must then not start.
  void CheckNotInUse() const;
  // Writes the whole disk, raw, to the new file `rawPath`.
  void ReadRaw(const std::string& rawPath) const;
  // Copies the image file to `copyPath`, sharing its blocks where the file
  // system can.
  void CopyTo(const std::string& copyPath) const { CopyFile(path_, copyPath); }
  // Copies the file `from` to the new file `to`, sharing blocks where the
  // file system can and keeping holes.
  void CopyFile(const std::string& from, const std::string& to) const;
  // Makes `copyPath`, a copy made by CopyTo, hold the disk `changedRaw`,
  // which was `originalRaw` when read from the image: the blocks where the
  // two differ are written into the copy in its format, their bytes on the
  // way in files in the empty folder `chunkFolder`, which are left behind.
  // Then has qemu-img check the copy.
  void WriteChanges(const std::string& originalRaw, const std::string& changedRaw,
                    const std::string& copyPath, const std::string& chunkFolder) const;

 private:
  std::string path_;
  std::string format_;
  ExternalCommand tools_;
};

#endif  // QUOREL_PLATFORM_IMAGE_DISK_IMAGE_H_
