/*
 * Reads and changes virtual machine disks by running qemu-img, qemu-io and cp, with the image's
 * format found once by the constructor and named to the later qemu commands. ReadRaw unpacks the
 * image into a raw disk. WriteChanges takes such a raw disk and a changed version of it, finds the
 * ranges that differ and writes just those into a copy of the image, which must already exist in
 * the same format. In these methods the image at path_ itself is only a source to read, so a
 * failed write leaves it alone.
 */
#include "image/DiskImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "PlatformError.h"
#include "file/WholeFile.h"
#include "image/ChangedRanges.h"
#include "image/FatVolume.h"

namespace fs = std::filesystem;

namespace {

// qemu-img's exit status for a format that has no check of its own (vpc).
constexpr int kCheckNotSupported = 63;
// Writes handed to one qemu-io: a few hundred keep its command line short.
constexpr size_t kWritesACommand = 256;

// O_EXCL makes a name that is already taken an error, so each chunk needs a new one. A short write
// goes on from where it stopped, and a write of 0 bytes counts as a failure rather than looping.
void WriteChunk(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  for (size_t done = 0; written && done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) done += static_cast<size_t>(put);
  }
  if (fd >= 0) close(fd);
  if (!written) throw PlatformError(path + ": cannot write: " + std::strerror(errno));
}

// These are qemu's own names; vpc is what it calls VHD.
bool IsKnownFormat(const std::string& format) {
  return format == "raw" || format == "qcow2" || format == "vpc" || format == "vdi" ||
         format == "vmdk";
}

}  // namespace

// Each check below throws, so a DiskImage that exists has a known format, no backing image and,
// for a VMDK that lists its extents, exactly one.
DiskImage::DiskImage(std::string path) : path_(std::move(path)) {
  // Looked at without blocking: a FIFO or device given as an image must not hang us.
  close(OpenInputFile(path_));

  // -U: reading the header is harmless while a machine runs.
  const std::string text = tools_.Check({"qemu-img", "info", "-U", "--output=json", path_},
                                        path_ + " is not a disk image qemu-img can read");
  // With exceptions turned off, text that is not JSON gives a discarded value. That is not an
  // object, so it ends in the same error as a missing format.
  const nlohmann::json info = nlohmann::json::parse(text, nullptr, false);
  if (!info.is_object() || !info.contains("format") || !info["format"].is_string())
    throw PlatformError(path_ + ": qemu-img did not tell the image's format");
  format_ = info["format"].get<std::string>();
  if (!IsKnownFormat(format_))
    throw PlatformError(path_ + ": a disk image in the format " + format_ +
                        " is not cleaned (raw, qcow2, VHD, VDI and VMDK are)");
  if (info.contains("backing-filename"))
    throw PlatformError(path_ + " is a delta on another image (" +
                        info["backing-filename"].dump() +
                        "); clean it once committed into that image");
  const nlohmann::json* extents = nullptr;
  if (info.contains("format-specific") && info["format-specific"].contains("data") &&
      info["format-specific"]["data"].contains("extents"))
    extents = &info["format-specific"]["data"]["extents"];
  if (format_ == "vmdk" && extents != nullptr && extents->size() != 1)
    throw PlatformError(path_ + ": a VMDK disk of several files is not cleaned");
}

// Copies only the first 512 bytes of the disk into a temporary folder and looks for the partition
// there, so the size of the disk does not matter. A PlatformError from either step means false,
// and so does a folder that cannot be made.
bool DiskImage::HasFatPartition() const {
  std::string folder = (fs::temp_directory_path() / "quorel-mbr-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `folder` holds the real name afterwards.
  if (mkdtemp(folder.data()) == nullptr) return false;
  const std::string sector = folder + "/mbr";
  bool fat = false;
  try {
    tools_.Check({"qemu-img", "dd", "-U", "-f", format_, "-O", "raw", "bs=512", "count=1",
                  "if=" + path_, "of=" + sector},
                 path_);
    FatVolume::FindPartition(sector, std::nullopt, path_);
    fat = true;
  } catch (const PlatformError&) {
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return fat;
}

void DiskImage::CheckNotInUse() const {
  // Without -U qemu-img takes qemu's shared lock, which a running machine's
  // write lock refuses.
  const CommandResult result = tools_.Run({"qemu-img", "info", "-f", format_, path_});
  // The message keeps the first line of qemu-img's errors, or all of it when there is no line
  // break.
  if (result.status != 0)
    throw PlatformError(path_ + " is in use by a running virtual machine (" +
                        result.errors.substr(0, result.errors.find('\n')) +
                        "); shut the machine down first");
}

void DiskImage::ReadRaw(const std::string& rawPath) const {
  tools_.Check({"qemu-img", "convert", "-U", "-f", format_, "-O", "raw", path_, rawPath},
               path_ + ": cannot read the disk");
}

void DiskImage::CopyFile(const std::string& from, const std::string& to) const {
  // The copy shares blocks with `from` where the file system can, and runs of zeros become holes,
  // which ChangedRanges can skip. The -- keeps a path that starts with a dash from being read as
  // an option.
  tools_.Check({"cp", "--reflink=auto", "--sparse=always", "--", from, to},
               path_ + ": cannot copy " + from);
}

void DiskImage::WriteChanges(const std::string& originalRaw, const std::string& changedRaw,
                             const std::string& copyPath, const std::string& chunkFolder) const {
  const std::string what = path_ + ": cannot write the changes into a copy of the image";
  // qemu-io splits its commands at spaces: it is handed each chunk by its
  // name in the chunks' folder.
  ExternalCommand io;
  io.SetWorkingFolder(chunkFolder);
  const std::vector<std::string> start = {"qemu-io", "-f", format_, copyPath};
  std::vector<std::string> command = start;
  std::string bytes;
  size_t number = 0;
  const int in = open(changedRaw.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw PlatformError(changedRaw + ": cannot open: " + std::strerror(errno));
  try {
    for (const ByteRange& range : ChangedRanges(originalRaw, changedRaw)) {
      bytes.resize(static_cast<size_t>(range.length));
      // The whole range must come from one read; a shorter count is an error, so no chunk holds
      // stale bytes from the range before.
      if (pread(in, bytes.data(), bytes.size(), range.offset) != range.length)
        throw PlatformError(changedRaw + ": cannot read: " + std::strerror(errno));
      const std::string name = std::to_string(number++);
      WriteChunk(chunkFolder + "/" + name, bytes);
      // A first range of 8192 bytes at 4096 becomes chunk 0 and the command "write -q -s 0 4096
      // 8192".
      command.insert(command.end(), {"-c", "write -q -s " + name + " " + std::to_string(range.offset) +
                                               " " + std::to_string(range.length)});
      // Each write adds two arguments, hence the 2. With 600 ranges, qemu-io runs twice with 256
      // writes here and once after the loop with the last 88.
      if (command.size() == start.size() + 2 * kWritesACommand) {
        io.Check(command, what);
        command = start;
      }
    }
    // With no differences the command is still just its start, and qemu-io is not run.
    if (command.size() > start.size()) io.Check(command, what);
  } catch (...) {
    close(in);
    throw;
  }
  close(in);
  // Runs after the last qemu-io has ended, so it sees all the writes. A format without a check
  // passes by its exit status alone.
  const CommandResult checked = tools_.Run({"qemu-img", "check", "-q", "-f", format_, copyPath});
  if (checked.status != 0 && checked.status != kCheckNotSupported)
    throw PlatformError(path_ + ": the changed copy of the image does not check (" +
                        checked.output + checked.errors + "); the image is left as it was");
}
