#include "undo/UndoRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>

#include "DesktopMenu.h"
#include "PlatformError.h"
#include "drive/DriveFolder.h"
#include "file/AtomicFile.h"
#include "file/WholeFile.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"
#include "record/RecordReader.h"
#include "record/RecordText.h"
#include "record/RecordWriter.h"

namespace {

using Kind = Removal::Kind;
using State = Removal::State;

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A path of a place as users know it: a Windows path on drive C:, a host
// path in the menu's.
std::string ShownName(const std::string& place, const std::string& path) {
  if (place == kMenuPlace) return "/" + path;
  std::string name = std::string(kDrivePlace) + ":\\" + path;
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

std::string KeyName(const std::string& hive, const std::vector<std::u16string>& path) {
  std::string name = hive;
  for (const std::u16string& part : path) name += "\\" + ToUtf8(part);
  return name;
}

std::vector<std::u16string> Components(const std::string& path) {
  std::vector<std::u16string> components;
  for (size_t start = 0; start < path.size();) {
    size_t end = std::min(path.find('/', start), path.size());
    components.push_back(FromUtf8(path.substr(start, end - start)));
    start = end + 1;
  }
  return components;
}

std::u16string Folded(std::u16string text) {
  for (char16_t& unit : text) unit = FoldCase(unit);
  return text;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

timespec TimeSpec(int64_t modified) {
  return {static_cast<time_t>(modified / 1000000000), static_cast<long>(modified % 1000000000)};
}

void SetTime(const std::string& path, int64_t modified) {
  const timespec times[2] = {{0, UTIME_OMIT}, TimeSpec(modified)};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw PlatformError(path + ": " + what + ": " + std::strerror(errno));
}

// Gives the entry just put back at `path` its mode, owner and (but a
// folder, whose time is set last) time. On the entry opened, never by its
// path: run as root in a user's folder, the user could swap the path for a
// link to a file of root's in between.
void GiveBackFacts(const std::string& path, const std::string& name, const EntryFacts& facts) {
  // Run as root on a user's machine, what comes back stays the user's.
  const bool owner = geteuid() == 0;
  if (facts.type == EntryFacts::Type::kLink) {
    if (owner && lchown(path.c_str(), facts.owner, facts.group) != 0)
      Fail(name, "cannot give it back its owner");
    SetTime(path, facts.modified);
    return;
  }
  const bool isFolder = facts.type == EntryFacts::Type::kFolder;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0));
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || (!isFolder && !S_ISREG(status.st_mode))) {
    if (fd >= 0) close(fd);
    Fail(name, "cannot open what was put back");
  }
  const timespec times[2] = {{0, UTIME_OMIT}, TimeSpec(facts.modified)};
  const char* failed = owner && fchown(fd, facts.owner, facts.group) != 0 ? "cannot give it back its owner"
                       : fchmod(fd, facts.mode) != 0                      ? "cannot give it back its mode"
                       : !isFolder && futimens(fd, times) != 0            ? "cannot give it back its time"
                                                                          : nullptr;
  const int error = errno;
  close(fd);
  errno = error;
  if (failed != nullptr) Fail(name, failed);
}

// A place of files as the undo finds it: on the disk, and as the steps
// before will have left it.
class PlaceNow {
 public:
  virtual ~PlaceNow() = default;

  // The host path of the folder `path` (below the place) names, when it is
  // one the undo may put things into.
  virtual std::optional<std::string> Folder(const std::string& path) const = 0;
  // The host path of the entry of that name in its folder, if any.
  virtual std::optional<std::string> Entry(const std::string& path) const = 0;

  bool Exists(const std::string& path) const {
    auto known = later_.find(Key(path));
    if (known != later_.end()) return known->second;
    return Entry(path).has_value();
  }
  bool FolderExists(const std::string& path) const {
    auto known = later_.find(Key(path));
    if (known != later_.end()) return known->second && folders_.count(known->first) > 0;
    return Folder(path).has_value();
  }
  void Will(const std::string& path, bool exists, bool folder = false) {
    const std::string key = Key(path);
    later_[key] = exists;
    if (folder) folders_.insert(key);
  }

 protected:
  // What names the same entry in this place.
  virtual std::string Key(const std::string& path) const = 0;

 private:
  std::map<std::string, bool> later_;
  std::set<std::string> folders_;
};

// Drive C:, whose names are compared as Windows compares them; a link counts
// wherever it leads.
class DriveNow : public PlaceNow {
 public:
  explicit DriveNow(const std::string& root) : folder_(root) {}

