// DriveFolder is the host folder that holds a drive's files. It finds the
// entries that Windows path components lead to, each component compared
// without regard to letter case, and it never leads outside the folder:
// - a symbolic link counts as absent unless its target, fully resolved, lies
//   inside the folder (a Wine prefix links Documents, Desktop and others to
//   the user's real home folder); a link inside may be followed;
// - an entry whose name no Windows program can spell (see WindowsName.h), or
//   that is not UTF-8, is invisible.
// When several entries of one folder have the same name to Windows (the host
// disk tells letter case apart), the one spelled exactly as asked is taken,
// else the first in listing order.
//
// Links are checked when an entry is found, not held open: a link swapped
// between that check and the caller's use is not caught. So entries are
// looked for on the disk at every call, except while remembering: a pass
// that changes nothing (a test run) asks for the same folders thousands of
// times, and what it learns of them is then kept until it stops.
#ifndef QUOREL_PLATFORM_DRIVE_DRIVE_FOLDER_H_
#define QUOREL_PLATFORM_DRIVE_DRIVE_FOLDER_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class DriveFolder {
 public:
  struct Entry {
    std::u16string name;  // as the disk spells it; empty for the root
    std::string path;     // host path of the entry itself
    std::string target;   // host path of what it shows: for a link its target
    bool isLink = false;
    bool isFolder = false;  // whether `target` is a folder
  };

  // A drive on which nothing exists when `hostFolder` is empty or no folder.
  explicit DriveFolder(const std::string& hostFolder);

  // The entry that `components` lead to from the root, or nothing.
  std::optional<Entry> Find(const std::vector<std::u16string>& components) const;

  // The visible entries of `folder` whose names match the wildcard `pattern`
  // (see WindowsName.h), ordered by name without regard to letter case, names
  // that differ only in case by their exact spelling.
  std::vector<Entry> List(const Entry& folder, std::u16string_view pattern) const;

  // The folder's canonical host path; empty when there is no drive.
  const std::string& Root() const { return root_; }

  // Starts or stops keeping what Find and List learn of the disk and using
  // it instead of the disk; stopping, or starting again, forgets it all.
  void Remember(bool remember);
  // Forgets what was kept, and goes on keeping if it was.
  void Forget();

 private:
  // A visible name in a folder as the disk lists it, with the entry's type
  // when the listing tells it (DT_UNKNOWN when it does not).
  struct Listed {
    std::u16string name;
    std::string path;
    unsigned char type;
  };

  std::optional<Entry> FindIn(const Entry& folder, std::u16string_view name) const;
  std::vector<Listed> Names(const Entry& folder) const;
  // A link, and an entry of unknown type, is looked at on the disk.
  std::optional<Entry> Describe(Listed listed) const;
  bool Holds(const std::string& hostPath) const;

  std::string root_;  // canonical host path; empty when there is no drive

  // What was learnt while remembering, by host path: the entry each exact
  // spelling leads to (or none), and each folder's listing.
  struct Memory {
    std::unordered_map<std::string, std::optional<Entry>> entries;
    std::unordered_map<std::string, std::vector<Listed>> listings;
  };
  mutable std::optional<Memory> memory_;  // none: not remembering
};

#endif  // QUOREL_PLATFORM_DRIVE_DRIVE_FOLDER_H_
