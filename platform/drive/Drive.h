// Drive stands in for drive C: of a Windows installation and for the Windows
// and class-library file functions the engine calls on it. The drive's files
// live in a host folder (drive_c of a Wine prefix); nothing outside that folder
// is ever read, changed or deleted (see DriveFolder.h for how links are
// treated).
//
// Names and paths are ANSI text in the machine's code page, and follow the
// Windows rules of WindowsPath.h and WindowsName.h: "\" separates components,
// letter case is ignored, a path without "C:\" is taken from the drive's own
// working directory (which starts as "C:\" and is never the process's). Only
// drive C exists; other drive letters and network paths name nothing. On the
// host disk names are UTF-8.
//
// Links inside the drive: deleting or renaming one acts on the link itself;
// removing a folder that is a link removes the link when the folder it shows
// is empty, and leaves that folder alone.
//
// Where Windows keeps itself on the drive (the Windows and system folders)
// depends on the kind of machine, which also names the files that are in use
// while Windows runs and so can never be deleted or renamed (its registry
// files): DeleteFile and RenameFile refuse them, whatever name leads to them,
// and RenameFile refuses a folder that holds one.
#ifndef QUOREL_PLATFORM_DRIVE_DRIVE_H_
#define QUOREL_PLATFORM_DRIVE_DRIVE_H_

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/CodePage.h"
#include "drive/DriveFolder.h"
#include "drive/DriveObserver.h"
#include "drive/DriveView.h"
#include "drive/WindowsPath.h"

// The attribute bits of FindFirst's mask that are told apart here: a mask
// without faDirectory leaves out folders, "." and "..".
inline constexpr int faDirectory = 0x10;
inline constexpr int faAnyFile = 0x3F;

// One search of FindFirst/FindNext: `Name` is the entry found last.
struct TSearchRec {
  std::string Name;

 private:
  friend class Drive;
  std::vector<std::string> found_;  // every match, taken when the search began
  size_t next_ = 0;
};

// What GetWindowsDirectory and GetSystemDirectory answer: ANSI text without
// a trailing "\"; each kind of installation knows its own.
struct WindowsFolders {
  std::string windows;
  std::string system;
};

class Drive {
 public:
  // `driveC` is the host folder that is drive C:; empty, or no folder when
  // the drive is made, means a machine without a drive, on which nothing
  // exists. `codePage` must outlive the
  // drive; it is read at each call, as the machine learns its code page only
  // after loading its registry.
  Drive(std::string driveC, const CodePage& codePage, WindowsFolders folders);

  // Makes the file at host path `hostPath` one that is never deleted or
  // renamed (see above).
  void KeepFile(std::string hostPath);

  // The 8.3 name a drive kept in a FAT file system gives an entry beside its
  // long name (see ImageInstallation), by the entry's path below the drive as
  // the host spells it ("WINDOWS/Start Menu"): what Windows shows of it, and
  // what an entry put back there must be given again. Empty where the drive
  // keeps no such name.
  void SetShortName(const std::string& path, std::string shortName);
  std::string ShortName(const std::string& path) const;

  // How the machine's program sees the drive; without a view it sees it as
  // stored.
  void SetView(std::unique_ptr<DriveView> view) { view_ = std::move(view); }
  // Who is told of each change to the host folder; null for nobody. Not owned.
  void SetObserver(DriveObserver* observer) { observer_ = observer; }

  // Whether what lookups find is kept for the next ones (see DriveFolder.h):
  // for a pass that changes nothing, as a test run; see RememberedLookups.
  // A change made meanwhile forgets what was kept.
  void RememberLookups(bool remember) { folder_.Remember(remember); }

  // The host folder that is drive C:, its canonical path; empty for none.
  const std::string& HostFolder() const { return folder_.Root(); }
  // The entry `name` leads to, as the file functions find it; nothing when
  // there is none.
  std::optional<DriveFolder::Entry> EntryOf(const std::string& name) const { return Find(name); }

