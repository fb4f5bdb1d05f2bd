/*
 * Walks a host folder as if it were a Windows drive: names match without regard to letter case,
 * and a symbolic link counts only while it leads to something inside the root. Find goes down one
 * component at a time through FindIn, and List reads a whole folder; both rely on Describe to turn
 * a name and path into an entry, or into nothing when the path is gone or leads outside. The root
 * is made canonical at construction, because Holds compares paths as text.
 */
#include "DriveFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "KeyName.h"
#include "Utf8.h"
#include "WindowsName.h"

namespace fs = std::filesystem;

namespace {

// The listing order: by name without regard to letter case, then by spelling.
bool ListsBefore(const DriveFolder::Entry& a, const DriveFolder::Entry& b) {
  // Spelling breaks ties, so names that differ only in case still have one fixed order: "Setup"
  // lists before "setup", as 'S' (0x53) is below 's' (0x73).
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

std::vector<DriveFolder::Entry> DriveFolder::List(const Entry& folder) const {
  std::vector<Entry> entries;
  for (auto& [name, path] : Names(folder)) {
    std::optional<Entry> entry = Describe(std::move(name), std::move(path));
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
      Describe(std::u16string(name), folder.target + '/' + ToUtf8(name));
  if (found) return found;
  // Several spellings may lie side by side on the host; the one ListsBefore puts first wins,
  // whatever order the folder is read in.
  for (auto& [other, path] : Names(folder)) {
    if (!SameName(other, name)) continue;
    std::optional<Entry> entry = Describe(std::move(other), std::move(path));
    if (entry && (!found || ListsBefore(*entry, *found))) found = std::move(entry);
  }
  return found;
}

std::vector<std::pair<std::u16string, std::string>> DriveFolder::Names(
    const Entry& folder) const {
  std::vector<std::pair<std::u16string, std::string>> names;
  std::error_code error;
  for (fs::directory_iterator it(folder.target, error), end; !error && it != end;
       it.increment(error)) {
    std::u16string name = FromUtf8(it->path().filename().string());
    if (IsWindowsName(name)) names.emplace_back(std::move(name), it->path().string());
  }
  return names;
}

std::optional<DriveFolder::Entry> DriveFolder::Describe(std::u16string name,
                                                        std::string path) const {
  std::error_code error;
  fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return std::nullopt;
  Entry entry{std::move(name), path, path, false, fs::is_directory(status)};
  if (fs::is_symlink(status)) {
    // The entry's path stays that of the link itself, and only its target is where it leads. A
    // dangling link is no entry.
    fs::path target = fs::canonical(path, error);
    if (error || !Holds(target.string())) return std::nullopt;
    entry.target = target.string();
    entry.isLink = true;
    entry.isFolder = fs::is_directory(target, error);
  }
  return entry;
}

bool DriveFolder::Holds(const std::string& hostPath) const {
  if (!hostPath.starts_with(root_)) return false;
  // The prefix must end at a separator: with the root "/mnt/c", "/mnt/cd" passes the test above
  // but has 'd' at index 6.
  return hostPath.size() == root_.size() || root_.back() == '/' ||
         hostPath[root_.size()] == '/';
}
