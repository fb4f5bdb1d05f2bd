#include "support/DemoMachines.h"

#include <stdlib.h>

#include <stdexcept>

namespace fs = std::filesystem;

CommandResult RunQuorelClean(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {QUOREL_CLEAN_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv);
}

namespace {

void RunScript(const std::string& script, const fs::path& folder) {
  CommandResult made = RunProgram({std::string(SOURCE_DIR) + "/scripts/" + script, folder});
  if (made.status != 0) throw std::runtime_error(script + " failed");
}

}  // namespace

void MakeDemoPrefix(const fs::path& folder) { RunScript("make-demo-prefix", folder); }

void MakeDemoDrive(const fs::path& folder) {
  // The script finds the tool of this build through the environment.
  setenv("CREG_ADD_TRACES", CREG_ADD_TRACES_PATH, 1);
  RunScript("make-demo-drive", folder);
}
