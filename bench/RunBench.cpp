// Times whole runs of quorel-clean on generated prefixes (see
// PrefixGenerator.h): the test run and the real run, against the floor of
// copying the prefix's two hive files with cp and flushing the copies to disk
// (what any program that rewrites the hives durably must at least do); and the
// peak memory of each run's process.
//
//   run-bench [folder] [keys...]     (defaults: /tmp, 45000 135000 450000)
//
// Each size is run on two prefixes: one whose drive_c is nearly empty, with
// the traces of a few devices and installed copies, where the hive files are
// nearly all the work; and one with k/150 device instances and k/300
// installed copies, each with its folder of files, where the engine's work on
// the drive adds to it. Every figure is the best of 5 rounds (peak memory: the
// largest), each on a fresh copy of the prefix.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "CopyFloor.h"
#include "TimedRun.h"
#include "PrefixGenerator.h"

namespace fs = std::filesystem;

namespace {

struct Figures {
  double cp = 1e9, cpFsync = 1e9, test = 1e9, real = 1e9;
  long peak = 0;
};

Figures Bench(const fs::path& folder, const fs::path& pristine) {
  Figures best;
  const fs::path prefix = folder / "run-bench-prefix";
  const fs::path copies = folder / "run-bench-copies";
  for (int round = 0; round < 5; ++round) {
    fs::remove_all(prefix);
    RunTimed({"/bin/cp", "-a", pristine.string(), prefix.string()});
    const std::string system = (prefix / "system.reg").string();
    const std::string user = (prefix / "user.reg").string();

    fs::remove_all(copies);
    fs::create_directory(copies);
    best.cp = std::min(best.cp, TimeCopy({system, user}, copies.string(), false));
    fs::remove_all(copies);
    fs::create_directory(copies);
    best.cpFsync = std::min(best.cpFsync, TimeCopy({system, user}, copies.string(), true));

    TimedRun test = RunTimed({QUOREL_CLEAN_PATH, "--prefix", prefix.string()});
    // The undo record's cost is undo-bench's to measure.
    TimedRun real = RunTimed({QUOREL_CLEAN_PATH, "--real", "--no-undo", "--prefix", prefix.string()});
    best.test = std::min(best.test, test.seconds);
    best.real = std::min(best.real, real.seconds);
    best.peak = std::max({best.peak, test.peakBytes, real.peakBytes});
  }
  fs::remove_all(prefix);
  fs::remove_all(copies);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? argv[1] : "/tmp";
  std::vector<size_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
  if (sizes.empty()) sizes = {45000, 135000, 450000};

  printf("%8s %7s %7s %7s %7s %9s %7s %7s %10s %10s %8s %9s\n", "keys", "hive MB", "devices",
         "copies", "cp s", "cp+sync s", "test s", "real s", "test/floor", "real/floor",
         "peak MB", "peak/hive");
  for (size_t keys : sizes) {
    const PrefixSize fewTraces{keys, 24, 4};
    const PrefixSize scaledTraces{keys, keys / 150, keys / 300};
    for (const PrefixSize& size : {fewTraces, scaledTraces}) {
      const fs::path pristine = folder / ("run-bench-" + std::to_string(keys));
      fs::remove_all(pristine);
      MakeInChild([&] { GeneratePrefix(pristine.string(), size); });
      double hive = static_cast<double>(fs::file_size(pristine / "system.reg") +
                                        fs::file_size(pristine / "user.reg"));
      Figures f = Bench(folder, pristine);
      printf("%8zu %7.1f %7zu %7zu %7.3f %9.3f %7.3f %7.3f %10.2f %10.2f %8.1f %9.2f\n", keys,
             hive / 1e6, size.devices, size.installations, f.cp, f.cpFsync, f.test, f.real,
             f.test / f.cpFsync, f.real / f.cpFsync, f.peak / 1e6, f.peak / hive);
      fflush(stdout);
      fs::remove_all(pristine);
    }
  }
}
