/*
 * Serves file and folder requests, given as Windows paths in the machine's code page, from a host
 * folder that stands for drive C. A name goes through Resolve, which applies the working
 * directory, and then through Find, which yields an entry: changes act on its path, while its
 * target is used to look inside it or compare it. DeleteFile, RenameFile and RemoveDirectory make
 * their checks first and then go through MakeChange, which tells the observer and notes a system
 * error. FindFirst collects every match in the search record, and FindNext only hands them out.
 */
#include "drive/Drive.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "text/Utf8.h"
#include "drive/WindowsName.h"

namespace {

// Windows error numbers, as the class library's FindFirst and FindNext return them.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kNoMoreFiles = 18;

// Why a file Windows keeps open can be neither deleted nor renamed.
constexpr const char* kInUse = "in use by Windows";

// The convention of GetWindowsDirectory and its kin.
unsigned CopyAnswer(std::string_view text, char* buffer, unsigned size) {
  // The text "C:\WINDOWS" has 10 characters. A buffer of 11 takes it with its NUL and 10 is
  // returned; a buffer of 10 is left untouched and 11, the size needed, is returned.
  unsigned length = static_cast<unsigned>(text.size());
  if (size <= length) return length + 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  // Inode numbers repeat from one file system to another, so the device must match too.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Drive::Drive(std::string driveC, const CodePage& codePage, WindowsFolders folders)
    : folder_(driveC), windowsFolders_(std::move(folders)), codePage_(codePage),
      workingDirectory_(u'C') {}

void Drive::KeepFile(std::string hostPath) { keptFiles_.push_back(std::move(hostPath)); }

void Drive::SetShortName(const std::string& path, std::string shortName) {
  // An empty name removes the record, which matches ShortName's empty answer for a path it does
  // not know.
  if (shortName.empty()) shortNames_.erase(path);
  else shortNames_[path] = std::move(shortName);
}

std::string Drive::ShortName(const std::string& path) const {
  auto found = shortNames_.find(path);
  return found == shortNames_.end() ? std::string() : found->second;
}

bool Drive::HoldsKeptFile(const DriveFolder::Entry& entry) const {
  // Compared as files on the disk, not as names: a disk that ignores letter
  // case (vfat) reaches one file by many names.
  // Only a folder can be one of the folders that hold a kept file.
  struct stat target {};
  if (keptFiles_.empty() || ::lstat(entry.path.c_str(), &target) != 0) return false;
  for (const std::string& kept : keptFiles_) {
    // Starts at the kept file itself and climbs to the host's root, so a folder at any height
    // above a kept file is found. For a target that is no folder, the loop ends after the file
    // itself.
    for (std::filesystem::path path = kept;; path = path.parent_path()) {
      struct stat status {};
      if (::lstat(path.c_str(), &status) == 0 && SameFile(status, target)) return true;
      if (!S_ISDIR(target.st_mode) || path == path.parent_path()) break;
    }
  }
  return false;
}

bool Drive::FileExists(const std::string& name) const {
  std::optional<DriveFolder::Entry> entry = Find(name);
  return entry && !entry->isFolder;
}

// Returns false so that a failed check can refuse in one statement. MakeChange does not clear the
// reason on success, so it tells something only right after a failure.
bool Drive::Refuse(const char* why) {
  lastFailure_ = why;
  return false;
}

// Carries out a change whose checks have passed. `make` is a plain function pointer, so a lambda
// given for it can capture nothing and gets the entry and new path as arguments. It must leave
// errno as the failing system call set it. The observer hears of a failed attempt too, with `done`
// false.
bool Drive::MakeChange(DriveObserver::Change change, const DriveFolder::Entry& entry,
                   const std::string& newPath,
                   bool (*make)(const DriveFolder::Entry&, const std::string&)) {
  if (observer_ != nullptr) observer_->Before(change, entry, newPath);
  folder_.Forget();
  const bool done = make(entry, newPath);
  // Before the observer, whose writes may set errno.
  if (!done) lastFailure_ = std::strerror(errno);
  if (observer_ != nullptr) observer_->After(change, entry, newPath, done);
  return done;
}

bool Drive::DeleteFile(const std::string& name) {
  std::optional<DriveFolder::Entry> entry = Find(name);
  if (!entry || entry->isFolder) return Refuse("no such file");
  if (HoldsKeptFile(*entry)) return Refuse(kInUse);
  return MakeChange(DriveObserver::Change::kDeleteFile, *entry, {},
                [](const DriveFolder::Entry& file, const std::string&) {
                  // Unlinks the entry's own path, so for a link the link goes and the file it
                  // leads to stays.
                  return ::unlink(file.path.c_str()) == 0;
                });
}

bool Drive::RenameFile(const std::string& oldName, const std::string& newName) {
  std::optional<WindowsPath> from = Resolve(oldName);
  std::optional<WindowsPath> to = Resolve(newName);
  // Only the last component of the new name is checked for form; the folders before it must
  // already exist, which the lookup of its parent establishes.
  if (!from || !to || from->IsRoot() || to->IsRoot() || !IsWindowsName(to->Name()))
    return Refuse("not a name a file can have");
  std::optional<DriveFolder::Entry> source = Find(*from);
  std::optional<DriveFolder::Entry> folder = Find(to->Parent());
  if (!source || !folder || !folder->isFolder) return Refuse("no such file or folder");
  // The source may be a folder, and moving one would move a kept file inside it, so the check
  // covers that case as well.
  if (HoldsKeptFile(*source)) return Refuse(kInUse);
  std::optional<DriveFolder::Entry> existing = Find(*to);
  // The new name may lead to the source itself, as when only its spelling changes. That is
  // allowed; another entry is not.
  if (existing && existing->path != source->path) return Refuse("the new name is taken");
  // NOREPLACE: a file that appears meanwhile under the exact name is not lost.
  std::string target = folder->target + '/' + ToUtf8(to->Name());
  return MakeChange(DriveObserver::Change::kRename, *source, target,
                [](const DriveFolder::Entry& entry, const std::string& newPath) {
                  return ::renameat2(AT_FDCWD, entry.path.c_str(), AT_FDCWD, newPath.c_str(),
                                     RENAME_NOREPLACE) == 0;
                });
}

std::string Drive::GetCurrentDir() const {
  return codePage_.FromUtf16(workingDirectory_.Text());
}

bool Drive::SetCurrentDirectory(const std::string& path) {
  std::optional<WindowsPath> resolved = Resolve(path);
  if (!resolved) return false;
  std::optional<DriveFolder::Entry> entry = Find(*resolved);
  if (!entry || !entry->isFolder) return false;
  // Stored only after the folder was found, so a failed call leaves the working directory as it
  // was.
  workingDirectory_ = std::move(*resolved);
  return true;
}

unsigned Drive::GetSystemDirectory(char* buffer, unsigned size) const {
  return CopyAnswer(windowsFolders_.system, buffer, size);
}

unsigned Drive::GetWindowsDirectory(char* buffer, unsigned size) const {
  return CopyAnswer(windowsFolders_.windows, buffer, size);
}

bool Drive::FolderExists(const std::string& path) const {
  std::optional<DriveFolder::Entry> entry = Find(path);
  return entry && entry->isFolder;
}

bool Drive::IsSameEntry(const std::string& path, const std::string& other) const {
  std::optional<DriveFolder::Entry> a = Find(path);
  std::optional<DriveFolder::Entry> b = Find(other);
  struct stat first {}, second {};
  // stat follows links, so two names that reach one file by different links count as the same
  // entry.
  return a && b && ::stat(a->target.c_str(), &first) == 0 &&
         ::stat(b->target.c_str(), &second) == 0 && SameFile(first, second);
}

bool Drive::LiesInside(const std::string& path, const std::string& folder) const {
  std::optional<DriveFolder::Entry> entry = Find(path);
  std::optional<DriveFolder::Entry> outer = Find(folder);
  struct stat folderStatus {};
  if (!entry || !outer || !outer->isFolder || ::stat(outer->target.c_str(), &folderStatus) != 0)
    return false;
  // Compared as files on the disk, as HoldsKeptFile does: a disk that
  // ignores letter case reaches one folder by many names. An entry's target
  // lies in the drive's folder, so the walk up ends there.
  std::filesystem::path below = entry->target;
  // Begins at the parent, so a folder does not lie inside itself. Each step shortens the path, and
  // one shorter than the host folder's is above the drive. The host folder itself is still
  // compared, so everything below it lies inside the drive's root.
  for (std::filesystem::path up = below.parent_path();
       up != below && up.native().size() >= HostFolder().size(); below = up, up = up.parent_path()) {
    struct stat status {};
    if (::stat(up.c_str(), &status) == 0 && SameFile(status, folderStatus)) return true;
  }
  return false;
}

bool Drive::RemoveDirectory(const std::string& path) {
  std::optional<WindowsPath> resolved = Resolve(path);
  if (!resolved || resolved->IsRoot()) return Refuse("not a folder that can be removed");
  std::optional<DriveFolder::Entry> entry = Find(*resolved);
  if (!entry || !entry->isFolder) return Refuse("no such folder");
  // A link to a folder is removed with unlink, which does not care what the folder holds, so
  // emptiness is tested here. A real folder needs no test, because rmdir refuses one that is not
  // empty. A target that cannot be read counts as not empty.
  if (entry->isLink) {
    std::error_code error;
    if (!std::filesystem::is_empty(entry->target, error) || error) return Refuse("not empty");
  }
  return MakeChange(DriveObserver::Change::kRemoveFolder, *entry, {},
                [](const DriveFolder::Entry& folder, const std::string&) {
                  return (folder.isLink ? ::unlink(folder.path.c_str())
                                        : ::rmdir(folder.path.c_str())) == 0;
                });
}

int Drive::FindFirst(const std::string& pattern, int attributes, TSearchRec& record) {
  // Drops what an earlier search left in the record, so that its names are not mixed with the new
  // ones and an early return leaves the record empty.
  FindClose(record);
  std::u16string text = codePage_.ToUtf16(pattern);
  std::u16string_view view = text;
  // The folder part keeps its "\" ("C:\dir\", "\") or its drive ("C:");
  // without either the pattern is in the working directory.
  size_t nameStart = view.rfind(u'\\');
  if (nameStart != std::u16string_view::npos) {
    // Steps past the separator: in "C:\dir\*.txt" it is at index 6, so the folder part is
    // "C:\dir\" and the pattern "*.txt". In "C:*.ini" the name starts at index 2.
    ++nameStart;
  } else {
    nameStart = view.size() >= 2 && view[1] == u':' ? 2 : 0;
  }
  std::optional<WindowsPath> folderPath =
      nameStart > 0 ? WindowsPath::Resolve(view.substr(0, nameStart), workingDirectory_)
                    : workingDirectory_;
  std::optional<DriveFolder::Entry> folder = folderPath ? Find(*folderPath) : std::nullopt;
  if (!folder || !folder->isFolder) return kPathNotFound;

  std::u16string_view namePattern = view.substr(nameStart);
  auto admit = [&](std::u16string_view name, bool isFolder) {
    // Files are admitted whatever the attributes say; faDirectory adds folders to them and does
    // not leave the files out.
    if ((attributes & faDirectory) != 0 || !isFolder)
      record.found_.push_back(codePage_.FromUtf16(name));
  };
  // The listing is not relied on for "." and "..", which are offered here for every folder but the
  // root, and only if the pattern matches them.
  if (!folderPath->IsRoot()) {
    for (std::u16string_view dots : {u".", u".."})
      if (MatchesWildcard(namePattern, dots)) admit(dots, true);
  }
  for (const DriveFolder::Entry& entry : folder_.List(*folder, namePattern))
    admit(entry.name, entry.isFolder);
  // The names are all gathered by now, so a caller may delete or rename files between calls
  // without disturbing the search. No match at all gives kFileNotFound, while running out later
  // gives kNoMoreFiles.
  return record.found_.empty() ? kFileNotFound : FindNext(record);
}

int Drive::FindNext(TSearchRec& record) {
  if (record.next_ >= record.found_.size()) return kNoMoreFiles;
  record.Name = record.found_[record.next_++];
  return 0;
}

// Resets the position with the list, so FindNext on a closed record reports kNoMoreFiles.
void Drive::FindClose(TSearchRec& record) {
  record.found_.clear();
  record.next_ = 0;
}

std::optional<WindowsPath> Drive::Resolve(const std::string& name) const {
  return WindowsPath::Resolve(codePage_.ToUtf16(name), workingDirectory_);
}

std::optional<DriveFolder::Entry> Drive::Find(const WindowsPath& path) const {
  // Only drive C has a folder on the host; a path on another drive finds nothing.
  if (!path.IsOnDrive(u'C')) return std::nullopt;
  // When a view is set, it chooses the components to look up. Lookups by name and by resolved path
  // both end here, so they see the same files, while the working directory keeps the path as the
  // program gave it.
  if (view_) return folder_.Find(view_->Components(path));
  return folder_.Find(path.Components());
}

std::optional<DriveFolder::Entry> Drive::Find(const std::string& name) const {
  std::optional<WindowsPath> path = Resolve(name);
  return path ? Find(*path) : std::nullopt;
}
