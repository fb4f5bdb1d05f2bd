/*
 * Starts the built quorel-clean and the scripts that make demo prefixes and drives as child
 * processes, and fits stored reports to the home folder a test uses. DemoHome alone works out that
 * home: MakeDemoPrefix puts it in this process's HOME, and DemoEnvironment hands it to code that a
 * test runs in its own process.
 */
#include "support/DemoMachines.h"

#include <stdlib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

CommandResult RunQuorelClean(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {QUOREL_CLEAN_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv);
}

std::string RecordNamedBy(const CommandResult& run) {
  constexpr std::string_view kUndo = "To put back what this run removed: quorel-clean --undo ";
  if (run.out.empty() || !run.out.back().starts_with(kUndo)) return "";
  return run.out.back().substr(kUndo.size());
}

namespace {

void RunScript(const std::string& script, const fs::path& folder) {
  CommandResult made = RunProgram({std::string(SOURCE_DIR) + "/scripts/" + script, folder});
  if (made.status != 0) throw std::runtime_error(script + " failed");
}

}  // namespace

// Appended as text, not joined as a path, so the home is a sibling: /tmp/a gives /tmp/a-home. A
// trailing slash in `folder` would put it inside instead.
fs::path DemoHome(const fs::path& folder) { return folder.string() + "-home"; }

Environment DemoEnvironment(const fs::path& folder) {
  Environment environment;
  environment.home = DemoHome(folder).string();
  return environment;
}

void MakeDemoPrefix(const fs::path& folder) {
  setenv("HOME", DemoHome(folder).c_str(), 1);
  // Where these are set they win over HOME, and menu entries would go outside the demo home.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  RunScript("make-demo-prefix", folder);
}

std::vector<std::string> GoldenReport(const std::string& golden, const fs::path& home) {
  std::vector<std::string> lines = ReadLines(fs::path(SOURCE_DIR) / "tests/data" / golden);
  if (home.empty()) return lines;
  std::string windowsHome = home.string();
  std::replace(windowsHome.begin(), windowsHome.end(), '/', '\\');
  for (std::string& line : lines) {
    for (auto [demo, real] : {std::pair<std::string, std::string>{"/home/demo", home.string()},
                              std::pair<std::string, std::string>{"\\home\\demo", windowsHome}}) {
      // The search resumes behind the inserted text, as `real` may itself hold `demo`: with
      // /home/demo/t put for /home/demo, searching from `at` again would find the same spot
      // without end.
      for (size_t at = line.find(demo); at != std::string::npos; at = line.find(demo, at + real.size()))
        line.replace(at, demo.size(), real);
    }
  }
  return lines;
}

void MakeDemoDrive(const fs::path& folder) {
  // The script finds the tool of this build through the environment.
  setenv("CREG_ADD_TRACES", CREG_ADD_TRACES_PATH, 1);
  RunScript("make-demo-drive", folder);
}
