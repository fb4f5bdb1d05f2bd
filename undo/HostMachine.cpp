/*
 * Resolves the places and hives of a record to what is on the host now. For drive C:, Entry first
 * has Folder find the holding folder and then searches its listing; HoldsCopy builds on Entry.
 * Registry questions go through Key, and KeyAt and ValueAt hand out copies of what it finds.
 * Something missing gives an empty result, not an error.
 */
#include "undo/HostMachine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "DesktopMenu.h"
#include "file/WholeFile.h"
#include "record/RecordReader.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"
#include "undo/PlannedRemovals.h"

namespace {

// "d/a.txt" gives d and a.txt; an empty path gives no components.
std::vector<std::u16string> Components(const std::string& path) {
  std::vector<std::u16string> components;
  for (size_t start = 0; start < path.size();) {
    size_t end = std::min(path.find('/', start), path.size());
    components.push_back(FromUtf8(path.substr(start, end - start)));
    start = end + 1;
  }
  return components;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back whole.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

HostMachine::HostMachine(Machine& machine, std::string recordFolder, FileSystem& files)
    : machine_(machine),
      drive_(machine.drive.HostFolder()),
      recordFolder_(std::move(recordFolder)),
      files_(files) {}

std::optional<std::string> HostMachine::Folder(const std::string& place, const std::string& path) const {
  if (place == kMenuPlace) {
    // Menu paths are kept without their leading slash, so it is put back here.
    const std::string host = "/" + path;
    struct stat status {};
    const DesktopMenu* menu = machine_.desktopMenu.get();
    if (menu == nullptr || files_.LinkStatus(host, status) != 0 || !S_ISDIR(status.st_mode) ||
        !menu->KeepsFilesIn(host))
      return std::nullopt;
    return host;
  }
  std::optional<DriveFolder::Entry> entry = drive_.Find(Components(path));
  if (!entry || !entry->isFolder) return std::nullopt;
  return entry->target;
}

std::optional<std::string> HostMachine::Entry(const std::string& place, const std::string& path) const {
  if (place == kMenuPlace) {
    struct stat status {};
    if (files_.LinkStatus("/" + path, status) != 0) return std::nullopt;
    return "/" + path;
  }
  std::optional<std::string> parent = Folder(place, HoldingFolder(path));
  if (!parent) return std::nullopt;
  const std::u16string name = FromUtf8(NameOf(path));
  DIR* dir = opendir(parent->c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view listed = entry->d_name;
    if (listed == "." || listed == "..") continue;
    // An exact match wins over one that differs in letter case. With A.TXT and a.txt both listed,
    // a search for a.txt ends with a.txt in either order, which is why the loop does not stop at
    // its first match.
    if (listed == NameOf(path) || (!found && SameName(FromUtf8(listed), name)))
      found = *parent + "/" + std::string(listed);
  }
  closedir(dir);
  return found;
}

bool HostMachine::HoldsCopy(const std::string& place, const std::string& path, const EntryFacts& facts) const {
  const std::optional<std::string> there = Entry(place, path);
  struct stat status {};
  // The type is checked before the read, so an entry seen as a link, folder or pipe is not opened.
  return there && files_.LinkStatus(*there, status) == 0 && S_ISREG(status.st_mode) &&
         ReadWholeFile(*there, O_NOFOLLOW) == ReadRecordCopy(recordFolder_, facts.copy);
}

RegistryKey* HostMachine::Key(const std::string& hive, const std::vector<std::u16string>& path) const {
  return StoredKeyAt(machine_.registry, hive, path);
}

std::optional<KeyContent> HostMachine::KeyAt(const std::string& hive,
                                             const std::vector<std::u16string>& path) const {
  const RegistryKey* key = Key(hive, path);
  if (key == nullptr) return std::nullopt;
  return key->Content();
}

std::optional<RegistryValue> HostMachine::ValueAt(const std::string& hive,
                                                  const std::vector<std::u16string>& path,
                                                  const std::u16string& name) const {
  const RegistryKey* key = Key(hive, path);
  const RegistryValue* value = key != nullptr ? key->FindValue(name) : nullptr;
  // A missing key and a missing value give the same empty answer.
  if (value == nullptr) return std::nullopt;
  return *value;
}
