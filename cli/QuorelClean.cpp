// quorel-clean: the headless front end, for scripts, servers and tests.
//
//   quorel-clean [--real] [--prefix DIR | --drive DIR [--user NAME]] | --help | --version
//
// Writes the report to standard output in UTF-8 and each error display as one
// line on standard error. Exit status: 0 the run completed; 1 an error ended
// the run (the report so far is printed and the removals so far are saved);
// 2 nothing could be done, and nothing was changed.
#include <iostream>
#include <memory>
#include <string>

#include "frontend/CommandLine.h"
#include "frontend/MachineText.h"
#include "PlatformError.h"
#include "frontend/RunCleanup.h"
#include "text/Utf8.h"

namespace {

constexpr FrontEnd kQuorelClean = {
    "quorel-clean", "[--real] [--prefix DIR | --drive DIR [--user NAME]]",
    "Removes every trace of the Quorel application and its drivers from a Wine\n"
    "prefix or a Windows 95/98/Me drive C:. Without --real it is a test run: it\n"
    "reports what a real run would remove and changes nothing.\n",
    true};

// Writes report lines and errors as UTF-8 text, one per line.
class ConsoleOutput : public ReportSink, public ErrorDisplay {
 public:
  explicit ConsoleOutput(Installation& installation) : installation_(installation) {}
  void Clear() override {}
  // Standard output is buffered unless it is a terminal; std::cerr flushes it
  // before each error, so the two streams keep their order.
  void Append(const std::string& line) override {
    std::cout << ToUtf8(MachineText(installation_, line)) << '\n';
  }
  void ShowError(const std::string& message) override {
    std::cerr << message << '\n' << std::flush;
  }

 private:
  Installation& installation_;
};

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command = ReadCommandLine(kQuorelClean, argc, argv, std::cout, std::cerr);
  if (!command.run) return command.exitStatus;
  const RunRequest& request = *command.run;

  std::unique_ptr<Installation> installation;
  try {
    installation = OpenInstallation(request);
  } catch (const PlatformError& error) {
    std::cerr << "quorel-clean: " << error.what() << '\n';
    return kNothingDone;
  }

  ConsoleOutput console(*installation);
  try {
    RunCleanup(*installation, console, console, !request.real);
  } catch (const RunNotStarted& refusal) {
    std::cerr << "quorel-clean: " << refusal.what() << '\n';
    return kNothingDone;
  } catch (const PlatformError& error) {
    console.ShowError(error.what());
    return kEndedByError;
  }
  return kCompleted;
}
