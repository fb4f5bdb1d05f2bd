/*
 * Numbers a program's system calls from a strace log, then runs it again with SIGKILL injected at
 * a chosen one. The numbers carry over only if both runs make the same calls, so both need the
 * same starting state.
 */
#include "support/KillPoints.h"

#include <fstream>

#include "support/ChildProcess.h"

std::vector<int> CallsOf(const std::string& syscall, const std::vector<std::string>& arguments,
                         const std::filesystem::path& log, const std::string& pathPart) {
  std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-y", "-o", log.string(),
                                   "-e", "trace=" + syscall, QUOREL_CLEAN_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  RunProgram(argv);
  std::vector<int> calls;
  int call = 0;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(syscall + "(") == std::string::npos) continue;
    // Counted before the path is looked at: if only calls 3 and 5 name `pathPart`, the result is 3
    // and 5, not 1 and 2.
    ++call;
    if (line.find(pathPart) != std::string::npos) calls.push_back(call);
  }
  return calls;
}

void RunKilledAt(const std::string& syscall, int when, const std::vector<std::string>& arguments) {
  // strace ends itself with the signal that ended the program; the shell around it absorbs that
  // and exits 0. The second "sh" fills $0, so "$@" starts at strace.
  std::vector<std::string> argv = {"/bin/sh", "-c", "\"$@\"; exit 0", "sh", "/usr/bin/strace", "-f", "-qq",
                                   "-o", "/dev/null", "-e",
                                   "inject=" + syscall + ":signal=KILL:when=" + std::to_string(when),
                                   QUOREL_CLEAN_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  RunProgram(argv);
}
