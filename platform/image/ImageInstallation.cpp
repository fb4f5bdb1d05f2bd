/*
 * Works on a Windows 9x drive inside a disk image by copying its files into a work folder beside
 * the image, then carrying what changed there into a copy of the image that is renamed over it.
 * LoadMachine fills the folder and notes two baselines, the image's version and a snapshot of the
 * copied files. WriteBack measures against both, so a load has to come before it. Apply replays
 * the differences on a FAT volume, and TakeOver puts the finished copy in place.
 */
#include "image/ImageInstallation.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "PlatformError.h"
#include "win9x/Win9xInstallation.h"

namespace fs = std::filesystem;

namespace {

// Falls back to the path as given when it cannot be made absolute. Normalizing is purely lexical
// and resolves no links: "/a/../b.img" becomes "/b.img" even where /a is a link.
std::string Absolute(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Work folders of ours beside `image` start so.
std::string WorkPrefix(const fs::path& image) {
  // For "/vm/w98.img" this gives ".w98.img.quorel-". The constructor names its folder with it and
  // RemoveLeftovers searches by it, so both must keep using this one function.
  return "." + image.filename().string() + ".quorel-";
}

// Removes the work folders a killed run left beside `image`: those no living
// run holds locked.
void RemoveLeftovers(const fs::path& image) {
  const std::string prefix = WorkPrefix(image);
  DIR* folder = opendir(image.parent_path().c_str());
  if (folder == nullptr) return;
  // Names are gathered first and removed after closedir, as it is unspecified what readdir returns
  // while entries are being removed.
  std::vector<std::string> left;
  while (const dirent* entry = readdir(folder))
    if (std::string(entry->d_name).starts_with(prefix)) left.push_back(entry->d_name);
  closedir(folder);
  for (const std::string& name : left) {
    const fs::path path = image.parent_path() / name;
    // A link or a plain file of such a name fails to open here and is left alone.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Fails at once instead of waiting when the lock is held elsewhere. Once taken, the lock lasts
    // until the close below, after the removal.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
    close(fd);
  }
}

void FlushFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool flushed = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!flushed) throw PlatformError(path + ": cannot flush to disk: " + std::strerror(errno));
}

// The copy takes the place of the image as the image was: its mode and owner.
void TakeOver(const std::string& copy, const std::string& image) {
  const int fd = open(copy.c_str(), O_RDWR | O_CLOEXEC);
  struct stat status {};
  // Stops at the first step that fails. Only root hands the file to the image's owner, as others
  // generally may not. The fsync comes last, so that contents and mode are on disk before the
  // rename gives them the image's name.
  bool done = fd >= 0 && stat(image.c_str(), &status) == 0 &&
              fchmod(fd, status.st_mode & 07777) == 0 &&
              (geteuid() != 0 || fchown(fd, status.st_uid, status.st_gid) == 0) && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  if (!done) throw PlatformError(image + ": cannot ready the changed copy: " + std::strerror(errno));
  if (rename(copy.c_str(), image.c_str()) != 0)
    throw PlatformError(image + ": cannot put the changed copy in place: " + std::strerror(errno));
  // The rename changed the parent folder, so that folder has to be flushed for the new entry to
  // last through a crash.
  FlushFile(fs::path(image).parent_path().string());
}

}  // namespace

ImageInstallation::ImageInstallation(const std::string& image, std::optional<int> partition,
                                     std::string user, FileSystem& fileSystem)
    : Installation(Absolute(image), fileSystem),
      image_(Folder()),
      askedPartition_(partition),
      user_(std::move(user)) {
  const fs::path imagePath = Folder();
  RemoveLeftovers(imagePath);
  // mkdtemp writes over the six X in place, hence the non-const string, and makes the folder with
  // mode 0700, which closes the copied files to other users.
  std::string work = (imagePath.parent_path() / (WorkPrefix(imagePath) + "XXXXXX")).string();
  if (mkdtemp(work.data()) == nullptr)
    throw PlatformError(Folder() + ": cannot make a work folder beside the image: " +
                        std::strerror(errno));
  work_ = work;
  // No destructor runs for an object whose constructor throws, so the work folder is removed here.
  try {
    workLock_ = std::make_unique<FolderLock>(work_);
    Load();
  } catch (...) {
    workLock_.reset();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
    throw;
  }
}

ImageInstallation::~ImageInstallation() {
  // Failures end up in `ignored`, as a destructor must not throw. workLock_ is destroyed after
  // this body, so the folder stays locked while it is being removed.
  std::error_code ignored;
  fs::remove_all(work_, ignored);
}

// For the other formats this is a converted file that LoadMachine makes and WriteBack later
// changes in place.
std::string ImageInstallation::RawDisk() const {
  return image_.IsRaw() ? image_.Path() : work_ + "/disk.raw";
}

