// PlannedRemovals learns what a real run is about to remove from a test run
// of the same machine just before it, as the engine reports it: a report
// sink that reads each item line the moment it is written, while the engine's
// registry accessor and the drive's working directory are where the line's
// text was made from (ReportItems tells which lines name what), and finds the
// key, value, file or rename it names.
// The same key, value or file named again is planned once; a rename plans
// the removal of a file in the way of its new name, which the run deletes
// first. The desktop menu's files and folders the run removes with the
// shortcuts (its "Menu entries to remove:" lines) are planned in the menu
// place (see UndoRecord.h).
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
#include "engine/CleanUpObj.h"
#include "engine/ReportSink.h"
#include "engine/ReportItems.h"
#include "record/UndoRecord.h"

class PlannedRemovals : public ReportSink {
 public:
  struct Planned {
    Removal removal;
    std::string hostPath;  // of a file: where to copy it from
  };

  explicit PlannedRemovals(Machine& machine) : machine_(machine) {}

  // The engine whose report this is; set before it reports.
  void SetEngine(TRegClean& engine) { engine_ = &engine; }

  void Clear() override;
  void Append(const std::string& line) override;

  const std::vector<Planned>& Removals() const { return planned_; }
  // The test run's report.
  const std::vector<std::string>& Report() const { return report_; }

 private:
  void PlanKey(const std::string& item);
  void PlanValue(const std::string& item);
  void PlanFile(const std::string& item);
  void PlanRename(const std::string& item);
  void PlanMenuEntry(const std::string& item);
  void PlanEntry(const std::string& windowsName);
  // The name after the accessor's root and current path in `item`; nothing
  // when the item is not made from them.
  std::optional<std::string> NameAfterCurrentPath(const std::string& item) const;

  Machine& machine_;
  TRegClean* engine_ = nullptr;
  ReportItems items_{false};  // the report's lines as items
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

// The path below drive C:'s host folder of a host path in it, "/"-separated.
std::string PathInDrive(const Drive& drive, const std::string& hostPath);
// The path in the menu place of a host path of the desktop menu: the
// absolute path less its leading "/" and a folder's ending "/".
std::string PathInMenu(const std::string& hostPath);

#endif  // QUOREL_UNDO_PLANNED_REMOVALS_H_
