// RunRecord is the undo record of one real run (see RecordWriter), made as
// the run goes:
// - before the run changes anything, a test run of the machine as it is now
//   (see PlannedRemovals) tells what the run is about to remove, and the
//   record holds all of it (keys with their subtrees, values, copies of the
//   files, renames), the test run's report as report.txt and removed.reg,
//   all flushed to disk; should that fail, the folder goes and the run must
//   not start;
// - during the run it is told of each change to the drive (DriveObserver)
//   and of each desktop menu file and folder removed (DesktopMenu::Observer):
//   it writes the change before it is made and its outcome after, copying
//   first a file the plan does not hold as it is now;
// - it is handed each removal the engine is about to carry out (see
//   ReportItem.h), and
//   around each save it writes the registry removals made since the run
//   began, flushed before the save, then whether the save wrote them;
// - at the end, the run's report, removed.reg of what was removed, and the
//   end with its error.
#ifndef QUOREL_UNDO_RUN_RECORD_H_
#define QUOREL_UNDO_RUN_RECORD_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "DesktopMenu.h"
#include "Installation.h"
#include "drive/DriveObserver.h"
#include "engine/ReportSink.h"
#include "file/FileSystem.h"
#include "record/RecordWriter.h"

class RunRecord : public DriveObserver, public DesktopMenu::Observer {
 public:
  // Makes the record of a real run of `installation`, begun at `time`
  // (seconds since 1970), whose machine must be the one the run works on, in
  // a new folder of `records`. Throws PlatformError; nothing is changed then.
  RunRecord(Installation& installation, const std::string& records, FileSystem& files, int64_t time);
  ~RunRecord() override;

  const std::string& Folder() const { return writer_.Folder(); }

  // A line of the run's report, and a removal about to be carried out.
  void Report(const std::string& line) { report_.push_back(line); }
  void Removing(const ReportItem& item);
  void BeforeSave();
  // `error`: why the save failed; empty when it succeeded.
  void AfterSave(const std::string& error);
  // `error`: what ended the run; empty when it completed.
  void End(const std::string& error);

  void Before(Change change, const DriveFolder::Entry& entry, const std::string& newPath) override;
  void After(Change change, const DriveFolder::Entry& entry, const std::string& newPath,
             bool done) override;
  void Before(const std::string& menuPath) override;
  void After(const std::string& menuPath, bool done) override;

 private:
  RunRecord(Installation& installation, const UndoRecord& header, const std::string& records,
            FileSystem& files);
  void Plan();
  // Keeps the file or folder `removal` names, found at `hostPath`, in the
  // record: its facts, with the 8.3 name its drive gives it.
  EntryFacts Keep(const Removal& removal, const std::string& hostPath);
  // Writes the time of the folder that holds `hostPath` (in `place`) the
  // first time the run changes it.
  void NoteFolderTime(const std::string& place, const std::string& hostPath);
  // Writes that the file or folder `removal` (its place and path set) at
  // `hostPath` is about to go, with its facts.
  void BeginRemoval(Removal removal, const std::string& hostPath);
  // The registry removals since the run began: those reported that are
  // gone (a removal that failed left its key or value), HKEY_LOCAL_MACHINE's
  // first, as the hives are saved.
  std::vector<Removal> RegistryRemovals() const;
  void WriteReport(const std::vector<std::string>& report);
  void WriteRegeditFile(const std::vector<Removal>& removals);

  Installation& installation_;
  RecordWriter writer_;
  std::vector<Removal> reported_;  // registry removals, as reported
  std::map<std::string, EntryFacts> kept_;  // planned copies by host path
  std::set<std::string> timedFolders_;
  std::vector<std::string> report_;
};

#endif  // QUOREL_UNDO_RUN_RECORD_H_