// Can run again on the same object: the raw view and drive folder of an earlier load are removed
// before new ones are made.
Installation::LoadedMachine ImageInstallation::LoadMachine() {
  // Noted before reading: a change made while we read is seen as one.
  imageVersion_ = FileVersion::Of(image_.Path());
  std::error_code ignored;
  if (!image_.IsRaw()) {
    fs::remove(RawDisk(), ignored);
    image_.ReadRaw(RawDisk());
  }
  // The number found is kept, so that WriteBack opens the same partition even when none was asked
  // for.
  partition_ = FatVolume::FindPartition(RawDisk(), askedPartition_, Folder());
  fs::remove_all(DriveFolder(), ignored);
  if (mkdir(DriveFolder().c_str(), 0700) != 0)
    throw PlatformError(DriveFolder() + ": cannot make: " + std::strerror(errno));
  const FatVolume volume(RawDisk(), partition_, work_, FatVolume::Access::kRead);
  volume.CopyAllTo(DriveFolder());
  for (const auto& [path, attributes] : volume.AllAttributes()) CarryAttributes(path, attributes);
  // Taken once contents and modes are both set, as WriteBack treats any later difference from it
  // as a change to save.
  copied_ = DriveSnapshot::Of(DriveFolder());
  try {
    LoadedMachine loaded = Win9xInstallation::LoadDrive(DriveFolder(), Folder(), user_, fileSystem());
    for (const auto& [path, shortName] : volume.ShortNames()) loaded.machine->drive.SetShortName(path, shortName);
    return loaded;
  } catch (const PlatformError& error) {
    // Said of the image, not of our copy of its files.
    std::string message = error.what();
    // Below an image /vm/a.img, the drive folder's path followed by "/WINDOWS/X" becomes
    // "/vm/a.img: C:/WINDOWS/X". `file` adds 1 to the length replaced, to swallow the slash;
    // without a slash the folder's path gives way to the image's alone.
    for (size_t at; (at = message.find(DriveFolder())) != std::string::npos;) {
      const bool file = message.compare(at + DriveFolder().size(), 1, "/") == 0;
      message.replace(at, DriveFolder().size() + file, file ? Folder() + ": C:/" : Folder());
    }
    throw PlatformError(message);
  }
}

void ImageInstallation::CheckBeforeRealRun() { image_.CheckNotInUse(); }

bool ImageInstallation::SourceChangedOnDisk() const {
  return !(FileVersion::Of(image_.Path()) == imageVersion_);
}

void ImageInstallation::CarryAttributes(const std::string& path, const FatAttributes& attributes) const {
  // On the file opened: the copy is ours, but a path is never trusted to lead to it.
  const std::string copy = DriveFolder() + "/" + path;
  // O_NONBLOCK keeps the open from waiting on a pipe, which the type test then refuses. Test and
  // fchmod act on the same descriptor, so they concern the same file.
  const int fd = open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  const bool done = fd >= 0 && fstat(fd, &status) == 0 &&
                    (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) &&
                    fchmod(fd, ModeCarrying(attributes, S_ISDIR(status.st_mode))) == 0;
  if (fd >= 0) close(fd);
  if (!done) throw PlatformError(copy + ": cannot give it the attributes of C:\\" + path + ": " + std::strerror(errno));
}

// The way back from CarryAttributes: read from the mode of our copy, which may have changed since
// the load, and not from the image.
FatAttributes ImageInstallation::CarriedAttributes(const std::string& path, bool isFolder) const {
  struct stat status {};
  const std::string copy = DriveFolder() + "/" + path;
  if (lstat(copy.c_str(), &status) != 0) throw PlatformError(copy + ": " + std::strerror(errno));
  return AttributesCarriedBy(status.st_mode, isFolder);
}

// Files are deleted and moved away before folders are removed, so those are emptied first, and
// folders are made before files are put into them.
void ImageInstallation::Apply(const DriveChanges& changes, const FatVolume& volume) {
  const Drive& drive = machine().drive;
  for (const std::string& file : changes.deletedFiles) volume.DeleteFile(file);
  for (const auto& [from, to] : changes.moves) volume.Move(from, to);
  for (const std::string& folder : changes.removedFolders) volume.RemoveFolder(folder);
  for (const std::string& folder : changes.madeFolders) {
    volume.MakeFolder(folder, drive.ShortName(folder));
    const FatAttributes attributes = CarriedAttributes(folder, true);
    if (!attributes.empty()) volume.SetAttributes(folder, attributes, true);
  }
  // mcopy -o also drops the H and S bits of a file it writes over.
  for (const std::string& file : changes.writtenFiles) {
    volume.PutFile(DriveFolder() + "/" + file, file, drive.ShortName(file));
    volume.SetAttributes(file, CarriedAttributes(file, false), false);
  }
}

void ImageInstallation::WriteBack() {
  const DriveChanges changes = DriveChanges::Between(copied_, DriveSnapshot::Of(DriveFolder()));
  if (changes.Empty()) return;
  if (SourceChangedOnDisk())
    throw PlatformError(Folder() + " changed since the run read it (was its machine started?); "
                        "nothing was written to it");
  image_.CheckNotInUse();

  const std::string copy = work_ + "/image";
  std::error_code ignored;
  // An earlier save that failed may have left its copy here.
  fs::remove(copy, ignored);
  try {
    if (image_.IsRaw()) {
      image_.CopyTo(copy);
      Apply(changes, FatVolume(copy, partition_, work_, FatVolume::Access::kWrite));
    } else {
      const std::string original = work_ + "/original.raw", chunks = work_ + "/chunks";
      fs::remove(original, ignored);
      fs::remove_all(chunks, ignored);
      if (mkdir(chunks.c_str(), 0700) != 0)
        throw PlatformError(chunks + ": cannot make: " + std::strerror(errno));
      // The unchanged raw disk must be set aside before Apply alters RawDisk(): WriteChanges is
      // given both states, and taken later they would be the same.
      image_.CopyFile(RawDisk(), original);
      Apply(changes, FatVolume(RawDisk(), partition_, work_, FatVolume::Access::kWrite));
      image_.CopyTo(copy);
      image_.WriteChanges(original, RawDisk(), copy, chunks);
    }
    // Up to this call only files in the work folder were written.
    TakeOver(copy, image_.Path());
  } catch (...) {
    // The raw view may hold changes the image lacks: read it anew next time.
    imageVersion_ = {};
    throw;
  }
  // Our own save changed the image, so both baselines move on. With the old version the next save
  // would be refused as a change from outside, and with the old snapshot it would repeat these
  // changes.
  imageVersion_ = FileVersion::Of(image_.Path());
  copied_ = DriveSnapshot::Of(DriveFolder());
}
