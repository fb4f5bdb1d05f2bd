#include "undo/PutBackPlan.h"

#include <algorithm>
#include <map>
#include <set>

#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace {

using Kind = Removal::Kind;
using State = Removal::State;

std::u16string Folded(std::u16string text) {
  for (char16_t& unit : text) unit = FoldCase(unit);
  return text;
}

// The machine as the steps planned so far will leave it.
class MachineLater {
 public:
  explicit MachineLater(const MachineNow& now) : now_(now) {}

  bool HasEntry(const std::string& place, const std::string& path) const {
    auto known = entries_.find(EntryKey(place, path));
    return known != entries_.end() ? known->second.exists : now_.HasEntry(place, path);
  }
  bool HasFolder(const std::string& place, const std::string& path) const {
    auto known = entries_.find(EntryKey(place, path));
    return known != entries_.end() ? known->second.exists && known->second.isFolder
                                   : now_.HasFolder(place, path);
  }
  void WillHave(const std::string& place, const std::string& path, bool isFolder = false) {
    entries_[EntryKey(place, path)] = {true, isFolder};
  }
  void WillLack(const std::string& place, const std::string& path) {
    entries_[EntryKey(place, path)] = {false, false};
  }

  bool HasKey(const std::string& hive, const std::vector<std::u16string>& path) const {
    return path.empty() || keys_.count(Folded(FromUtf8(KeyName(hive, path)))) > 0 || now_.HasKey(hive, path);
  }
  // The key will be there, with its subtree.
  void WillHaveKey(const std::string& hive, std::vector<std::u16string> path, const KeyContent& key) {
    keys_.insert(Folded(FromUtf8(KeyName(hive, path))));
    for (const KeyContent& subkey : key.subKeys) {
      path.push_back(subkey.name);
      WillHaveKey(hive, path, subkey);
      path.pop_back();
    }
  }

 private:
  struct Entry {
    bool exists;
    bool isFolder;
  };

  // What names the same entry: on drive C: names compared as Windows
  // compares them; the menu's host paths as they are.
  static std::string EntryKey(const std::string& place, const std::string& path) {
    return place == kMenuPlace ? place + ":" + path : place + ":" + ToUtf8(Folded(FromUtf8(path)));
  }

  const MachineNow& now_;
  std::map<std::string, Entry> entries_;
  std::set<std::u16string> keys_;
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

// A removal to judge, and whether the run may not have made it (then it is
// put back only where missing, and is no conflict).
struct Candidate {
  const Removal* removal;
  bool maybe;
};

// The removals to judge, in the order they are put back: files from the
// last change back, then the registry from the last removal back.
std::vector<Candidate> InOrder(const UndoRecord& record) {
  std::vector<Candidate> files, registry;
  std::set<std::string> journaled;
  for (auto removal = record.removals.rbegin(); removal != record.removals.rend(); ++removal) {
    if (removal->state != State::kDone && removal->state != State::kUnderWay) continue;
    const bool isRegistry = removal->kind == Kind::kKey || removal->kind == Kind::kValue;
    (isRegistry ? registry : files).push_back({&*removal, removal->state == State::kUnderWay});
    journaled.insert(removal->path);
    journaled.insert(removal->newPath);
  }
  // A run that never ended may have removed a planned file or folder whose
  // entry it had not written yet.
  if (!record.ended)
    for (const Removal& removal : record.plan)
      if ((removal.kind == Kind::kFile || removal.kind == Kind::kFolder) && journaled.count(removal.path) == 0)
        files.insert(files.begin(), {&removal, true});
  files.insert(files.end(), registry.begin(), registry.end());
  return files;
}

// Whether the run removed a file at `path` of `place` (which the undo puts
// back after renaming back what the run renamed to that name).
bool RemovedFileAt(const UndoRecord& record, const std::string& place, const std::string& path) {
  return std::any_of(record.removals.begin(), record.removals.end(), [&](const Removal& removal) {
    return removal.kind == Kind::kFile && removal.state == State::kDone && removal.place == place &&
           removal.path == path;
  });
}

}  // namespace