  std::optional<std::string> Folder(const std::string& path) const override {
    std::optional<DriveFolder::Entry> entry = folder_.Find(Components(path));
    if (!entry || !entry->isFolder) return std::nullopt;
    return entry->target;
  }
  std::optional<std::string> Entry(const std::string& path) const override {
    std::optional<std::string> parent = Folder(ParentOf(path));
    if (!parent) return std::nullopt;
    const std::u16string name = FromUtf8(NameOf(path));
    DIR* dir = opendir(parent->c_str());
    if (dir == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
      const std::string_view listed = entry->d_name;
      if (listed == "." || listed == "..") continue;
      if (listed == NameOf(path) || (!found && SameName(FromUtf8(listed), name)))
        found = *parent + "/" + std::string(listed);
    }
    closedir(dir);
    return found;
  }

 protected:
  std::string Key(const std::string& path) const override { return ToUtf8(Folded(FromUtf8(path))); }

 private:
  DriveFolder folder_;
};

// The desktop menu's files, by their host paths: put back only into folders
// (no links) where the machine's desktop menu keeps its files.
class MenuNow : public PlaceNow {
 public:
  explicit MenuNow(const DesktopMenu* menu) : menu_(menu) {}

  std::optional<std::string> Folder(const std::string& path) const override {
    const std::string host = "/" + path;
    struct stat status {};
    if (menu_ == nullptr || lstat(host.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        !menu_->KeepsFilesIn(host))
      return std::nullopt;
    return host;
  }
  std::optional<std::string> Entry(const std::string& path) const override {
    struct stat status {};
    if (lstat(("/" + path).c_str(), &status) != 0) return std::nullopt;
    return "/" + path;
  }

 protected:
  std::string Key(const std::string& path) const override { return path; }

 private:
  const DesktopMenu* menu_;
};

// The places of a machine.
struct PlacesNow {
  explicit PlacesNow(Machine& machine)
      : drive(machine.drive.HostFolder()), menu(machine.desktopMenu.get()) {}
  PlaceNow& operator[](const std::string& place) {
    return place == kMenuPlace ? static_cast<PlaceNow&>(menu) : drive;
  }

  DriveNow drive;
  MenuNow menu;
};

// The registry as the undo finds it, and as the steps before will have left it.
class RegistryNow {
 public:
  explicit RegistryNow(Registry& registry) : registry_(registry) {}

  RegistryKey* Key(const std::string& hive, const std::vector<std::u16string>& path) const {
    RegistryKey* key = hive == "HKEY_LOCAL_MACHINE" ? &registry_.LocalMachine() : &registry_.CurrentUser();
    for (const std::u16string& name : path) {
      key = key->FindSubKey(name);
      if (key == nullptr) return nullptr;
    }
    return key;
  }
  bool Exists(const std::string& hive, const std::vector<std::u16string>& path) const {
    if (path.empty()) return true;
    auto known = later_.find(Folded(FromUtf8(KeyName(hive, path))));
    if (known != later_.end()) return known->second;
    return Key(hive, path) != nullptr;
  }
  // The key will be there, with its subtree.
  void Will(const std::string& hive, std::vector<std::u16string> path, const KeyContent& key) {
    later_[Folded(FromUtf8(KeyName(hive, path)))] = true;
    for (const KeyContent& subkey : key.subKeys) {
      path.push_back(subkey.name);
      Will(hive, path, subkey);
      path.pop_back();
    }
  }

 private:
  Registry& registry_;
  std::map<std::u16string, bool> later_;
};

// Whether the key `there` holds all that `recorded` held. A key the run
// emptied value by value before removing it comes back as recorded, and
// then gets those values back too.
bool Holds(const KeyContent& there, const KeyContent& recorded) {
  if (there.isLink != recorded.isLink) return false;
  for (const RegistryValue& value : recorded.values)
    if (std::find(there.values.begin(), there.values.end(), value) == there.values.end()) return false;
  for (const KeyContent& subkey : recorded.subKeys) {
    auto same = std::find_if(there.subKeys.begin(), there.subKeys.end(),
                             [&](const KeyContent& other) { return other.name == subkey.name; });
    if (same == there.subKeys.end() || !Holds(*same, subkey)) return false;
  }
  return true;
}

void PutKeyBack(RegistryKey& parent, const KeyContent& content, size_t position = kLastPosition) {
  RegistryKey& key = parent.AddSubKey(content.name, position);
  if (content.isLink) key.MarkLink();
  for (const RegistryValue& value : content.values) key.SetValue(value.name, value.type, value.data);
  for (const KeyContent& subkey : content.subKeys) PutKeyBack(key, subkey);
}

}  // namespace

