// Runs a program to its end with its output thrown away, and tells how long
// it took (wall time) and its peak memory: how the benchmarks time
// quorel-clean. Exits the benchmark when the program fails.
#ifndef QUOREL_BENCH_TIMED_RUN_H_
#define QUOREL_BENCH_TIMED_RUN_H_

#include <functional>
#include <string>
#include <vector>

struct TimedRun {
  double seconds = 0;
  long peakBytes = 0;
};

TimedRun RunTimed(const std::vector<std::string>& command);

// Calls `make` (which makes a benchmark's files) in a child process of its
// own. A spawned program's peak memory, as wait4 tells it, counts that of the
// process it was spawned from, which must stay small for the figure to be the
// program's own. Exits the benchmark when `make` fails.
void MakeInChild(const std::function<void()>& make);

#endif  // QUOREL_BENCH_TIMED_RUN_H_
