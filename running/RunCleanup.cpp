#include "running/RunCleanup.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "engine/CleanUpObj.h"
#include "undo/RunRecord.h"

namespace {

// Passes the report on, and gives each line and removal to the record. A real run's
// items are held until the run saved what it removed, which decides whether
// its registry removals were done.
class RecordedReport : public ReportSink {
 public:
  RecordedReport(ReportSink& shown, RunRecord* record, RunMode mode)
      : shown_(shown), record_(record), mode_(mode) {}
  void Clear() override { shown_.Clear(); }
  void Append(const std::string& line) override {
    if (record_ != nullptr) record_->Report(line);
    shown_.Append(line);
  }
  void Removing(const ReportItem& item) override {
    if (record_ != nullptr) record_->Removing(item);
  }
  void Item(const ReportItem& item) override {
    if (mode_ == RunMode::kTest)
      shown_.Item(item);
    else
      held_.push_back(item);
  }

  // Hands on the held items; when the save failed with `error`, what it
  // did not carry to the disk is not done.
  void HandOn(Installation& installation, const std::string& error) {
    Registry& registry = installation.machine().registry;
    const bool localMachineSaved = !registry.LocalMachineHive().Root().HasUnsavedChanges();
    const bool currentUserSaved = !registry.CurrentUserHive().Root().HasUnsavedChanges();
    auto saved = [&](const ReportItem& item) {
      if (error.empty()) return true;
      if (installation.ChangesOnlyOnSave()) return false;
      if (item.kind != "key" && item.kind != "value") return true;
      return item.path.starts_with("HKEY_LOCAL_MACHINE\\") ? localMachineSaved : currentUserSaved;
    };
    for (ReportItem& item : held_) {
      if (item.done && !saved(item)) {
        item.done = false;
        item.failure = error;
      }
      shown_.Item(item);
    }
    held_.clear();
  }

 private:
  ReportSink& shown_;
  RunRecord* record_;
  RunMode mode_;
  std::vector<ReportItem> held_;
};

void Save(Installation& installation, RunRecord* record, RecordedReport& report) {
  if (record != nullptr) record->BeforeSave();
  try {
    installation.SaveChanges();
  } catch (const PlatformError& failed) {
    if (record != nullptr) record->AfterSave(failed.what());
    report.HandOn(installation, failed.what());
    throw;
  }
  if (record != nullptr) record->AfterSave("");
  report.HandOn(installation, "");
}

// Saves what a run that `ended` with an error removed. Should the save fail
// too, the user must learn of both.
void SaveAfterError(Installation& installation, RunRecord* record, RecordedReport& report,
                    const std::exception& ended) {
  try {
    Save(installation, record, report);
  } catch (const PlatformError& failed) {
    throw PlatformError(std::string(ended.what()) +
                        "\nWhat the run removed from the registry could not all be saved; "
                        "a registry file that could not be written holds what it held "
                        "before the run: " +
                        failed.what());
  }
}

// The end goes in the record; a record that cannot say so is still a
// record of what was removed (see RecordReader.h), so the run's outcome stands.
void EndRecord(RunRecord* record, const std::string& error, ErrorDisplay& errors) {
  if (record == nullptr) return;
  try {
    record->End(error);
  } catch (const PlatformError& failed) {
    errors.ShowError(std::string("The undo record could not be finished: ") + failed.what());
  }
}

}  // namespace

void RunCleanup(Installation& installation, ReportSink& report, ErrorDisplay& errors,
                RunMode mode, UndoRecording* undo) {
  const bool testOnly = mode == RunMode::kTest;
  std::unique_ptr<RunRecord> record;
  try {
    if (!testOnly) installation.ClaimForRealRun();
    installation.Refresh();
    if (!testOnly && undo != nullptr && !undo->records.empty()) {
      try {
        record = std::make_unique<RunRecord>(installation, undo->records, *undo->files,
                                             Environment::SecondsSince1970(undo->clock()));
      } catch (const PlatformError& failed) {
        throw PlatformError(std::string("The undo record of the run could not be written, so "
                                        "nothing was removed: ") +
                            failed.what());
      }
      undo->made = record->Folder();
    }
  } catch (const PlatformError& refusal) {
    throw RunNotStarted(refusal.what());
  }
  RecordedReport recorded(report, record.get(), mode);
  TRegClean engine(installation.machine(), errors);
  engine.Prepare(&recorded, mode, DataFiles::kRemove);
  std::optional<RememberedLookups> lookups;
  if (testOnly) lookups.emplace(installation.machine().drive);
  try {
    engine.CleanUp();
  } catch (const std::exception& ended) {
    if (!testOnly) {
      try {
        SaveAfterError(installation, record.get(), recorded, ended);
      } catch (const PlatformError& both) {
        EndRecord(record.get(), both.what(), errors);
        throw;
      }
    }
    EndRecord(record.get(), ended.what(), errors);
    throw;
  }
  if (!testOnly) {
    try {
      Save(installation, record.get(), recorded);
    } catch (const PlatformError& failed) {
      EndRecord(record.get(), failed.what(), errors);
      throw;
    }
  }
  EndRecord(record.get(), "", errors);
}
