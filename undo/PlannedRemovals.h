// PlannedRemovals learns what a real run is about to remove from a test run
// of the same machine just before it: a report sink that takes each item the
// engine hands on (see ReportItem.h) the moment it is found, and finds the
// key, value, file or rename it is.
// The same key, value or file named again is planned once; a rename plans
// the removal of a file in the way of its new name, which the run deletes
// first. The desktop menu's files and folders the run removes with the
// shortcuts are planned in the menu place (see UndoRecord.h), by their host
// paths.
//
// Removals are planned with their content from the model (a key's whole
// subtree, a value) and, for files, the host path to copy them from.
#ifndef QUOREL_UNDO_PLANNED_REMOVALS_H_
#define QUOREL_UNDO_PLANNED_REMOVALS_H_

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Machine.h"
#include "engine/ReportSink.h"
#include "record/UndoRecord.h"

class PlannedRemovals : public ReportSink {
 public:
  struct Planned {
    Removal removal;
    std::string hostPath;  // of a file: where to copy it from
  };

  explicit PlannedRemovals(Machine& machine) : machine_(machine) {}

  void Clear() override { report_.clear(); }
  void Append(const std::string& line) override { report_.push_back(line); }
  void Item(const ReportItem& item) override;

  const std::vector<Planned>& Removals() const { return planned_; }
  // The test run's report.
  const std::vector<std::string>& Report() const { return report_; }

 private:
  void PlanRegistry(Removal removal);
  void PlanRename(const std::string& windowsPath, const std::string& newWindowsPath);
  void PlanMenuEntry(const std::string& hostPath);
  void PlanEntry(const std::string& windowsName);

  Machine& machine_;
  std::vector<Planned> planned_;
  std::set<std::string> seen_;
  std::vector<std::string> report_;
};

// The hive (its report name without the "\") and the path of a key as stored.
struct StoredKey {
  std::string hive;
  std::vector<std::u16string> path;
};
StoredKey StoredKeyOf(Registry& registry, const RegistryKey& key);
// The key stored at `path` of `hive` (the hive's root for none), no link
// followed; null when there is none.
RegistryKey* StoredKeyAt(Registry& registry, const std::string& hive,
                         const std::vector<std::u16string>& path);

// The registry removal an item of the engine names (a key but a hive's root,
// with its subtree, or a value), with all it holds as the engine found it;
// nothing for another item.
std::optional<Removal> RegistryRemovalOf(Registry& registry, const ReportItem& item);

// The path below drive C:'s host folder of a host path in it, "/"-separated.
std::string PathInDrive(const Drive& drive, const std::string& hostPath);
// The path in the menu place of a host path of the desktop menu: the
// absolute path less its leading "/" and a folder's ending "/".
std::string PathInMenu(const std::string& hostPath);

#endif  // QUOREL_UNDO_PLANNED_REMOVALS_H_
