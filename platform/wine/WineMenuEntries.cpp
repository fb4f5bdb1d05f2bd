#include "wine/WineMenuEntries.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "PlatformError.h"
#include "drive/WindowsPath.h"
#include "file/WholeFile.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr std::u16string_view kMenuFiles = u"Software\\Wine\\MenuFiles";

// Menu files are a few hundred bytes; a larger one is read no further.
constexpr size_t kMenuFileLimit = 64 * 1024;

// A menu file that cannot be read (gone, or not a regular file) names nothing.
std::string ReadStart(const std::string& path) {
  try {
    return ReadFileStart(path, kMenuFileLimit);
  } catch (const PlatformError&) {
    return {};
  }
}

// The canonical path of a folder; empty when there is none.
std::string CanonicalFolder(const std::string& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return !error && fs::is_directory(canonical, error) ? canonical.string() : std::string();
}

bool IsSameOrBelow(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.starts_with(folder) &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// The kinds of file Wine makes for a shortcut, where it makes them.
struct Place {
  std::string folder;  // canonical; empty when the user has none
  std::string prefix;  // how the file's name starts
  std::string suffix;  // how it ends
};

// The path of `path`, its folder made canonical, when it is a regular file
// (no link) in `place` or below it, with a name of that place.
std::optional<std::string> FileIn(const std::string& path, const Place& place) {
  const fs::path file(path);
  const std::string name = file.filename().string();
  if (name.size() < place.prefix.size() + place.suffix.size() || !name.starts_with(place.prefix) ||
      !name.ends_with(place.suffix))
    return std::nullopt;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const std::string folder = CanonicalFolder(file.parent_path().string());
  if (!IsSameOrBelow(folder, place.folder)) return std::nullopt;
  return folder + "/" + name;
}

// The path of `path`, its nearest folder that exists made canonical, when
// no file is there and that path is in `place` or below it, with a name of
// that place: a file a run removed before the records of it were saved.
std::optional<std::string> GoneFileIn(const std::string& path, const Place& place) {
  const fs::path file(path);
  const std::string name = file.filename().string();
  if (place.folder.empty() || name.size() < place.prefix.size() + place.suffix.size() ||
      !name.starts_with(place.prefix) || !name.ends_with(place.suffix))
    return std::nullopt;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 || errno != ENOENT) return std::nullopt;
  fs::path rest = name;
  fs::path folder = file.parent_path();
  for (; !folder.empty() && ::lstat(folder.c_str(), &status) != 0 && errno == ENOENT;
       folder = folder.parent_path())
    rest = folder.filename() / rest;
  const std::string existing = CanonicalFolder(folder.string());
  if (!IsSameOrBelow(existing, place.folder)) return std::nullopt;
  return (fs::path(existing) / rest).string();
}

// The entries of a folder, less "." and "..".
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
  }
  return names;
}

