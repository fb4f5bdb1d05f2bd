#include "PrefixFixture.h"

#include "TempPrefix.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

CommandResult RunQuorelClean(const std::vector<std::string>& arguments) {
  TempPrefix output;
  std::string command = Quoted(QUOREL_CLEAN_PATH);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  fs::path out = output.Folder() / "out";
  fs::path err = output.Folder() / "err";
  command += " >" + Quoted(out) + " 2>" + Quoted(err) + " </dev/null";
  CommandResult result;
  result.status = Shell(command);
  result.out = ReadLines(out);
  result.err = ReadLines(err);
  return result;
}

void MakeDemoPrefix(const fs::path& folder) {
  std::string script = std::string(SOURCE_DIR) + "/scripts/make-demo-prefix";
  if (Shell(Quoted(script) + " " + Quoted(folder) + " >/dev/null") != 0)
    throw std::runtime_error("make-demo-prefix failed");
}

FolderSnapshot Snapshot(const fs::path& folder) {
  FolderSnapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    FileState state;
    state.isFolder = entry.is_directory();
    std::error_code dangling;  // a link that leads nowhere has no time
    state.modified = fs::last_write_time(entry.path(), dangling);
    if (entry.is_regular_file()) state.bytes = ReadFile(entry.path());
    // lexically: fs::relative would follow links and file one under its target
    snapshot[entry.path().lexically_relative(folder).string()] = state;
  }
  return snapshot;
}
