// quorel-clean: the headless front end, for scripts, servers and tests.
//
//   quorel-clean [--real] [--prefix DIR | --drive DIR [--user NAME]] [--json]
//   quorel-clean --list [--json] | --help | --version
//
// Writes the report to standard output in UTF-8 (with --json, once the run
// ended, the run as JSON: see JsonOutput.h) and each error display as one
// line on standard error. Exit status: 0 the run completed; 1 an error ended
// the run (the report so far is printed and the removals so far are saved);
// 2 nothing could be done, and nothing was changed. --list shows the
// installations found and what a test run of each would remove; it exits
// with 0, also when it found none.
#include <iostream>
#include <memory>
#include <string>

#include "cli/InstallationTable.h"
#include "frontend/CommandLine.h"
#include "frontend/InstallationFinder.h"
#include "frontend/JsonOutput.h"
#include "frontend/MachineText.h"
#include "PlatformError.h"
#include "frontend/ReportItems.h"
#include "frontend/RunCleanup.h"
#include "frontend/TraceCount.h"
#include "text/Utf8.h"

namespace {

constexpr FrontEnd kQuorelClean = {
    "quorel-clean",
    "[--real] [--prefix DIR | --drive DIR [--user NAME]] [--json]\n"
    "       quorel-clean --list [--json]",
    "Removes every trace of the Quorel application and its drivers from a Wine\n"
    "prefix or a Windows 95/98/Me drive C:. Without --real it is a test run: it\n"
    "reports what a real run would remove and changes nothing. --list shows the\n"
    "Wine prefixes and Windows 9x drives found, with what a test run of each\n"
    "would remove.\n",
    true, true};

// Writes report lines and errors as UTF-8 text, one per line; with --json,
// keeps the report's items and the errors for the JSON instead of printing
// the report.
class ConsoleOutput : public ReportSink, public ErrorDisplay {
 public:
  ConsoleOutput(Installation& installation, bool realRun, bool json)
      : installation_(installation), items_(installation, realRun), json_(json) {}
  void Clear() override { items_.Clear(); }
  // Standard output is buffered unless it is a terminal; std::cerr flushes it
  // before each error, so the two streams keep their order.
  void Append(const std::string& line) override {
    if (json_)
      items_.Append(line);
    else
      std::cout << ToUtf8(MachineText(installation_, line)) << '\n';
  }
  void ShowError(const std::string& message) override {
    errors_.push_back(message);
    std::cerr << message << '\n' << std::flush;
  }

  const std::vector<ReportItem>& Items() const { return items_.Items().Items(); }
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  Installation& installation_;
  ReportItemSink items_;
  bool json_;
  std::vector<std::string> errors_;
};

// The run the request asks for; returns the exit status.
int Run(const RunRequest& request, bool json) {
  // Before the run starts there is neither report nor installation.
  auto refuse = [&](const std::string& message) {
    std::cerr << "quorel-clean: " << message << '\n';
    if (json) std::cout << RunJson(request, kNothingDone, {message}, {});
    return kNothingDone;
  };
  std::unique_ptr<Installation> installation;
  try {
    installation = OpenInstallation(request);
  } catch (const PlatformError& error) {
    return refuse(error.what());
  }

  ConsoleOutput console(*installation, request.real, json);
  int status = kCompleted;
  try {
    RunCleanup(*installation, console, console, !request.real);
  } catch (const RunNotStarted& refusal) {
    return refuse(refusal.what());
  } catch (const PlatformError& error) {
    console.ShowError(error.what());
    status = kEndedByError;
  }
  if (json) std::cout << RunJson(request, status, console.Errors(), console.Items());
  return status;
}

int List(bool json) {
  std::vector<FoundInstallation> found = FindInstallations(ThisProcessInputs());
  CountTraces(found);
  if (json)
    std::cout << ListJson(found);
  else
    WriteInstallationTable(found, std::cout);
  return kCompleted;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command = ReadCommandLine(kQuorelClean, argc, argv, std::cout, std::cerr);
  if (command.list) return List(command.json);
  if (!command.run) return command.exitStatus;
  return Run(*command.run, command.json);
}
