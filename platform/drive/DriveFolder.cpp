#include "drive/DriveFolder.h"

#include <dirent.h>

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
  if (!error && fs::is_directory(root, error)) root_ = root.string();
}

std::optional<DriveFolder::Entry> DriveFolder::Find(
    const std::vector<std::u16string>& components) const {
  if (root_.empty()) return std::nullopt;
  std::optional<Entry> entry = Entry{u"", root_, root_, false, true};
  for (const std::u16string& component : components) {
    if (!entry->isFolder) return std::nullopt;
    entry = FindIn(*entry, component);
    if (!entry) return std::nullopt;
  }
  return entry;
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
  if (!IsWindowsName(name)) return std::nullopt;
  // The exact spelling wins, and mostly spares listing the folder.
  std::optional<Entry> found =
      Describe({std::u16string(name), folder.target + '/' + ToUtf8(name), DT_UNKNOWN});
  if (found) return found;
  for (Listed& listed : Names(folder)) {
    if (!SameName(listed.name, name)) continue;
    std::optional<Entry> entry = Describe(std::move(listed));
    if (entry && (!found || ListsBefore(*entry, *found))) found = std::move(entry);
  }
  return found;
}

std::vector<DriveFolder::Listed> DriveFolder::Names(const Entry& folder) const {
  std::vector<Listed> names;
  DIR* listing = opendir(folder.target.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    std::u16string name = FromUtf8(entry->d_name);
    if (!IsWindowsName(name)) continue;
    names.push_back({std::move(name), folder.target + '/' + entry->d_name, entry->d_type});
  }
  closedir(listing);
  return names;
}

std::optional<DriveFolder::Entry> DriveFolder::Describe(Listed listed) const {
  Entry entry{std::move(listed.name), listed.path, listed.path, false, listed.type == DT_DIR};
  if (listed.type != DT_UNKNOWN && listed.type != DT_LNK) return entry;

  std::error_code error;
  fs::file_status status = fs::symlink_status(entry.path, error);
  if (error || !fs::exists(status)) return std::nullopt;
  entry.isFolder = fs::is_directory(status);
  if (!fs::is_symlink(status)) return entry;

  fs::path target = fs::canonical(entry.path, error);
  if (error || !Holds(target.string())) return std::nullopt;
  entry.target = target.string();
  entry.isLink = true;
  entry.isFolder = fs::is_directory(target, error);
  return entry;
}

bool DriveFolder::Holds(const std::string& hostPath) const {
  if (!hostPath.starts_with(root_)) return false;
  return hostPath.size() == root_.size() || root_.back() == '/' ||
         hostPath[root_.size()] == '/';
}
