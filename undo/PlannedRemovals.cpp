/*
 * Turns the items an engine reports into removals an undo can reverse. Item tries each one as a
 * registry key or value first and then goes by its kind. The Plan methods share seen_, whose
 * entries start with a word for the kind, and append to planned_ in the order the items arrive,
 * except that a file in the way of a rename goes before it. StoredKeyOf and StoredKeyAt convert
 * between a key and its hive and path.
 */
#include "undo/PlannedRemovals.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "text/Utf8.h"

StoredKey StoredKeyOf(Registry& registry, const RegistryKey& key) {
  StoredKey stored;
  const RegistryKey* at = &key;
  // Climbing collects the names leaf first: Software\X is gathered as X, Software, hence the
  // reverse below. A root gives an empty path.
  for (; at->Parent() != nullptr; at = at->Parent()) stored.path.push_back(at->Name());
  std::reverse(stored.path.begin(), stored.path.end());
  stored.hive = at == &registry.LocalMachine() ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  return stored;
}

RegistryKey* StoredKeyAt(Registry& registry, const std::string& hive,
                         const std::vector<std::u16string>& path) {
  // Any other hive name means the current user, matching the choice StoredKeyOf makes.
  RegistryKey* key = hive == "HKEY_LOCAL_MACHINE" ? &registry.LocalMachine() : &registry.CurrentUser();
  for (const std::u16string& name : path)
    if ((key = key->FindSubKey(name)) == nullptr) return nullptr;
  return key;
}

std::string PathInDrive(const Drive& drive, const std::string& hostPath) {
  const std::string& root = drive.HostFolder();
  // With root "/p/drive_c" (10 characters), "/p/drive_c/a/b" loses 11 and leaves "a/b". The root
  // itself is shorter than that, and min then gives "" where substr would throw. That hostPath
  // lies below the root is not checked.
  return hostPath.substr(std::min(hostPath.size(), root.size() + (root.ends_with('/') ? 0 : 1)));
}

std::string PathInMenu(const std::string& hostPath) {
  // "/home/x/" gives "home/x"; a path of slashes alone gives "".
  const size_t start = hostPath.find_first_not_of('/');
  const size_t end = hostPath.find_last_not_of('/');
  return start == std::string::npos ? std::string() : hostPath.substr(start, end + 1 - start);
}

std::optional<Removal> RegistryRemovalOf(Registry& registry, const ReportItem& item) {
  const bool isKey = item.kind == "key";
  // A hive's root has no parent and so is never a removal.
  const bool named = isKey ? item.key != nullptr && item.key->Parent() != nullptr
                           : item.kind == "value" && item.key != nullptr && item.value != nullptr;
  if (!named) return std::nullopt;
  StoredKey stored = StoredKeyOf(registry, *item.key);
  Removal removal{isKey ? Removal::Kind::kKey : Removal::Kind::kValue};
  removal.hive = stored.hive;
  removal.keyPath = std::move(stored.path);
  // Where among its siblings it stands, for a registry that keeps an order.
  if (isKey) {
    removal.key = item.key->Content();
    const RegistryKey& parent = *item.key->Parent();
    // Siblings are compared by address, so item.key must point into the live registry and not at a
    // copy.
    for (size_t i = 0; i < parent.SubKeyCount(); ++i)
      if (&parent.SubKeyAt(i) == item.key) removal.position = i;
  } else {
    removal.value = *item.value;
    for (size_t i = 0; i < item.key->ValueCount(); ++i)
      if (&item.key->ValueAt(i) == item.value) removal.position = i;
  }
  return removal;
}

void PlannedRemovals::Item(const ReportItem& item) {
  // An item that is no registry removal gives nothing here and falls through to the other kinds;
  // an unknown kind plans nothing.
  if (std::optional<Removal> removal = RegistryRemovalOf(machine_.registry, item))
    PlanRegistry(std::move(*removal));
  else if (item.kind == "file")
    PlanEntry(item.windowsPath);
  else if (item.kind == "rename")
    PlanRename(item.windowsPath, item.newWindowsPath);
  else if (item.kind == "menu entry")
    PlanMenuEntry(item.hostPath);
}

void PlannedRemovals::PlanRegistry(Removal removal) {
  std::string seen = removal.kind == Removal::Kind::kKey ? "key " : "value ";
  seen += removal.hive;
  for (const std::u16string& part : removal.keyPath) seen += "\\" + ToUtf8(part);
  // Two backslashes set off the value's name, which may hold backslashes itself: value "A\B" of S
  // and value "B" of S\A get different entries.
  if (removal.kind == Removal::Kind::kValue) seen += "\\\\" + ToUtf8(removal.value.name);
  if (!seen_.insert(seen).second) return;
  planned_.push_back({std::move(removal), {}});
}

void PlannedRemovals::PlanEntry(const std::string& windowsName) {
  const std::optional<DriveFolder::Entry> entry = machine_.drive.EntryOf(windowsName);
  if (!entry || entry->isFolder) return;
  // Keyed by the host path found, so two spellings of one Windows name plan the file once.
  if (!seen_.insert("file " + entry->path).second) return;
  Removal removal{Removal::Kind::kFile};
  removal.place = kDrivePlace;
  removal.path = PathInDrive(machine_.drive, entry->path);
  planned_.push_back({std::move(removal), entry->path});
}

void PlannedRemovals::PlanRename(const std::string& windowsPath, const std::string& newName) {
  const std::optional<DriveFolder::Entry> source = machine_.drive.EntryOf(windowsPath);
  const std::optional<WindowsPath> target =
      WindowsPath::Resolve(machine_.codePage.ToUtf16(newName), WindowsPath(u'C'));
  if (!source || !target || !seen_.insert("rename " + source->path).second) return;
  // An undo works backwards, so planning this file before the rename lets the rename be reversed
  // first, which frees the name.
  PlanEntry(newName);  // deleted first, when there
  Removal removal{Removal::Kind::kRename};
  removal.place = kDrivePlace;
  removal.path = PathInDrive(machine_.drive, source->path);
  // The folder is the source's; only the last part of the new name is used. d/x.bin with x.old
  // gives "d/x.old", and a source at the top has an empty parent and gets no slash.
  const std::string parent = PathInDrive(machine_.drive, source->path.substr(0, source->path.rfind('/')));
  removal.newPath = (parent.empty() ? "" : parent + "/") + ToUtf8(target->Name());
  planned_.push_back({std::move(removal), {}});
}

void PlannedRemovals::PlanMenuEntry(const std::string& hostPath) {
  const std::string path = PathInMenu(hostPath);
  struct stat status {};
  // lstat does not follow links, so a link whose target is gone is still planned.
  if (!hostPath.starts_with('/') || path.empty() || lstat(("/" + path).c_str(), &status) != 0) return;
  if (!seen_.insert("menu " + path).second) return;
  // Read from hostPath, because PathInMenu has already dropped the ending slash that marks a
  // folder.
  const bool folder = hostPath.ends_with('/');
  Removal removal{folder ? Removal::Kind::kFolder : Removal::Kind::kFile};
  removal.place = kMenuPlace;
  removal.path = path;
  planned_.push_back({std::move(removal), "/" + path});
}
