// quorel-clean: the headless front end, for scripts, servers and tests.
//
//   quorel-clean [--real [--no-undo]] [--prefix DIR | --drive DIR [--user NAME]] [--json]
//   quorel-clean [--real [--no-undo]] --image FILE [--partition N] [--user NAME] [--json]
//   quorel-clean --list [--json] | --undo FOLDER | --list-undo | --help | --version
//
// Writes the report to standard output in UTF-8 (with --json, once the run
// ended, the run as JSON: see JsonOutput.h) and each error display as one
// line on standard error; a real run then says where its undo record is (on
// standard error with --json). Exit status: 0 the run (or undo) completed; 1
// an error ended it (the report so far is printed and the removals so far are
// saved); 2 nothing could be done, and nothing was changed. --list shows the
// installations found and what a test run of each would remove; it exits
// with 0, also when it found none.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include "cli/InstallationTable.h"
#include "running/CommandLine.h"
#include "finding/InstallationFinder.h"
#include "running/JsonOutput.h"
#include "engine/MachineText.h"
#include "PlatformError.h"
#include "undo/RecordsFolder.h"
#include "engine/ReportItems.h"
#include "running/RunCleanup.h"
#include "running/TraceCount.h"
#include "undo/UndoRun.h"
#include "text/Utf8.h"

namespace {

constexpr FrontEnd kQuorelClean = {
    "quorel-clean",
    "[--real [--no-undo]] [--prefix DIR | --drive DIR [--user NAME]] [--json]\n"
    "       quorel-clean [--real [--no-undo]] --image FILE [--partition N] [--user NAME]\n"
    "       quorel-clean --list [--json]\n"
    "       quorel-clean --undo FOLDER | --list-undo",
    "Removes every trace of the Quorel application and its drivers from a Wine\n"
    "prefix or a Windows 95/98/Me drive C:, in a folder or a disk image. Without\n"
    "--real it is a test run: it reports what a real run would remove and changes\n"
    "nothing. A real run first keeps an undo record, and --undo puts back what it\n"
    "removed. --list shows the Wine prefixes, Windows 9x drives and disk images\n"
    "found, with what a test run of each would remove.\n",
    true, true};

// Writes report lines and errors as UTF-8 text, one per line; with --json,
// keeps the report's items and the errors for the JSON instead of printing
// the report.
class ConsoleOutput : public ReportSink, public ErrorDisplay {
 public:
  ConsoleOutput(Installation& installation, bool json)
      : installation_(installation), items_(installation), json_(json) {}
  void Clear() override { items_.Clear(); }
  // Standard output is buffered unless it is a terminal; std::cerr flushes it
  // before each error, so the two streams keep their order.
  void Append(const std::string& line) override {
    if (!json_) std::cout << ToUtf8(MachineText(installation_, line)) << '\n';
  }
  void Item(const ReportItem& item) override { items_.Item(item); }
  void ShowError(const std::string& message) override {
    errors_.push_back(message);
    std::cerr << message << '\n' << std::flush;
  }