UndoRun::UndoRun(std::string folder, FileSystem& files)
    : folder_(std::move(folder)), files_(files), record_(ReadRecord(folder_)) {
  for (const std::vector<Removal>* list : {&record_.plan, &record_.removals})
    for (const Removal& removal : *list) {
      if (removal.kind != Kind::kFile || removal.facts.type != EntryFacts::Type::kFile) continue;
      std::string bytes;
      try {
        bytes = ReadRecordCopy(folder_, removal.facts.copy);
      } catch (const PlatformError& unread) {
        throw PlatformError(folder_ + ": the record's copy of " + ShownName(removal.place, removal.path) +
                            " cannot be read (" + unread.what() + ")");
      }
      if (bytes.size() != removal.facts.size || ContentHash(bytes) != removal.facts.hash)
        throw PlatformError(folder_ + ": the record's copy of " + ShownName(removal.place, removal.path) +
                            " (" + removal.facts.copy + ") was changed after the run");
    }
}

std::vector<UndoRun::Step> UndoRun::Steps() const {
  std::vector<Step> files, registry;
  std::set<std::string> journaled;
  for (auto removal = record_.removals.rbegin(); removal != record_.removals.rend(); ++removal) {
    if (removal->state != State::kDone && removal->state != State::kUnderWay) continue;
    const bool isRegistry = removal->kind == Kind::kKey || removal->kind == Kind::kValue;
    (isRegistry ? registry : files).push_back({&*removal, removal->state == State::kUnderWay});
    journaled.insert(removal->path);
    journaled.insert(removal->newPath);
  }
  // A run that never ended may have removed a planned file or folder whose
  // entry it had not written yet.
  if (!record_.ended)
    for (const Removal& removal : record_.plan)
      if ((removal.kind == Kind::kFile || removal.kind == Kind::kFolder) &&
          journaled.count(removal.path) == 0)
        files.insert(files.begin(), {&removal, true});
  files.insert(files.end(), registry.begin(), registry.end());
  return files;
}

void UndoRun::Check(Installation& installation) {
  toPutBack_.clear();
  conflicts_.clear();
  Machine& machine = installation.machine();
  PlacesNow places(machine);
  RegistryNow registry(machine.registry);
  // After an undo that did not end, what is back as recorded is put back.
  const bool resumed = record_.undoBegun && !record_.undoEnded;

  for (const Step& step : Steps()) {
    const Removal& removal = *step.removal;
    auto conflict = [&](const std::string& what) {
      if (!step.maybe) conflicts_.push_back(what);
    };
    switch (removal.kind) {
      case Kind::kFile:
      case Kind::kFolder: {
        PlaceNow& place = places[removal.place];
        const std::string name = ShownName(removal.place, removal.path);
        const bool isFolder = removal.facts.type == EntryFacts::Type::kFolder;
        if (!place.FolderExists(ParentOf(removal.path))) {
          conflict(name + ": the folder that held it is gone");
          continue;
        }
        if (place.Exists(removal.path)) {
          std::optional<std::string> there = place.Entry(removal.path);
          const bool back = resumed && there &&
                            (isFolder ? place.FolderExists(removal.path)
                                      : removal.facts.type == EntryFacts::Type::kFile &&
                                            ReadWholeFile(*there) == ReadRecordCopy(folder_, removal.facts.copy));
          if (back) toPutBack_.push_back({step.removal, step.maybe, true});
          else if (!(isFolder && place.FolderExists(removal.path))) conflict(name + " is there");
          continue;
        }
        place.Will(removal.path, true, isFolder);
        toPutBack_.push_back(step);
        break;
      }
      case Kind::kRename: {
        PlaceNow& place = places[removal.place];
        const std::string from = ShownName(removal.place, removal.path);
        const std::string to = ShownName(removal.place, removal.newPath);
        const bool renamed = place.Exists(removal.newPath);
        const bool back = place.Exists(removal.path);
        if (renamed && !back) {
          place.Will(removal.newPath, false);
          place.Will(removal.path, true);
          toPutBack_.push_back(step);
        } else if (!(resumed && back && (!renamed || RemovedFileAt(removal.place, removal.newPath)))) {
          conflict(back ? from + " is back in place of " + to + ", which it was renamed to"
                        : to + ", which " + from + " was renamed to, is gone");
        }
        break;
      }
      case Kind::kKey:
      case Kind::kValue: {
        const std::string key = KeyName(removal.hive, removal.keyPath);
        if (removal.kind == Kind::kKey) {
          const std::vector<std::u16string> parent(removal.keyPath.begin(), removal.keyPath.end() - 1);
          if (!registry.Exists(removal.hive, parent)) {
            conflict(key + ": the key that held it is gone");
          } else if (registry.Exists(removal.hive, removal.keyPath)) {
            const RegistryKey* there = registry.Key(removal.hive, removal.keyPath);
            if (!(resumed && there != nullptr && Holds(there->Content(), removal.key))) conflict(key + " is there");
          } else {
            registry.Will(removal.hive, removal.keyPath, removal.key);
            toPutBack_.push_back(step);
          }
          break;
        }
        const std::string value = key + " value \"" + ToUtf8(removal.value.name) + "\"";
        const RegistryKey* there = registry.Key(removal.hive, removal.keyPath);
        const RegistryValue* existing = there != nullptr ? there->FindValue(removal.value.name) : nullptr;
        if (!registry.Exists(removal.hive, removal.keyPath)) {
          conflict(value + ": the key that held it is gone");
        } else if (existing != nullptr) {
          if (!(resumed && *existing == removal.value)) conflict(value + " is there");
        } else {
          toPutBack_.push_back(step);
        }
        break;
      }
    }
  }
}

