/*
 * Writes down what a run is about to do before it does it, so that the record on disk is not
 * behind the machine. The constructor plans with a test run and only then registers as observer of
 * the drive and the desktop menu. From there each file change arrives as a Before and After pair,
 * while registry removals are gathered through Removing and written around each save. kept_ links
 * the two phases: a file copied while planning is not copied again if it has not changed. End
 * closes the record with the run's own report.
 */
#include "undo/RunRecord.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "MachineKind.h"
#include "PlatformError.h"
#include "engine/CleanUpObj.h"
#include "undo/PlannedRemovals.h"
#include "undo/RecordsFolder.h"
#include "text/Utf8.h"
#include "record/RegeditFile.h"

namespace {

UndoRecord Header(Installation& installation, int64_t time) {
  UndoRecord header;
  header.kind = RecordKind(installation);
  // Made absolute so that the record does not depend on the folder the run was started from.
  header.machineFolder = std::filesystem::absolute(installation.Folder()).lexically_normal().string();
  header.user = installation.User();
  header.time = time;
  header.codePage = installation.machine().codePage.Number();
  return header;
}

// The test run's errors were or will be shown by the real run.
class NoDisplay : public ErrorDisplay {
 public:
  void ShowError(const std::string&) override {}
};

std::string Parent(const std::string& hostPath) { return hostPath.substr(0, hostPath.rfind('/')); }

// Compares size and modification time, not bytes. The time is in nanoseconds, so 5 s and 7 ns is
// 5000000007. As lstat does not follow links, a symbolic link does not match and is kept anew.
bool SameVersion(const EntryFacts& kept, const std::string& hostPath) {
  struct stat now {};
  return lstat(hostPath.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
         static_cast<uint64_t>(now.st_size) == kept.size &&
         static_cast<int64_t>(now.st_mtim.tv_sec) * 1000000000 + now.st_mtim.tv_nsec == kept.modified;
}

// Whether the key or value `removal` names is no longer where it is stored.
bool IsGone(Registry& registry, const Removal& removal) {
  const RegistryKey* key = StoredKeyAt(registry, removal.hive, removal.keyPath);
  // A value counts as gone with its key, so the key is tested first; FindValue needs one.
  return key == nullptr ||
         (removal.kind == Removal::Kind::kValue && key->FindValue(removal.value.name) == nullptr);
}

}  // namespace

RunRecord::RunRecord(Installation& installation, const std::string& records, FileSystem& files,
                     int64_t time)
    : RunRecord(installation, Header(installation, time), records, files) {}

RunRecord::RunRecord(Installation& installation, const UndoRecord& header,
                     const std::string& records, FileSystem& files)
    : installation_(installation),
      writer_(NewRecordFolder(records, header.time, header.kind, header.machineFolder, files),
              header, files) {
  // The destructor does not run when this constructor throws, so the half-made folder is removed
  // here. The members still exist in the handler, which is why writer_ can name it.
  try {
    Plan();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(writer_.Folder(), ignored);
    throw;
  }
  // Set only after Plan has succeeded: a throw before this leaves no pointer to a dead object in
  // the drive or menu, and the test run is not recorded as changes.
  installation_.machine().drive.SetObserver(this);
  if (DesktopMenu* menu = installation_.machine().desktopMenu.get()) menu->SetObserver(this);
}

RunRecord::~RunRecord() {
  installation_.machine().drive.SetObserver(nullptr);
  if (DesktopMenu* menu = installation_.machine().desktopMenu.get()) menu->SetObserver(nullptr);
}

void RunRecord::Plan() {
  Machine& machine = installation_.machine();
  PlannedRemovals planned(machine);
  NoDisplay noDisplay;
  TRegClean engine(machine, noDisplay);
  // The test run reports to `planned`, which collects the removals that the loop below writes out.
  engine.Prepare(&planned, RunMode::kTest, DataFiles::kRemove);
  try {
    RememberedLookups lookups(machine.drive);
    engine.CleanUp();
  } catch (const std::exception&) {
    // The real run ends at the same error, having removed what was planned.
  }

  std::vector<Removal> removals;
  writer_.BeginPlan();
  for (const PlannedRemovals::Planned& each : planned.Removals()) {
    Removal removal = each.removal;
    if (removal.kind == Removal::Kind::kFile || removal.kind == Removal::Kind::kFolder) {
      removal.facts = Keep(removal, each.hostPath);
      // Only files are remembered for reuse; a folder's facts are taken again when its removal
      // begins.
      if (removal.kind == Removal::Kind::kFile) kept_[each.hostPath] = removal.facts;
    }
    writer_.Planned(removal);
    removals.push_back(std::move(removal));
  }
  writer_.EndPlan();
  WriteReport(planned.Report());
  WriteRegeditFile(removals);
  // Comes last so that the plan, its report and removed.reg are all flushed before the constructor
  // returns and the run can start.
  writer_.Flush();
}

EntryFacts RunRecord::Keep(const Removal& removal, const std::string& hostPath) {
  EntryFacts facts = writer_.Keep(removal.place, removal.path, hostPath);
  if (removal.place == kDrivePlace) facts.shortName = installation_.machine().drive.ShortName(removal.path);
  return facts;
}

void RunRecord::NoteFolderTime(const std::string& place, const std::string& hostPath) {
  const std::string folder = Parent(hostPath);
  struct stat status {};
  // Each folder is tried once, even if lstat fails. This must happen before the change: removing
  // an entry alters the folder's time, so a second look would record the time the run itself
  // caused.
  if (!timedFolders_.insert(folder).second || lstat(folder.c_str(), &status) != 0) return;
  writer_.FolderTime({place,
                      place == kMenuPlace ? PathInMenu(folder)
                                          : PathInDrive(installation_.machine().drive, folder),
                      static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec});
}

void RunRecord::BeginRemoval(Removal removal, const std::string& hostPath) {
  if (removal.kind == Removal::Kind::kFolder) {
    removal.facts = Keep(removal, hostPath);
    writer_.Begun(removal);
    return;
  }
  auto kept = kept_.find(hostPath);
  // No flush is needed here, as each copy in kept_ was flushed when it was added, by Plan or by
  // the end of this method.
  if (kept != kept_.end() && SameVersion(kept->second, hostPath)) {
    removal.facts = kept->second;
    writer_.Begun(removal);
    return;
  }
  // Not planned, or changed since: its copy must be on the disk first.
  removal.facts = Keep(removal, hostPath);
  // Replaces an outdated copy, so that a later removal at the same path is compared with this one.
  kept_[hostPath] = removal.facts;
  writer_.Begun(removal);
  writer_.Flush();
}

void RunRecord::Before(Change change, const DriveFolder::Entry& entry, const std::string& newPath) {
  const Drive& drive = installation_.machine().drive;
  NoteFolderTime(kDrivePlace, entry.path);
  Removal removal{change == Change::kRemoveFolder ? Removal::Kind::kFolder : Removal::Kind::kFile};
  removal.place = kDrivePlace;
  removal.path = PathInDrive(drive, entry.path);
  if (change != Change::kRename) return BeginRemoval(std::move(removal), entry.path);
  // A rename changes two folders, so the times of both are noted first. No copy is kept, as the
  // file lives on under its new name.
  NoteFolderTime(kDrivePlace, newPath);
  removal.kind = Removal::Kind::kRename;
  removal.newPath = PathInDrive(drive, newPath);
  writer_.Begun(removal);
}

void RunRecord::Before(const std::string& menuPath) {
  Removal removal{menuPath.ends_with('/') ? Removal::Kind::kFolder : Removal::Kind::kFile};
  removal.place = kMenuPlace;
  removal.path = PathInMenu(menuPath);
  const std::string hostPath = "/" + removal.path;
  NoteFolderTime(kMenuPlace, hostPath);
  BeginRemoval(std::move(removal), hostPath);
}

// Done is given no path, so each After must follow its own Before, with no other change begun
// between them.
void RunRecord::After(const std::string&, bool done) { writer_.Done(done); }

void RunRecord::After(Change, const DriveFolder::Entry&, const std::string&, bool done) {
  writer_.Done(done);
}

void RunRecord::Removing(const ReportItem& item) {
  // Items that yield no registry removal are dropped here; files and folders come in through
  // Before.
  if (std::optional<Removal> removal = RegistryRemovalOf(installation_.machine().registry, item))
    reported_.push_back(std::move(*removal));
}

std::vector<Removal> RunRecord::RegistryRemovals() const {
  Registry& registry = installation_.machine().registry;
  std::vector<Removal> removals;
  // Going through the list once per hive groups the removals by hive and keeps the reported order
  // within each. The whole list is worked out anew at each call, so a second save hands over the
  // first one's removals too.
  for (const char* hive : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"})
    for (const Removal& removal : reported_)
      if (removal.hive == hive && IsGone(registry, removal)) removals.push_back(removal);
  return removals;
}

void RunRecord::BeforeSave() {
  writer_.Saving(RegistryRemovals());
  writer_.Flush();
}

void RunRecord::AfterSave(const std::string& error) { writer_.Saved(error.empty(), error); }

void RunRecord::End(const std::string& error) {
  // Uses the same two file names as Plan, now with what the run really reported and removed. The
  // end is written after them and one flush covers all three.
  WriteReport(report_);
  WriteRegeditFile(RegistryRemovals());
  writer_.Ended(error);
  writer_.Flush();
}

void RunRecord::WriteReport(const std::vector<std::string>& report) {
  const CodePage& codePage = installation_.machine().codePage;
  std::string text;
  // Report lines are in the machine's code page, so they go through UTF-16 to reach the file as
  // UTF-8.
  for (const std::string& line : report) text += ToUtf8(codePage.ToUtf16(line)) + "\n";
  writer_.WriteFile("report.txt", text);
}

void RunRecord::WriteRegeditFile(const std::vector<Removal>& removals) {
  writer_.WriteFile("removed.reg", RegeditFile(removals, installation_.machine().codePage,
                                               KindOf(installation_).ansiRegistry));
}
