// DesktopMenu is the menu of the desktop that a machine runs on, outside the
// machine, where its shell may have made an entry for each shortcut of its
// Start Menu, and the machine's record of those entries (Wine's, see
// WineMenuEntries). The engine asks it what goes with the shortcuts a run
// removes, reports that, and in a real run has it removed, telling its
// Observer (the undo record) of each file and folder as it goes.
#ifndef QUOREL_PLATFORM_DESKTOP_MENU_H_
#define QUOREL_PLATFORM_DESKTOP_MENU_H_

#include <map>
#include <string>
#include <vector>

class DesktopMenu {
 public:
  // A registry value of HKEY_CURRENT_USER that records an entry: its key's
  // path, as stored, and its name.
  struct EntryValue {
    std::u16string key;
    std::u16string name;
  };

  // What goes with some shortcuts.
  struct Entries {
    // Host paths (UTF-8) in the order of removal: files, then the folders
    // the files leave empty, each after what it holds, ending in "/".
    std::vector<std::string> paths;
    // The machine's records of them.
    std::vector<EntryValue> records;
  };

  // Told of each file or folder Remove takes away: just before, and once it
  // is done or failed. An observer that throws stops the removal before it
  // is made.
  class Observer {
   public:
    virtual ~Observer() = default;
    // `path` as in Entries::paths.
    virtual void Before(const std::string& path) = 0;
    virtual void After(const std::string& path, bool done) = 0;
  };

  virtual ~DesktopMenu() = default;

  // Null: none.
  void SetObserver(Observer* observer) { observer_ = observer; }

  // What goes with `shortcuts`, Windows paths of files as the run names them
  // (ANSI text in the machine's code page). Changes nothing.
  virtual Entries EntriesFor(const std::vector<std::string>& shortcuts) = 0;
  // The shortcuts that records name below the folder `folder` (Windows
  // paths, ANSI text, as the records spell them; judged by their text, as
  // they may be gone): a real run killed after a shortcut went, before the
  // registry was saved, leaves the record and entries of it.
  virtual std::vector<std::string> RecordedShortcutsIn(const std::string& folder) = 0;
  // Removes what EntriesFor answered: each file and folder that is still
  // what it was judged to be (best effort, as the drive's removals are), and
  // the records from the machine's registry. Answers the paths that could
  // not be removed, with why.
  virtual std::map<std::string, std::string> Remove(const Entries& entries) = 0;
  // Whether the host folder `folder` lies, on disk, where this menu keeps its
  // files: the only folders an undo may put them back into.
  virtual bool KeepsFilesIn(const std::string& folder) const = 0;

 protected:
  Observer* observer_ = nullptr;
};

#endif  // QUOREL_PLATFORM_DESKTOP_MENU_H_
