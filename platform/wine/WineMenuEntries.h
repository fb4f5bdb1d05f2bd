// WineMenuEntries are the Linux menu entries that Wine's shell makes for the
// Start Menu shortcuts of a prefix (winemenubuilder), in the user's folders
// (see UserFolders), for each shortcut:
// - DATA/applications/wine/Programs/<folders>/<name>.desktop, whose Exec=
//   line starts `env WINEPREFIX="<the prefix's folder>"`;
// - CONFIG/menus/applications-merged/wine-Programs-<folders>-<name>.menu,
//   which puts it in the menu and names, for each folder level, a file
//   DATA/desktop-directories/wine-Programs-<folders>.directory.
// The prefix records each .desktop and .menu file in HKEY_CURRENT_USER
// Software\Wine\MenuFiles: a string value named by the Linux file, either as
// a DOS path through one of the prefix's drives ("\\?\Z:\home\...", the drive
// being the prefix's dosdevices link "z:") or as "\\?\unix\home\...", whose
// data is the Windows path of the shortcut.
//
// What goes with a shortcut: all its records; its .desktop files that are
// this prefix's (Exec names it: two prefixes write the same file names, and
// a file is of whichever wrote it last), and then its .menu files; the
// wine-Programs-*.directory files that those .menu files name and no other
// .menu file does; the folders below DATA/applications/wine/Programs that
// all this leaves empty. A file counts only when it is a regular file (no
// link) with a name Wine gives such files, whose folder lies, on disk, in
// the user's DATA/applications/wine (.desktop),
// CONFIG/menus/applications-merged (wine-*.menu) or DATA/desktop-directories
// (wine-Programs-*.directory): a prefix copied from another home loses its
// records and no file.
#ifndef QUOREL_PLATFORM_WINE_WINE_MENU_ENTRIES_H_
#define QUOREL_PLATFORM_WINE_WINE_MENU_ENTRIES_H_

#include <optional>
#include <string>
#include <vector>

#include "DesktopMenu.h"
#include "registry/Registry.h"
#include "drive/WindowsPath.h"
#include "text/CodePage.h"
#include "wine/UserFolders.h"

class WineMenuEntries : public DesktopMenu {
 public:
  // `registry` and `codePage` must outlive it; `prefix` is the prefix's
  // folder on the host.
  WineMenuEntries(Registry& registry, const CodePage& codePage, std::string prefix,
                  UserFolders user);

  Entries EntriesFor(const std::vector<std::string>& shortcuts) override;
  std::vector<std::string> RecordedShortcutsIn(const std::string& folder) override;
  std::map<std::string, std::string> Remove(const Entries& entries) override;
  bool KeepsFilesIn(const std::string& folder) const override;

 private:
  // The host file a record's name gives; empty when it names none.
  std::string HostFile(std::u16string_view recordName) const;
  // The shortcut a record names; nothing when it names none.
  static std::optional<WindowsPath> RecordedShortcut(const RegistryValue& record);
  // Whether the .desktop file's Exec line names this prefix.
  bool NamesPrefix(const std::string& desktopFile) const;

  Registry& registry_;
  const CodePage& codePage_;
  std::string prefix_;
  UserFolders user_;
};

#endif  // QUOREL_PLATFORM_WINE_WINE_MENU_ENTRIES_H_
