#include "undo/PlannedRemovals.h"

#include <sys/stat.h>

#include <algorithm>

#include "text/Utf8.h"

namespace {

std::string RootName(HKEY root) {
  return root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\";
}

}  // namespace

StoredKey StoredKeyOf(Registry& registry, const RegistryKey& key) {
  StoredKey stored;
  const RegistryKey* at = &key;
  for (; at->Parent() != nullptr; at = at->Parent()) stored.path.push_back(at->Name());
  std::reverse(stored.path.begin(), stored.path.end());
  stored.hive = at == &registry.LocalMachine() ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  return stored;
}

std::string PathInDrive(const Drive& drive, const std::string& hostPath) {
  const std::string& root = drive.HostFolder();
  return hostPath.substr(std::min(hostPath.size(), root.size() + (root.ends_with('/') ? 0 : 1)));
}

std::string PathInMenu(const std::string& hostPath) {
  const size_t start = hostPath.find_first_not_of('/');
  const size_t end = hostPath.find_last_not_of('/');
  return start == std::string::npos ? std::string() : hostPath.substr(start, end + 1 - start);
}

void PlannedRemovals::Clear() {
  report_.clear();
  items_ = ReportItems(false);
}

void PlannedRemovals::Append(const std::string& line) {
  report_.push_back(line);
  const size_t known = items_.Items().size();
  items_.Read(line);
  if (items_.Items().size() == known) return;
  const ReportItem& item = items_.Items().back();
  if (item.kind == "key")
    PlanKey(item.path);
  else if (item.kind == "value")
    PlanValue(item.path);
  else if (item.kind == "file")
    PlanFile(item.path);
  else if (item.kind == "rename")
    PlanRename(item.path);
  else if (item.kind == "menu entry")
    PlanMenuEntry(item.path);
}

std::optional<std::string> PlannedRemovals::NameAfterCurrentPath(const std::string& item) const {
  const TRegistry& accessor = engine_->RegistryAccessor();
  const std::string prefix = RootName(accessor.RootKey()) + accessor.CurrentPath();
  if (!item.starts_with(prefix)) return std::nullopt;
  return item.substr(prefix.size());
}

void PlannedRemovals::PlanKey(const std::string& item) {
  const std::optional<std::string> name = NameAfterCurrentPath(item);
  if (!name || name->empty()) return;
  Registry& registry = machine_.registry;
  TRegistry& accessor = engine_->RegistryAccessor();
  RegistryKey* base = accessor.CurrentKey() != nullptr ? accessor.CurrentKey()
                                                       : registry.Root(accessor.RootKey());
  // As DeleteKey finds it: a link named last is the key removed.
  RegistryKey* key = base == nullptr ? nullptr
                                     : registry.Open(*base, machine_.codePage.ToUtf16(*name),
                                                     Registry::LastLink::kOpen);
  if (key == nullptr || key->Parent() == nullptr) return;
  StoredKey stored = StoredKeyOf(registry, *key);
  std::string seen = "key " + stored.hive;
  for (const std::u16string& part : stored.path) seen += "\\" + ToUtf8(part);
  if (!seen_.insert(seen).second) return;
  Removal removal{Removal::Kind::kKey};
  removal.hive = stored.hive;
  removal.keyPath = stored.path;
  removal.key = key->Content();
  planned_.push_back({std::move(removal), {}});
}

void PlannedRemovals::PlanValue(const std::string& item) {
  const std::optional<std::string> name = NameAfterCurrentPath(item);
  RegistryKey* key = engine_->RegistryAccessor().CurrentKey();
  if (!name || key == nullptr) return;
  const RegistryValue* value = key->FindValue(machine_.codePage.ToUtf16(*name));
  if (value == nullptr) return;
  StoredKey stored = StoredKeyOf(machine_.registry, *key);
  std::string seen = "value " + stored.hive;
  for (const std::u16string& part : stored.path) seen += "\\" + ToUtf8(part);
  if (!seen_.insert(seen + "\\\\" + ToUtf8(value->name)).second) return;
  Removal removal{Removal::Kind::kValue};
  removal.hive = stored.hive;
  removal.keyPath = stored.path;
  removal.value = *value;
  planned_.push_back({std::move(removal), {}});
}

void PlannedRemovals::PlanEntry(const std::string& windowsName) {
  const std::optional<DriveFolder::Entry> entry = machine_.drive.EntryOf(windowsName);
  if (!entry || entry->isFolder) return;
  if (!seen_.insert("file " + entry->path).second) return;
  Removal removal{Removal::Kind::kFile};
  removal.place = kDrivePlace;
  removal.path = PathInDrive(machine_.drive, entry->path);
  planned_.push_back({std::move(removal), entry->path});
}

void PlannedRemovals::PlanFile(const std::string& item) {
  const std::string folder = machine_.drive.GetCurrentDir() + "\\";
  if (item.starts_with(folder)) PlanEntry(item);
}

void PlannedRemovals::PlanRename(const std::string& item) {
  // "<dir><from> to <dir><to>", <dir> the working directory.
  const std::string folder = machine_.drive.GetCurrentDir() + "\\";
  const size_t to = item.find(" to " + folder, folder.size());
  if (!item.starts_with(folder) || to == std::string::npos) return;
  const std::string from = item.substr(0, to);
  const std::string newName = item.substr(to + 4);
  const std::optional<DriveFolder::Entry> source = machine_.drive.EntryOf(from);
  const std::optional<WindowsPath> target =
      WindowsPath::Resolve(machine_.codePage.ToUtf16(newName), WindowsPath(u'C'));
  if (!source || !target || !seen_.insert("rename " + source->path).second) return;
  PlanEntry(newName);  // deleted first, when there
  Removal removal{Removal::Kind::kRename};
  removal.place = kDrivePlace;
  removal.path = PathInDrive(machine_.drive, source->path);
  const std::string parent = PathInDrive(machine_.drive, source->path.substr(0, source->path.rfind('/')));
  removal.newPath = (parent.empty() ? "" : parent + "/") + ToUtf8(target->Name());
  planned_.push_back({std::move(removal), {}});
}

void PlannedRemovals::PlanMenuEntry(const std::string& item) {
  const std::string hostPath = ToUtf8(machine_.codePage.ToUtf16(item));
  const std::string path = PathInMenu(hostPath);
  struct stat status {};
  // A path the code page could not spell names nothing to keep.
  if (!hostPath.starts_with('/') || path.empty() || lstat(("/" + path).c_str(), &status) != 0) return;
  if (!seen_.insert("menu " + path).second) return;
  const bool folder = hostPath.ends_with('/');
  Removal removal{folder ? Removal::Kind::kFolder : Removal::Kind::kFile};
  removal.place = kMenuPlace;
  removal.path = path;
  planned_.push_back({std::move(removal), "/" + path});
}
