// HostMachine is a loaded machine as an undo finds it on the host: where the
// paths of a record's places lead, and its registry. Drive C:'s names are
// compared as Windows compares them, and a link in it counts wherever it
// leads; the desktop menu's files are put back only into folders (no links)
// where the machine's desktop menu keeps its files. Every look at the disk
// but drive C:'s lookups goes through `files`.
#ifndef QUOREL_UNDO_HOST_MACHINE_H_
#define QUOREL_UNDO_HOST_MACHINE_H_

#include <optional>
#include <string>
#include <vector>

#include "Machine.h"
#include "drive/DriveFolder.h"
#include "file/FileSystem.h"
#include "undo/PutBackPlan.h"

class HostMachine : public MachineNow {
 public:
  // `recordFolder` holds the copies HoldsCopy compares with.
  HostMachine(Machine& machine, std::string recordFolder, FileSystem& files);

  // The host path of the folder `path` of `place` names, when it is one the
  // undo may put entries into.
  std::optional<std::string> Folder(const std::string& place, const std::string& path) const;
  // The host path of the entry of that name in its folder, if there is one.
  std::optional<std::string> Entry(const std::string& place, const std::string& path) const;
  // The key at `path` of `hive` as stored; the hive's root for "".
  RegistryKey* Key(const std::string& hive, const std::vector<std::u16string>& path) const;

  bool HasFolder(const std::string& place, const std::string& path) const override {
    return Folder(place, path).has_value();
  }
  bool HasEntry(const std::string& place, const std::string& path) const override {
    return Entry(place, path).has_value();
  }
  bool HoldsCopy(const std::string& place, const std::string& path, const EntryFacts& facts) const override;
  bool HasKey(const std::string& hive, const std::vector<std::u16string>& path) const override {
    return Key(hive, path) != nullptr;
  }
  std::optional<KeyContent> KeyAt(const std::string& hive,
                                  const std::vector<std::u16string>& path) const override;
  std::optional<RegistryValue> ValueAt(const std::string& hive, const std::vector<std::u16string>& path,
                                       const std::u16string& name) const override;

 private:
  Machine& machine_;
  DriveFolder drive_;
  std::string recordFolder_;
  FileSystem& files_;
};

#endif  // QUOREL_UNDO_HOST_MACHINE_H_
