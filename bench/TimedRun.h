// Runs a program to its end with its output thrown away, and tells how long
// it took (wall time) and its peak memory: how the benchmarks time
// quorel-clean. Exits the benchmark when the program fails.
#ifndef QUOREL_BENCH_TIMED_RUN_H_
#define QUOREL_BENCH_TIMED_RUN_H_

#include <string>
#include <vector>

struct TimedRun {
  double seconds = 0;
  long peakBytes = 0;
};

TimedRun RunTimed(const std::vector<std::string>& command);

#endif  // QUOREL_BENCH_TIMED_RUN_H_
