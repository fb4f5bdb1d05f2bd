// What the undo record costs a real run: quorel-clean --real against
// quorel-clean --real --no-undo on the same prefix, each on a fresh copy,
// best of 5 rounds; how large the record is; and how long --undo of it
// takes.
//
//   undo-bench [folder] [keys] [program]   (defaults: /tmp, 515000, this build's quorel-clean)
//
// Another build's program times that build, so that two builds can run
// alternately on the same machine.
//
// Two prefixes: the 116 MB one of the whole-run benchmark (the fixtures'
// wine-prefix-traces system.reg with `keys` keys of GenerateHive after it,
// the fixtures' user.reg, an empty drive_c), whose removals are all in the
// registry; and a generated one of 450,000 keys with 3,000 devices and 1,500
// installed copies (see PrefixGenerator.h), whose record keeps 9,000 files.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "PrefixGenerator.h"
#include "TimedRun.h"

namespace fs = std::filesystem;

namespace {

struct RecordSize {
  uintmax_t bytes = 0;
  size_t files = 0;
};

RecordSize SizeOf(const fs::path& folder) {
  RecordSize size;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) {
      size.bytes += entry.file_size();
      ++size.files;
    }
  return size;
}

void Bench(const char* name, const fs::path& folder, const fs::path& pristine, const std::string& program) {
  const fs::path prefix = folder / "undo-bench-prefix";
  const fs::path state = folder / "undo-bench-state";
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  double without = 1e9, with = 1e9, undo = 1e9;
  long peakWithout = 0, peakWith = 0;
  RecordSize size;
  for (int round = 0; round < 5; ++round) {
    for (bool record : {false, true}) {
      fs::remove_all(prefix);
      fs::remove_all(state);
      RunTimed({"/bin/cp", "-a", pristine.string(), prefix.string()});
      std::vector<std::string> command = {program, "--real", "--prefix", prefix.string()};
      if (!record) command.push_back("--no-undo");
      const TimedRun run = RunTimed(command);
      (record ? with : without) = std::min(record ? with : without, run.seconds);
      long& peak = record ? peakWith : peakWithout;
      peak = std::max(peak, run.peakBytes);
      if (!record) continue;
      size = SizeOf(state);
      const fs::directory_entry made = *fs::directory_iterator(state / "quorel-cleanup");
      undo = std::min(undo, RunTimed({program, "--undo", made.path().string()}).seconds);
    }
  }
  fs::remove_all(prefix);
  fs::remove_all(state);
  const double hive = static_cast<double>(fs::file_size(pristine / "system.reg") +
                                          fs::file_size(pristine / "user.reg"));
  printf("%-26s %7.1f %11.3f %9.3f %7.3f %8.2f %10.1f %8zu %9.1f %9.1f %8.3f\n", name, hive / 1e6, without, with,
         with - without, with / without, size.bytes / 1e3, size.files, peakWithout / 1e6, peakWith / 1e6, undo);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? argv[1] : "/tmp";
  const size_t keys = argc > 2 ? std::stoul(argv[2]) : 515000;
  const std::string program = argc > 3 ? argv[3] : QUOREL_CLEAN_PATH;
  printf("%-26s %7s %11s %9s %7s %8s %10s %8s %9s %9s %8s\n", "prefix", "hive MB", "no-undo s", "undo s",
         "cost s", "ratio", "record KB", "files", "peak MB", "(undo)", "--undo s");
  const fs::path pristine = folder / "undo-bench-pristine";
  fs::remove_all(pristine);
  MakeInChild([&] { GenerateWine8Prefix(pristine.string(), keys); });
  Bench("Wine 8 + generated keys", folder, pristine, program);
  fs::remove_all(pristine);
  MakeInChild([&] { GeneratePrefix(pristine.string(), {keys * 450 / 515, keys * 3 / 515, keys * 3 / 1030}); });
  Bench("generated, many traces", folder, pristine, program);
  fs::remove_all(pristine);
}
