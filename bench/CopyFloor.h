// The floor every benchmark here compares with: copying the files a run
// reads and writes with cp, and, for a durable copy, flushing the copies to
// disk, as an atomic save must.
#ifndef QUOREL_BENCH_COPY_FLOOR_H_
#define QUOREL_BENCH_COPY_FLOOR_H_

#include <string>
#include <vector>

// Copies `files` with cp to `destination`: a folder, or for one file the
// copy's path. With `flush`, then flushes each copy to disk. Returns the wall
// time in seconds; exits when cp fails.
double TimeCopy(const std::vector<std::string>& files, const std::string& destination, bool flush);

#endif  // QUOREL_BENCH_COPY_FLOOR_H_