bool UndoRun::RemovedFileAt(const std::string& place, const std::string& path) const {
  return std::any_of(record_.removals.begin(), record_.removals.end(), [&](const Removal& removal) {
    return removal.kind == Kind::kFile && removal.state == State::kDone && removal.place == place &&
           removal.path == path;
  });
}

std::vector<std::string> UndoRun::Conflicts(Installation& installation) {
  installation.ClaimForRealRun();
  installation.Refresh();
  Check(installation);
  return conflicts_;
}

std::vector<std::string> UndoRun::Run(Installation& installation) {
  Machine& machine = installation.machine();
  PlacesNow places(machine);
  RegistryNow registry(machine.registry);
  RecordWriter record(folder_, record_, files_, RecordWriter::Append{});
  record.UndoBegun(Now());
  record.Flush();

  std::vector<std::string> done;
  std::vector<const Removal*> restoredFolders;
  for (const Step& step : toPutBack_) {
    const Removal& removal = *step.removal;
    if (removal.kind == Kind::kKey || removal.kind == Kind::kValue) {
      const std::string key = KeyName(removal.hive, removal.keyPath);
      if (removal.kind == Kind::kKey) {
        const std::vector<std::u16string> parent(removal.keyPath.begin(), removal.keyPath.end() - 1);
        RegistryKey* holder = registry.Key(removal.hive, parent);
        if (holder == nullptr) throw PlatformError(key + ": the key that held it is gone");
        PutKeyBack(*holder, removal.key, removal.position);
        done.push_back("Put back key: " + key);
      } else {
        RegistryKey* holder = registry.Key(removal.hive, removal.keyPath);
        if (holder == nullptr) throw PlatformError(key + ": the key that held the value is gone");
        holder->SetValue(removal.value.name, removal.value.type, removal.value.data, removal.position);
        done.push_back("Put back value: " + key + " value \"" + ToUtf8(removal.value.name) + "\"");
      }
      continue;
    }

    PlaceNow& place = places[removal.place];
    const std::string name = ShownName(removal.place, removal.path);
    const std::optional<std::string> folder = place.Folder(ParentOf(removal.path));
    if (!folder) throw PlatformError(name + ": the folder that held it is gone");
    const std::string path = *folder + "/" + NameOf(removal.path);
    if (removal.kind == Kind::kRename) {
      const std::optional<std::string> renamed = place.Entry(removal.newPath);
      if (!renamed || renameat2(AT_FDCWD, renamed->c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0)
        Fail(ShownName(removal.place, removal.newPath), "cannot rename it back to " + name);
      done.push_back("Renamed back: " + ShownName(removal.place, removal.newPath) + " to " + name);
      continue;
    }
    const EntryFacts& facts = removal.facts;
    // What a write of an undo that was cut short left beside the file.
    if (facts.type == EntryFacts::Type::kFile) AtomicFile::RemoveLeftovers(path);
    if (step.alreadyBack) {
      GiveBackFacts(path, name, facts);
      if (facts.type == EntryFacts::Type::kFolder) restoredFolders.push_back(&removal);
      continue;
    }
    if (facts.type == EntryFacts::Type::kLink) {
      if (symlink(facts.target.c_str(), path.c_str()) != 0) Fail(name, "cannot put the link back");
    } else if (facts.type == EntryFacts::Type::kFolder) {
      if (files_.MakeFolder(path, facts.mode) != 0) Fail(name, "cannot put the folder back");
      restoredFolders.push_back(&removal);
    } else {
      AtomicFile file(path, files_);
      file.Write(ReadRecordCopy(folder_, facts.copy));
      file.Commit();
    }
    GiveBackFacts(path, name, facts);
    done.push_back(std::string(facts.type == EntryFacts::Type::kFolder ? "Put back folder: " : "Put back file: ") +
                   name);
  }
  // Saves what changed: the registry files, and for a disk image all that
  // was put back in its drive.
  installation.SaveChanges();

  // Last, as every change inside a folder moves its time.
  for (const Removal* removed : restoredFolders)
    if (std::optional<std::string> folder = places[removed->place].Folder(removed->path)) SetTime(*folder, removed->facts.modified);
  for (const FolderTime& time : record_.folderTimes)
    if (std::optional<std::string> folder = places[time.place].Folder(time.path)) SetTime(*folder, time.modified);

  record.UndoEnded(Now());
  record.Flush();
  return done;
}
