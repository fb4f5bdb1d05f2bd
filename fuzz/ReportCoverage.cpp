/*
 * Turns the items of a report into sets that a change can be checked against. ReportedItems
 * gathers registry names and Windows paths during a run; CoverageOf then looks the paths up on the
 * host disk and joins both. Registry paths are stored as text at once, while file paths wait for
 * that lookup.
 */
#include "ReportCoverage.h"

#include <cctype>
#include <optional>

#include "drive/DriveFolder.h"
#include "drive/WindowsPath.h"
#include "text/CaseFolding.h"

namespace {

// The full path of `key` as RegistryState.h writes it.
std::u16string PathOf(Machine& machine, const RegistryKey& key) {
  // The root is told by its address: one that is not the local machine's counts as HKCU.
  if (key.Parent() == nullptr) return &key == &machine.registry.LocalMachine() ? u"HKLM" : u"HKCU";
  return PathOf(machine, *key.Parent()) + u'\\' + key.Name();
}

// The host paths, relative to the drive folder, of every entry a Windows path
// on drive C: can name: the host disk tells letter case apart, so one Windows
// name may stand for several entries, and which one a lookup finds changes as
// others are removed. None for the root.
std::vector<std::string> Entries(Machine& machine, const DriveFolder& drive, const std::string& root,
                                 const std::string& windowsPath) {
  std::optional<WindowsPath> path = WindowsPath::Resolve(machine.codePage.ToUtf16(windowsPath), WindowsPath(u'C'));
  std::optional<DriveFolder::Entry> top = drive.Find({});
  if (!path || !path->IsOnDrive(u'C') || path->IsRoot() || !top) return {};
  // Goes down one component at a time with all matches so far: for "a\b", host folders "a" and "A"
  // are both kept and "b" is sought in each.
  std::vector<DriveFolder::Entry> found = {*top};
  for (const std::u16string& component : path->Components()) {
    std::vector<DriveFolder::Entry> next;
    for (const DriveFolder::Entry& folder : found) {
      // A file cannot hold the next component, so a path leading through one finds nothing there.
      if (!folder.isFolder) continue;
      for (DriveFolder::Entry& entry : drive.List(folder, component))
        if (SameName(entry.name, component)) next.push_back(std::move(entry));
    }
    found = std::move(next);
  }
  std::vector<std::string> paths;
  // Cuts by length, the extra one being the slash: with root "/t/drive_c", "/t/drive_c/windows/x"
  // becomes "windows/x".
  for (const DriveFolder::Entry& entry : found) paths.push_back(entry.path.substr(root.size() + 1));
  return paths;
}

}  // namespace

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Shortens the path by a component until a named key matches: "HKLM\A\B" is covered by "HKLM\A",
// but "HKLM\AB" is not.
bool ReportCoverage::CoversKey(const std::u16string& path) const {
  std::u16string key = path;
  while (!keys.contains(key)) {
    size_t parent = key.rfind(u'\\');
    if (parent == std::u16string::npos) return false;
    key.resize(parent);
  }
  return true;
}

// A root named as a key is left out, since CoversKey would then cover its whole hive. An item
// noted twice, from Removing and from Item, adds nothing the second time.
void ReportedItems::NoteRegistry(const ReportItem& item) {
  if (item.kind == "key" && item.key != nullptr && item.key->Parent() != nullptr)
    named_.keys.insert(PathOf(machine_, *item.key));
  else if (item.kind == "value" && item.key != nullptr && item.value != nullptr)
    named_.values.insert({PathOf(machine_, *item.key), item.value->name});
}

void ReportedItems::Item(const ReportItem& item) {
  NoteRegistry(item);
  if (item.kind == "file" || item.kind == "folder" || item.kind == "rename") paths_.push_back(item.windowsPath);
  if (item.kind == "rename") renamedTo_.push_back(item.newWindowsPath);
}

ReportCoverage CoverageOf(const ReportedItems& items, Machine& machine, const std::filesystem::path& driveC) {
  const DriveFolder drive(driveC.string());
  // Only the length of `root` is used to cut entry paths, so it must be spelled as they are.
  const std::string root = std::filesystem::canonical(driveC).string();
  ReportCoverage coverage = items.named_;
  for (const std::string& path : items.paths_)
    for (std::string& entry : Entries(machine, drive, root, path)) coverage.entries.insert(std::move(entry));
  // The new name need not exist yet, so only its folder is looked up: "C:\a\New.TXT" gives
  // "a/new.txt", and "A/new.txt" too if the disk has both folders.
  for (const std::string& target : items.renamedTo_) {
    const size_t slash = target.rfind('\\');
    if (slash == std::string::npos) continue;
    for (const std::string& folder : Entries(machine, drive, root, target.substr(0, slash)))
      coverage.renameTargets.insert(folder + "/" + LowerCase(target.substr(slash + 1)));
  }
  return coverage;
}
