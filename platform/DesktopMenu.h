// DesktopMenu is the menu of the desktop that a machine runs on, outside the
// machine, where its shell may have made an entry for each shortcut of its
// Start Menu, and the machine's record of those entries (Wine's, see
// WineMenuEntries). The engine asks it what goes with the shortcuts a run
// removes, reports that, and in a real run has it removed.
#ifndef QUOREL_PLATFORM_DESKTOP_MENU_H_
#define QUOREL_PLATFORM_DESKTOP_MENU_H_

#include <string>
#include <vector>

class DesktopMenu {
 public:
  // A registry value of HKEY_CURRENT_USER: its key's path, as stored, and its
  // name.
  struct Record {
    std::u16string key;
    std::u16string name;
  };

  // What goes with some shortcuts.
  struct Entries {
    // Host paths (UTF-8) in the order of removal: files, then the folders
    // the files leave empty, each after what it holds, ending in "/".
    std::vector<std::string> paths;
    // The machine's records of them.
    std::vector<Record> records;
  };

  virtual ~DesktopMenu() = default;

  // What goes with `shortcuts`, Windows paths of files as the run names them
  // (ANSI text in the machine's code page). Changes nothing.
  virtual Entries EntriesFor(const std::vector<std::string>& shortcuts) = 0;
  // Removes what EntriesFor answered: each file and folder that is still
  // what it was judged to be (best effort, as the drive's removals are), and
  // the records from the machine's registry.
  virtual void Remove(const Entries& entries) = 0;
};

#endif  // QUOREL_PLATFORM_DESKTOP_MENU_H_
