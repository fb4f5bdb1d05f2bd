/*
 * Measures a child program from just before its spawn until its wait returns, so start-up counts
 * in the wall time; a nonzero status ends the benchmark.
 */
#include "TimedRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "support/ChildProcess.h"

TimedRun RunTimed(const std::vector<std::string>& command) {
  const auto start = std::chrono::steady_clock::now();
  ChildProcess process(command, ChildProcess::Output::kDiscard);
  const int status = process.Wait();
  TimedRun run{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               process.Usage().ru_maxrss * 1024L};
  if (status != 0) {
    std::cerr << command[0] << " failed\n";
    std::exit(1);
  }
  return run;
}

void MakeInChild(const std::function<void()>& make) {
  const pid_t child = fork();
  if (child == 0) {
    make();
    // _exit skips the exit handlers and stdio buffers copied by fork, which exit would run and
    // flush a second time.
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "cannot make the benchmark's files\n";
    std::exit(1);
  }
}
