/*
 * Runs quorel-clean and the prefix script as child processes, leaving HOME as it is; a failed
 * script throws, so the test stops before using a half-made prefix.
 */
#include "PrefixFixture.h"

#include <stdexcept>

namespace fs = std::filesystem;

CommandResult RunQuorelClean(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {QUOREL_CLEAN_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv);
}

void MakeDemoPrefix(const fs::path& folder) {
  CommandResult made = RunProgram({std::string(SOURCE_DIR) + "/scripts/make-demo-prefix", folder});
  if (made.status != 0) throw std::runtime_error("make-demo-prefix failed");
}