  // Whether `name` is an existing file; false for folders, "." and "..".
  bool FileExists(const std::string& name) const;
  bool DeleteFile(const std::string& name);
  // Renames or moves a file or folder; fails when `newName` exists, also when
  // spelled in other letter case, except as `oldName` itself (a change of case).
  bool RenameFile(const std::string& oldName, const std::string& newName);

  // The working directory as made absolute from the text given to
  // SetCurrentDirectory, in the caller's spelling, with no trailing "\" except
  // at the root: "INF" from "C:\windows" gives "C:\windows\INF".
  std::string GetCurrentDir() const;
  // Fails for a folder that does not exist; a trailing "\" is accepted.
  bool SetCurrentDirectory(const std::string& path);

  // The system folder and the Windows folder (see WindowsFolders). Windows
  // semantics: the length written, or, when `size` cannot hold the text and
  // its NUL, the size needed and nothing written.
  unsigned GetSystemDirectory(char* buffer, unsigned size) const;
  unsigned GetWindowsDirectory(char* buffer, unsigned size) const;

  bool FolderExists(const std::string& path) const;
  // Where two paths lead on the disk, the view and links followed: whether
  // `path` names the very entry that `other` names, and whether it lies
  // below the folder `folder` names. False when either names nothing. Guards
  // ask these, as the text of a path may reach a folder by another name.
  bool IsSameEntry(const std::string& path, const std::string& other) const;
  bool LiesInside(const std::string& path, const std::string& folder) const;
  // Removes an empty folder. Fails on the root and on a folder with any entry;
  // the working directory may be removed, as on POSIX, and stays the working
  // directory in name.
  bool RemoveDirectory(const std::string& path);
  // Why the last DeleteFile, RenameFile or RemoveDirectory that failed
  // failed, as the user reads it (Windows' GetLastError, in words).
  const std::string& LastFailure() const { return lastFailure_; }

  // The entries of a folder whose names match the wildcard after the last "\"
  // of `pattern`, "." and ".." included except at the root, in the order of
  // DriveFolder::List. Returns 0 and sets record.Name while an entry is found,
  // else a Windows error number: 3 for a missing folder, 2 when nothing
  // matches, 18 after the last entry.
  int FindFirst(const std::string& pattern, int attributes, TSearchRec& record);
  int FindNext(TSearchRec& record);
  void FindClose(TSearchRec& record);

 private:
  std::optional<WindowsPath> Resolve(const std::string& name) const;
  // The entry `path` leads to; nothing on any drive but C.
  std::optional<DriveFolder::Entry> Find(const WindowsPath& path) const;
  std::optional<DriveFolder::Entry> Find(const std::string& name) const;
  // Whether the entry is, or holds, a file kept by KeepFile.
  bool HoldsKeptFile(const DriveFolder::Entry& entry) const;
  // Notes `why` as the last failure; false.
  bool Refuse(const char* why);
  // Makes one change to the host folder, telling the observer; notes why
  // it failed.
  bool MakeChange(DriveObserver::Change change, const DriveFolder::Entry& entry,
                  const std::string& newPath, bool (*make)(const DriveFolder::Entry&, const std::string&));

  DriveFolder folder_;  // found once: the host folder's canonical path
  WindowsFolders windowsFolders_;
  std::vector<std::string> keptFiles_;  // host paths
  std::map<std::string, std::string> shortNames_;
  const CodePage& codePage_;
  WindowsPath workingDirectory_;
  std::unique_ptr<DriveView> view_;
  DriveObserver* observer_ = nullptr;
  std::string lastFailure_;
};

// Remembers the lookups on a drive for its own life, which is a pass that
// changes nothing on the drive.
class RememberedLookups {
 public:
  explicit RememberedLookups(Drive& drive) : drive_(drive) { drive_.RememberLookups(true); }
  ~RememberedLookups() { drive_.RememberLookups(false); }
  RememberedLookups(const RememberedLookups&) = delete;
  RememberedLookups& operator=(const RememberedLookups&) = delete;

 private:
  Drive& drive_;
};

#endif  // QUOREL_PLATFORM_DRIVE_DRIVE_H_