// The .directory files a .menu file names, its XML text unescaped.
std::vector<std::string> DirectoriesNamed(const std::string& menu) {
  const std::string open = "<Directory>", close = "</Directory>";
  std::vector<std::string> names;
  for (size_t at = menu.find(open); at != std::string::npos; at = menu.find(open, at)) {
    at += open.size();
    const size_t end = menu.find(close, at);
    if (end == std::string::npos) break;
    std::string name;
    for (size_t i = at; i < end; ++i) {
      bool replaced = false;
      for (auto [entity, character] : {std::pair{"&amp;", '&'}, std::pair{"&lt;", '<'},
                                       std::pair{"&gt;", '>'}, std::pair{"&quot;", '"'},
                                       std::pair{"&apos;", '\''}}) {
        if (menu.compare(i, std::string(entity).size(), entity) == 0) {
          name += character;
          i += std::string(entity).size() - 1;
          replaced = true;
          break;
        }
      }
      if (!replaced) name += menu[i];
    }
    names.push_back(name);
    at = end + close.size();
  }
  return names;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

WineMenuEntries::WineMenuEntries(Registry& registry, const CodePage& codePage, std::string prefix,
                                 UserFolders user)
    : registry_(registry), codePage_(codePage), prefix_(std::move(prefix)), user_(std::move(user)) {}

std::string WineMenuEntries::HostFile(std::u16string_view name) const {
  if (name.starts_with(u"\\\\?\\")) name.remove_prefix(4);
  std::string start;
  if (name.size() > 5 && SameName(name.substr(0, 5), u"unix\\")) {
    name.remove_prefix(4);
  } else if (name.size() > 3 && name[1] == u':' && name[2] == u'\\' && name[0] < 0x80 &&
             std::isalpha(static_cast<int>(name[0]))) {
    // A drive is the prefix's link "dosdevices/x:", wherever it leads (Wine's
    // Z: leads to "/").
    const char letter = static_cast<char>(std::tolower(static_cast<int>(name[0])));
    start = CanonicalFolder(prefix_ + "/dosdevices/" + letter + ":");
    if (start.empty()) return {};
    if (start == "/") start.clear();
    name.remove_prefix(2);
  } else {
    return {};
  }
  std::string rest = ToUtf8(name);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return start + rest;
}

std::optional<WindowsPath> WineMenuEntries::RecordedShortcut(const RegistryValue& record) {
  if (record.type != REG_SZ && record.type != REG_EXPAND_SZ) return std::nullopt;
  return WindowsPath::Resolve(StringText(record.data), WindowsPath(u'C'));
}

bool WineMenuEntries::NamesPrefix(const std::string& desktopFile) const {
  const std::string text = ReadStart(desktopFile);
  const std::string exec = "\nExec=env WINEPREFIX=\"";
  const size_t at = ("\n" + text).find(exec);
  if (at == std::string::npos) return false;
  const size_t start = at + exec.size() - 1;
  const size_t end = text.find('"', start);
  return end != std::string::npos && SameFile(text.substr(start, end - start), prefix_);
}

DesktopMenu::Entries WineMenuEntries::EntriesFor(const std::vector<std::string>& shortcuts) {
  Entries entries;
  const RegistryKey* records = registry_.Find(registry_.CurrentUser(), kMenuFiles);
  if (records == nullptr) return entries;

  const Place desktops{CanonicalFolder(user_.dataHome + "/applications/wine"), "", ".desktop"};
  const Place menus{CanonicalFolder(user_.configHome + "/menus/applications-merged"), "wine-", ".menu"};
  const Place directories{CanonicalFolder(user_.dataHome + "/desktop-directories"), "wine-Programs-",
                          ".directory"};
  std::set<std::string> going;  // the files in `entries`
  std::vector<std::string> goingDesktops, goneDesktops, goingMenus;
  auto add = [&](const std::string& path, std::vector<std::string>* kind) {
    if (!going.insert(path).second) return;
    entries.paths.push_back(path);
    if (kind != nullptr) kind->push_back(path);
  };

  for (const std::string& shortcut : shortcuts) {
    const std::optional<WindowsPath> path =
        WindowsPath::Resolve(codePage_.ToUtf16(shortcut), WindowsPath(u'C'));
    if (!path) continue;
    // A .desktop file that is gone, as a killed run leaves it, is no other
    // prefix's: its menu files go, and the folders it leaves empty.
    std::vector<std::string> ours, gone, itsMenus;
    for (size_t i = 0; i < records->ValueCount(); ++i) {
      const RegistryValue& record = records->ValueAt(i);
      const std::optional<WindowsPath> target = RecordedShortcut(record);
      if (!target || !target->IsSameAs(*path)) continue;
      entries.records.push_back({std::u16string(kMenuFiles), record.name});
      const std::string file = HostFile(record.name);
      if (std::optional<std::string> desktop = FileIn(file, desktops)) {
        if (NamesPrefix(*desktop)) ours.push_back(*desktop);
      } else if (std::optional<std::string> menu = FileIn(file, menus)) {
        itsMenus.push_back(*menu);
      } else if (std::optional<std::string> goneDesktop = GoneFileIn(file, desktops)) {
        gone.push_back(*goneDesktop);
      }
    }
    if (ours.empty() && gone.empty()) continue;
    for (const std::string& desktop : ours) add(desktop, &goingDesktops);
    goneDesktops.insert(goneDesktops.end(), gone.begin(), gone.end());
    for (const std::string& menu : itsMenus) add(menu, &goingMenus);
  }

  // A folder level's .directory file stays while another entry's menu names it.
  std::set<std::string> stillNamed;
  for (const std::string& name : Names(menus.folder)) {
    const std::string menu = menus.folder + "/" + name;
    if (going.count(menu) == 0 && FileIn(menu, menus))
      for (const std::string& directory : DirectoriesNamed(ReadStart(menu))) stillNamed.insert(directory);
  }
  for (const std::string& menu : goingMenus) {
    for (const std::string& name : DirectoriesNamed(ReadStart(menu))) {
      if (name.find('/') != std::string::npos || stillNamed.count(name) > 0) continue;
      if (std::optional<std::string> directory = FileIn(directories.folder + "/" + name, directories))
        add(*directory, nullptr);
    }
  }

  // The folders of the .desktop files, up to Programs, that nothing is left
  // in; a folder already gone is passed over.
  const std::string programs = CanonicalFolder(desktops.folder + "/Programs");
  goingDesktops.insert(goingDesktops.end(), goneDesktops.begin(), goneDesktops.end());
  for (const std::string& desktop : goingDesktops) {
    for (fs::path folder = fs::path(desktop).parent_path();
         folder.string() != programs && IsSameOrBelow(folder.string(), programs);
         folder = folder.parent_path()) {
      struct stat status {};
      if (::lstat(folder.c_str(), &status) != 0) {
        if (errno == ENOENT) continue;
        break;
      }
      if (!S_ISDIR(status.st_mode)) break;
      const std::vector<std::string> names = Names(folder.string());
      const bool emptied = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        const std::string entry = folder.string() + "/" + name;
        return going.count(entry) > 0 || going.count(entry + "/") > 0;
      });
      if (!emptied) break;
      add(folder.string() + "/", nullptr);
    }
  }
  return entries;
}