std::string ShownName(const std::string& place, const std::string& path) {
  if (place == kMenuPlace) return "/" + path;
  std::string name = std::string(kDrivePlace) + ":\\" + path;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::string KeyName(const std::string& hive, const std::vector<std::u16string>& path) {
  std::string name = hive;
  for (const std::u16string& part : path) name += "\\" + ToUtf8(part);
  return name;
}

std::string HoldingFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

PutBackPlan PlanPutBack(const UndoRecord& record, const MachineNow& now) {
  using Action = PutBackStep::Action;
  PutBackPlan plan;
  MachineLater later(now);
  // After an undo that did not end, what is back as recorded is put back.
  const bool resumed = record.undoBegun && !record.undoEnded;

  for (const Candidate& candidate : InOrder(record)) {
    const Removal& removal = *candidate.removal;
    auto conflict = [&](const std::string& what) {
      if (!candidate.maybe) plan.conflicts.push_back(what);
    };
    auto take = [&](Action action) { plan.steps.push_back({action, removal}); };
    const std::string& place = removal.place;
    switch (removal.kind) {
      case Kind::kFile:
      case Kind::kFolder: {
        const std::string name = ShownName(place, removal.path);
        const bool isFolder = removal.facts.type == EntryFacts::Type::kFolder;
        if (!later.HasFolder(place, HoldingFolder(removal.path))) {
          conflict(name + ": the folder that held it is gone");
        } else if (later.HasEntry(place, removal.path)) {
          const bool back =
              resumed && (isFolder ? now.HasEntry(place, removal.path) && later.HasFolder(place, removal.path)
                                   : removal.facts.type == EntryFacts::Type::kFile &&
                                         now.HoldsCopy(place, removal.path, removal.facts));
          if (back)
            take(Action::kFinish);
          else if (!(isFolder && later.HasFolder(place, removal.path)))
            conflict(name + " is there");
        } else {
          later.WillHave(place, removal.path, isFolder);
          take(Action::kPutBack);
        }
        break;
      }
      case Kind::kRename: {
        const std::string from = ShownName(place, removal.path);
        const std::string to = ShownName(place, removal.newPath);
        const bool renamed = later.HasEntry(place, removal.newPath);
        const bool back = later.HasEntry(place, removal.path);
        if (renamed && !back) {
          later.WillLack(place, removal.newPath);
          later.WillHave(place, removal.path);
          take(Action::kPutBack);
        } else if (!(resumed && back && (!renamed || RemovedFileAt(record, place, removal.newPath)))) {
          conflict(back ? from + " is back in place of " + to + ", which it was renamed to"
                        : to + ", which " + from + " was renamed to, is gone");
        }
        break;
      }
      case Kind::kKey: {
        const std::string key = KeyName(removal.hive, removal.keyPath);
        const std::vector<std::u16string> parent(removal.keyPath.begin(), removal.keyPath.end() - 1);
        if (!later.HasKey(removal.hive, parent)) {
          conflict(key + ": the key that held it is gone");
        } else if (later.HasKey(removal.hive, removal.keyPath)) {
          std::optional<KeyContent> there;
          if (!(resumed && (there = now.KeyAt(removal.hive, removal.keyPath)) && Holds(*there, removal.key)))
            conflict(key + " is there");
        } else {
          later.WillHaveKey(removal.hive, removal.keyPath, removal.key);
          take(Action::kPutBack);
        }
        break;
      }
      case Kind::kValue: {
        const std::string value =
            KeyName(removal.hive, removal.keyPath) + " value \"" + ToUtf8(removal.value.name) + "\"";
        if (!later.HasKey(removal.hive, removal.keyPath)) {
          conflict(value + ": the key that held it is gone");
        } else if (std::optional<RegistryValue> existing =
                       now.ValueAt(removal.hive, removal.keyPath, removal.value.name)) {
          if (!(resumed && *existing == removal.value)) conflict(value + " is there");
        } else {
          take(Action::kPutBack);
        }
        break;
      }
    }
  }
  return plan;
}