  const std::vector<ReportItem>& Items() const { return items_.Items(); }
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  Installation& installation_;
  ReportItemSink items_;
  bool json_;
  std::vector<std::string> errors_;
};

// A real run that changed nothing, though it ended by an error or could
// not carry out what it found, did nothing; one that changed something but
// not all it found ended by an error.
int ExitStatus(const RunRequest& request, bool endedByError, const std::vector<ReportItem>& items) {
  const bool changed = std::any_of(items.begin(), items.end(), [](const ReportItem& item) { return item.done; });
  const bool failed = std::any_of(items.begin(), items.end(),
                                  [](const ReportItem& item) { return !item.failure.empty(); });
  if (request.real && (endedByError || failed) && !changed) return kNothingDone;
  return endedByError || failed ? kEndedByError : kCompleted;
}

// The run the request asks for; returns the exit status.
int Run(RunRequest request, bool json, const Environment& environment) {
  NameDefault(request, environment);
  // Before the run starts there is neither report nor installation.
  auto refuse = [&](const std::string& message) {
    std::cerr << "quorel-clean: " << message << '\n';
    if (json) std::cout << RunJson(request, kNothingDone, {message}, {});
    return kNothingDone;
  };
  std::unique_ptr<Installation> installation;
  try {
    installation = OpenInstallation(request, environment);
  } catch (const PlatformError& error) {
    return refuse(error.what());
  }

  ConsoleOutput console(*installation, json);
  UndoRecording undo;
  if (!request.noUndo) undo.records = RecordsFolder(environment);
  undo.clock = environment.clock;
  bool endedByError = false;
  try {
    RunCleanup(*installation, console, console, request.real ? RunMode::kReal : RunMode::kTest, &undo);
  } catch (const RunNotStarted& refusal) {
    return refuse(refusal.what());
  } catch (const PlatformError& error) {
    console.ShowError(error.what());
    endedByError = true;
  }
  const std::vector<ReportItem>& items = console.Items();
  const size_t failures = std::count_if(items.begin(), items.end(),
                                        [](const ReportItem& item) { return !item.failure.empty(); });
  if (failures > 0)
    console.ShowError(std::to_string(failures) +
                      (failures == 1 ? " thing found could not be removed; the report says which and why"
                                     : " things found could not be removed; the report says which and why"));
  const int status = ExitStatus(request, endedByError, items);
  if (json) std::cout << RunJson(request, status, console.Errors(), console.Items());
  if (!undo.made.empty())
    for (const std::string& line : RecordNotice(undo.made)) (json ? std::cerr : std::cout) << line << '\n';
  return status;
}

int Refuse(const std::string& why) {
  std::cerr << "quorel-clean: " << why << '\n';
  return kNothingDone;
}

int ListUndo(const Environment& environment) {
  for (const ListedRecord& listed : ListRecords(RecordsFolder(environment))) {
    if (!listed.error.empty()) {
      std::cout << listed.folder << "\n    cannot be read: " << listed.error << '\n';
      continue;
    }
    const UndoRecord& record = listed.record;
    size_t keys = 0, values = 0, files = 0, renames = 0;
    for (const Removal& removal : record.removals) {
      if (removal.state != Removal::State::kDone && removal.state != Removal::State::kUnderWay) continue;
      keys += removal.kind == Removal::Kind::kKey;
      values += removal.kind == Removal::Kind::kValue;
      files += removal.kind == Removal::Kind::kFile;
      renames += removal.kind == Removal::Kind::kRename;
    }
    const char* how = !record.ended          ? "did not end"
                      : record.endedBy.empty() ? "completed"
                                               : "ended by an error";
    const MachineKind& kind = KindOf(AddressFor(record.kind, record.machineFolder, record.user));
    std::cout << listed.folder << "\n    " << LocalTime(record.time) << "  " << kind.label << ' '
              << record.machineFolder
              << "\n    " << keys << " keys, " << values << " values, " << files << " files, " << renames
              << " renames removed; the run " << how
              << (record.undoEnded ? "; put back" : record.undoBegun ? "; an undo did not end" : "") << '\n';
  }
  return kCompleted;
}

int Undo(const std::string& folder, const Environment& environment) {
  std::unique_ptr<UndoRun> undo;
  std::unique_ptr<Installation> installation;
  PutBackPlan plan;
  try {
    undo = std::make_unique<UndoRun>(folder, environment.clock);
    const UndoRecord& record = undo->Record();
    installation = OpenInstallation(AddressFor(record.kind, record.machineFolder, record.user), environment);
    plan = undo->Plan(*installation);
  } catch (const PlatformError& error) {
    return Refuse(error.what());
  }
  if (!plan.conflicts.empty()) {
    std::cerr << "quorel-clean: nothing was put back, because this is in the way:\n";
    for (const std::string& conflict : plan.conflicts) std::cerr << "    " << conflict << '\n';
    if (undo->Record().undoEnded) std::cerr << "(this record was put back already)\n";
    return kNothingDone;
  }
  try {
    for (const std::string& line : undo->Run(*installation, plan)) std::cout << line << '\n';
  } catch (const PlatformError& error) {
    std::cerr << "quorel-clean: " << error.what()
              << "\nPart was put back; run the same command again to put back the rest.\n";
    return kEndedByError;
  }
  std::cout << "Put back what the run of " << LocalTime(undo->Record().time) << " removed from "
            << undo->Record().machineFolder << '\n';
  return kCompleted;
}

int List(bool json, const Environment& environment) {
  std::vector<std::string> problems;
  std::vector<FoundInstallation> found = FindInstallations({environment}, &problems);
  CountTraces(found, environment);
  if (json)
    std::cout << ListJson(found, problems);
  else
    WriteInstallationTable(found, problems, std::cout);
  return kCompleted;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command = ReadCommandLine(kQuorelClean, argc, argv, std::cout, std::cerr);
  const Environment environment = ThisProcessEnvironment();
  if (command.list) return List(command.json, environment);
  if (!command.run) return command.exitStatus;
  if (command.run->listUndo) return ListUndo(environment);
  if (!command.run->undoFolder.empty()) return Undo(command.run->undoFolder, environment);
  return Run(*command.run, command.json, environment);
}