std::vector<std::string> WineMenuEntries::RecordedShortcutsIn(const std::string& folder) {
  std::vector<std::string> shortcuts;
  const RegistryKey* records = registry_.Find(registry_.CurrentUser(), kMenuFiles);
  const std::optional<WindowsPath> inside = WindowsPath::Resolve(codePage_.ToUtf16(folder), WindowsPath(u'C'));
  if (records == nullptr || !inside) return shortcuts;
  std::vector<WindowsPath> found;
  for (size_t i = 0; i < records->ValueCount(); ++i) {
    const std::optional<WindowsPath> shortcut = RecordedShortcut(records->ValueAt(i));
    if (!shortcut || !shortcut->IsInside(*inside) ||
        std::any_of(found.begin(), found.end(), [&](const WindowsPath& each) { return each.IsSameAs(*shortcut); }))
      continue;
    found.push_back(*shortcut);
    shortcuts.push_back(codePage_.FromUtf16(shortcut->Text()));
  }
  return shortcuts;
}

std::map<std::string, std::string> WineMenuEntries::Remove(const Entries& entries) {
  std::map<std::string, std::string> failures;
  // A folder level's .directory files go first: a run killed after a .menu
  // file went finds them no more.
  std::vector<std::string> order;
  for (const bool directories : {true, false})
    for (const std::string& path : entries.paths)
      if (path.ends_with(".directory") == directories) order.push_back(path);
  for (const std::string& path : order) {
    const bool folder = path.ends_with('/');
    struct stat status {};
    if (!folder && (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))) continue;
    if (observer_ != nullptr) observer_->Before(path);
    // A folder goes only when empty, and is never a link.
    const bool done = (folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0;
    if (!done) failures[path] = std::strerror(errno);
    if (observer_ != nullptr) observer_->After(path, done);
  }
  for (const EntryValue& record : entries.records)
    if (RegistryKey* key = registry_.Find(registry_.CurrentUser(), record.key))
      key->DeleteValue(record.name);
  return failures;
}

bool WineMenuEntries::KeepsFilesIn(const std::string& folder) const {
  const std::string there = CanonicalFolder(folder);
  for (const std::string& place : {user_.dataHome + "/applications/wine",
                                   user_.configHome + "/menus/applications-merged",
                                   user_.dataHome + "/desktop-directories"})
    if (IsSameOrBelow(there, CanonicalFolder(place))) return true;
  return false;
}
