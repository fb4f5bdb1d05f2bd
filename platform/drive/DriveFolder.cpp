/*
 * Turns Windows path components into host entries, one folder at a time. Find starts from a
 * made-up entry for the root and passes each component to FindIn, while List filters a whole
 * folder by wildcard. Both build their entries through Describe, which resolves links and drops
 * those that lead outside the root. FindIn and Names also fill memory_ when it exists, even though
 * they are const, so a change on the disk calls for Forget.
 */
#include "drive/DriveFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "text/CaseFolding.h"
#include "text/Utf8.h"
#include "drive/WindowsName.h"

namespace fs = std::filesystem;

namespace {

// The listing order: by name without regard to letter case, then by spelling.
bool ListsBefore(const DriveFolder::Entry& a, const DriveFolder::Entry& b) {
  int order = CompareNames(a.name, b.name);
  return order != 0 ? order < 0 : a.name < b.name;
}

}  // namespace

DriveFolder::DriveFolder(const std::string& hostFolder) {
  if (hostFolder.empty()) return;
  std::error_code error;
  fs::path root = fs::canonical(hostFolder, error);
  // root_ stays empty on any failure, and Find then answers nothing for every path, the root
  // included.
  if (!error && fs::is_directory(root, error)) root_ = root.string();
}

std::optional<DriveFolder::Entry> DriveFolder::Find(
    const std::vector<std::u16string>& components) const {
  if (root_.empty()) return std::nullopt;
  std::optional<Entry> entry = Entry{u"", root_, root_, false, true};
  for (const std::u16string& component : components) {
    if (!entry->isFolder) return std::nullopt;
    // FindIn searches the entry's target, not its path, so a component after a link is looked up
    // in the folder the link shows.
    entry = FindIn(*entry, component);
    if (!entry) return std::nullopt;
  }
  return entry;
}

void DriveFolder::Remember(bool remember) {
  memory_.reset();
  if (remember) memory_.emplace();
}

void DriveFolder::Forget() {
  if (memory_) Remember(true);
}

std::vector<DriveFolder::Entry> DriveFolder::List(const Entry& folder,
                                                  std::u16string_view pattern) const {
  std::vector<Entry> entries;
  for (Listed& listed : Names(folder)) {
    if (!MatchesWildcard(pattern, listed.name)) continue;
    std::optional<Entry> entry = Describe(std::move(listed));
    if (entry) entries.push_back(std::move(*entry));
  }
  std::sort(entries.begin(), entries.end(), ListsBefore);
  return entries;
}

std::optional<DriveFolder::Entry> DriveFolder::FindIn(const Entry& folder,
                                                      std::u16string_view name) const {
  // Comes before the name is joined to a host path: a component holding "/" or equal to ".." would
  // otherwise lead to another folder.
  if (!IsWindowsName(name)) return std::nullopt;
  std::string exactPath = folder.target + '/' + ToUtf8(name);
  if (memory_) {
    auto known = memory_->entries.find(exactPath);
    if (known != memory_->entries.end()) return known->second;
  }
  // The exact spelling wins, and mostly spares listing the folder.
  std::optional<Entry> found = Describe({std::u16string(name), exactPath, DT_UNKNOWN});
  // The listing comes in no useful order, so the least match by ListsBefore is kept. Asked for
  // "setup.ini", a folder with "Setup.ini" and "SETUP.INI" gives "SETUP.INI", as "E" sorts before
  // "e".
  if (!found) {
    for (Listed& listed : Names(folder)) {
      if (!SameName(listed.name, name)) continue;
      std::optional<Entry> entry = Describe(std::move(listed));
      if (entry && (!found || ListsBefore(*entry, *found))) found = std::move(entry);
    }
  }
  // Misses are kept too, as an empty optional, so asking again for an absent name costs no
  // listing.
  if (memory_) memory_->entries.emplace(std::move(exactPath), found);
  return found;
}

std::vector<DriveFolder::Listed> DriveFolder::Names(const Entry& folder) const {
  if (memory_) {
    auto known = memory_->listings.find(folder.target);
    if (known != memory_->listings.end()) return known->second;
  }
  std::vector<Listed> names;
  DIR* listing = opendir(folder.target.c_str());
  // A folder that cannot be opened looks empty; this result is not remembered.
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    std::u16string name = FromUtf8(entry->d_name);
    if (!IsWindowsName(name)) continue;
    names.push_back({std::move(name), folder.target + '/' + entry->d_name, entry->d_type});
  }
  closedir(listing);
  if (memory_) memory_->listings.emplace(folder.target, names);
  return names;
}

std::optional<DriveFolder::Entry> DriveFolder::Describe(Listed listed) const {
  Entry entry{std::move(listed.name), listed.path, listed.path, false, listed.type == DT_DIR};
  // Only a type the listing is sure of skips the disk; FindIn passes DT_UNKNOWN so that lstat
  // below also tells whether the exact spelling exists.
  if (listed.type != DT_UNKNOWN && listed.type != DT_LNK) return entry;

  struct stat status {};
  if (::lstat(entry.path.c_str(), &status) != 0) return std::nullopt;
  entry.isFolder = S_ISDIR(status.st_mode);
  if (!S_ISLNK(status.st_mode)) return entry;

  std::error_code error;
  fs::path target = fs::canonical(entry.path, error);
  // A dangling or circular link fails in canonical and so counts as absent.
  if (error || !Holds(target.string())) return std::nullopt;
  entry.target = target.string();
  entry.isLink = true;
  entry.isFolder = fs::is_directory(target, error);
  return entry;
}

bool DriveFolder::Holds(const std::string& hostPath) const {
  if (!hostPath.starts_with(root_)) return false;
  // The character after the root must be a separator: with root "/p/drive_c", "/p/drive_c2/a"
  // shares the prefix but lies outside. A root of "/" already ends in one.
  return hostPath.size() == root_.size() || root_.back() == '/' ||
         hostPath[root_.size()] == '/';
}
