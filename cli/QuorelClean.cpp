// quorel-clean: the headless front end, for scripts, servers and tests.
//
//   quorel-clean [--real] [--prefix DIR]
//
// Writes the report to standard output in UTF-8 and each error display as one
// line on standard error. Exit status: 0 the run completed; 1 an error ended
// the run (the report so far is printed and the removals so far are saved);
// 2 nothing could be done, and nothing was changed.
#include <cstring>
#include <iostream>
#include <string>

#include "MachineText.h"
#include "PlatformError.h"
#include "RunCleanup.h"
#include "text/Utf8.h"
#include "wine/WinePrefix.h"

namespace {

constexpr int kCompleted = 0;
constexpr int kEndedByError = 1;
constexpr int kNothingDone = 2;

const char kUsage[] =
    "Usage: quorel-clean [--real] [--prefix DIR]\n"
    "Removes every trace of the Quorel application and its drivers from a Wine prefix.\n"
    "Without --real it is a test run: it reports what a real run would remove and\n"
    "changes nothing.\n"
    "  --real        remove what the report names\n"
    "  --prefix DIR  the prefix to clean (default: $WINEPREFIX, else $HOME/.wine)\n"
    "  --help        show this text\n";

// Writes report lines and errors as UTF-8 text, one per line.
class ConsoleOutput : public ReportSink, public ErrorDisplay {
 public:
  explicit ConsoleOutput(Installation& prefix) : prefix_(prefix) {}
  void Clear() override {}
  // Standard output is buffered unless it is a terminal; std::cerr flushes it
  // before each error, so the two streams keep their order.
  void Append(const std::string& line) override {
    std::cout << ToUtf8(MachineText(prefix_, line)) << '\n';
  }
  void ShowError(const std::string& message) override {
    std::cerr << message << '\n' << std::flush;
  }

 private:
  Installation& prefix_;
};

}  // namespace

int main(int argc, char** argv) {
  bool real = false;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--real") == 0) {
      real = true;
    } else if (std::strcmp(argv[i], "--prefix") == 0 && i + 1 < argc) {
      folder = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << kUsage;
      return kCompleted;
    } else {
      std::cerr << "quorel-clean: unknown argument '" << argv[i] << "'\n" << kUsage;
      return kNothingDone;
    }
  }
  if (folder.empty()) folder = WinePrefix::DefaultFolder();

  std::unique_ptr<WinePrefix> prefix;
  try {
    prefix = std::make_unique<WinePrefix>(folder);
    if (real) prefix->ClaimForRealRun();
  } catch (const PlatformError& error) {
    std::cerr << "quorel-clean: " << error.what() << '\n';
    return kNothingDone;
  }

  ConsoleOutput console(*prefix);
  try {
    RunCleanup(*prefix, console, console, !real);
  } catch (const PlatformError& error) {
    console.ShowError(error.what());
    return kEndedByError;
  }
  return kCompleted;
}
