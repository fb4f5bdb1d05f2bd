// How close whole runs of quorel-clean come to the physical limit: five
// ratios, each to its floor measured in the same run, medians of 5 rounds.
//
//   limit-bench [folder] [keys] [--no-files] [program...]
//       (defaults: /tmp, 515000, the quorel-clean built with it)
//
// 1. A test run of a prefix with large hives (GenerateWine8Prefix: about
//    116 MB at 515,000 keys) against reading its two hive files once (cat).
// 2. A real run of it, with its undo record, against copying the two hive
//    files with cp and flushing the copies (what a durable save must do).
// 3. The peak memory of those runs against the size of the hive files.
// 4. A real run that deletes 9,000 files (GeneratePrefix with keys*450/515
//    keys, keys*3/515 devices and keys*3/1030 installed copies) with its undo
//    record against the same run with --no-undo.
// 5. --list of a home with 30 winetricks prefixes (each keys*135/515 keys:
//    30 MB of hives at the default) and 500 empty Steam compatdata folders,
//    against reading all their hive files once; its goal is under a second.
//    The 30 prefixes are hard links of one (--list only reads them), so the
//    page cache holds their files after the first round, as it does for a
//    user who lists them twice.
//
// `program`s let one build's benchmark time other builds' quorel-clean: each
// round runs each program in turn, so that the load of a shared machine
// falls on all of them alike, and each gets its own row. --no-files leaves
// out ratio 4, whose prefix takes long to make and to clean.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "CopyFloor.h"
#include "PrefixGenerator.h"
#include "TimedRun.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

double Median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  return figures[figures.size() / 2];
}

std::vector<std::string> HiveFiles(const fs::path& prefix) {
  return {(prefix / "system.reg").string(), (prefix / "user.reg").string()};
}

double HiveBytes(const fs::path& prefix) {
  return static_cast<double>(fs::file_size(prefix / "system.reg") + fs::file_size(prefix / "user.reg"));
}

// Reading the files once, as cat does, into nothing.
double TimeReading(const std::vector<std::string>& files) {
  std::vector<std::string> command = {"/bin/cat"};
  command.insert(command.end(), files.begin(), files.end());
  return RunTimed(command).seconds;
}

void FreshCopy(const fs::path& pristine, const fs::path& prefix) {
  fs::remove_all(prefix);
  RunTimed({"/bin/cp", "-a", pristine.string(), prefix.string()});
}

// Writes out what the copies and removals before a timed step left unwritten
// on `folder`'s file system. A user's prefix is long on the disk; without
// this the first flush of the step (a run's, or the floor's) would also
// write out the fresh copy, or wait for the blocks freed by a removal.
void Settle(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) {
    std::cerr << "cannot flush the file system of " << folder << "\n";
    std::exit(1);
  }
  close(fd);
}

void PrintRatio(const char* what, double figure, double floor, const char* goal) {
  printf("%-44s %10.3f %10.3f %7.2f  %s\n", what, figure, floor, figure / floor, goal);
  fflush(stdout);
}

// Names the program whose rows follow, when there are several.
void PrintProgram(const std::vector<std::string>& programs, size_t p) {
  if (programs.size() > 1) printf("  %s\n", programs[p].c_str());
}

// Ratios 1 to 3, on the prefix with large hives.
void LargeHives(const std::vector<std::string>& programs, const fs::path& folder, size_t keys) {
  const fs::path pristine = folder / "limit-bench-large";
  const fs::path prefix = folder / "limit-bench-prefix";
  const fs::path copies = folder / "limit-bench-copies";
  const fs::path state = folder / "limit-bench-state";
  fs::remove_all(pristine);
  MakeInChild([&] { GenerateWine8Prefix(pristine.string(), keys); });
  setenv("XDG_STATE_HOME", state.c_str(), 1);

  const size_t count = programs.size();
  std::vector<std::vector<double>> reading(count), copying(count), test(count), real(count);
  std::vector<long> peak(count);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t p = 0; p < count; ++p) {
      FreshCopy(pristine, prefix);
      fs::remove_all(state);
      fs::remove_all(copies);
      fs::create_directory(copies);
      Settle(prefix);
      reading[p].push_back(TimeReading(HiveFiles(prefix)));
      copying[p].push_back(TimeCopy(HiveFiles(prefix), copies.string(), true));
      const TimedRun testRun = RunTimed({programs[p], "--prefix", prefix.string()});
      const TimedRun realRun = RunTimed({programs[p], "--real", "--prefix", prefix.string()});
      test[p].push_back(testRun.seconds);
      real[p].push_back(realRun.seconds);
      peak[p] = std::max({peak[p], testRun.peakBytes, realRun.peakBytes});
    }
  }
  const double hives = HiveBytes(pristine);
  printf("prefix of %.1f MB of hives (%zu generated keys)\n", hives / 1e6, keys);
  for (size_t p = 0; p < count; ++p) {
    PrintProgram(programs, p);
    PrintRatio("test run / reading the hives once (s)", Median(test[p]), Median(reading[p]), "goal <= 2");
    PrintRatio("real run with record / cp with fsync (s)", Median(real[p]), Median(copying[p]),
               "goal <= 1.3");
    PrintRatio("peak memory / hive files (MB)", peak[p] / 1e6, hives / 1e6, "goal <= 1.0");
  }
  for (const fs::path& each : {pristine, prefix, copies, state}) fs::remove_all(each);
}

// Ratio 4: what the undo record adds to a run that deletes many files.
void ManyFiles(const std::vector<std::string>& programs, const fs::path& folder, size_t keys) {
  const fs::path pristine = folder / "limit-bench-files";
  const fs::path prefix = folder / "limit-bench-prefix";
  const fs::path state = folder / "limit-bench-state";
  fs::remove_all(pristine);
  MakeInChild([&] { GeneratePrefix(pristine.string(), {keys * 450 / 515, keys * 3 / 515, keys * 3 / 1030}); });
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  const size_t count = programs.size();
  std::vector<std::vector<double>> without(count), with(count);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t p = 0; p < count; ++p) {
      for (bool record : {false, true}) {
        fs::remove_all(state);
        FreshCopy(pristine, prefix);
        Settle(prefix);
        std::vector<std::string> command = {programs[p], "--real", "--prefix", prefix.string()};
        if (!record) command.push_back("--no-undo");
        (record ? with : without)[p].push_back(RunTimed(command).seconds);
      }
    }
  }
  printf("prefix of %.1f MB of hives whose run deletes %zu installed copies' files\n",
         HiveBytes(pristine) / 1e6, keys * 3 / 1030);
  for (size_t p = 0; p < count; ++p) {
    PrintProgram(programs, p);
    PrintRatio("real run with record / without (s)", Median(with[p]), Median(without[p]),
               "goal <= 1.3");
  }
  for (const fs::path& each : {pristine, prefix, state}) fs::remove_all(each);
}

// Ratio 5: --list of a home with many prefixes.
void Listing(const std::vector<std::string>& programs, const fs::path& folder, size_t keys) {
  constexpr int kPrefixes = 30;
  constexpr int kEmptyCompatdata = 500;
  const fs::path pristine = folder / "limit-bench-listed";
  const fs::path home = folder / "limit-bench-home";
  fs::remove_all(pristine);
  fs::remove_all(home);
  MakeInChild([&] { GeneratePrefix(pristine.string(), {keys * 135 / 515, 24, 4}); });
  const fs::path prefixes = home / ".local/share/wineprefixes";
  fs::create_directories(prefixes);
  std::vector<std::string> hives;
  for (int n = 0; n < kPrefixes; ++n) {
    const fs::path prefix = prefixes / ("p" + std::to_string(n));
    RunTimed({"/bin/cp", "-al", pristine.string(), prefix.string()});
    for (const std::string& hive : HiveFiles(prefix)) hives.push_back(hive);
  }
  for (int n = 0; n < kEmptyCompatdata; ++n)
    fs::create_directories(home / ".steam/steam/steamapps/compatdata" / std::to_string(1000 + n));

  // The program sees the home and nothing of the machine's user.
  setenv("HOME", home.c_str(), 1);
  for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
  const size_t count = programs.size();
  std::vector<std::vector<double>> list(count), reading(count);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t p = 0; p < count; ++p) {
      reading[p].push_back(TimeReading(hives));
      list[p].push_back(RunTimed({programs[p], "--list"}).seconds);
    }
  }
  printf("%d prefixes of %.1f MB of hives, %d empty compatdata folders\n", kPrefixes,
         HiveBytes(pristine) / 1e6, kEmptyCompatdata);
  for (size_t p = 0; p < count; ++p) {
    PrintProgram(programs, p);
    PrintRatio("--list / reading all hives once (s)", Median(list[p]), Median(reading[p]),
               "goal: under 1 s");
  }
  fs::remove_all(home);
  fs::remove_all(pristine);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? argv[1] : "/tmp";
  const size_t keys = argc > 2 ? std::stoul(argv[2]) : 515000;
  int next = 3;
  const bool files = !(argc > next && std::string(argv[next]) == "--no-files");
  if (!files) ++next;
  std::vector<std::string> programs(argv + std::min(next, argc), argv + argc);
  if (programs.empty()) programs.push_back(QUOREL_CLEAN_PATH);
  printf("%-44s %10s %10s %7s\n", "ratio (medians of 5)", "figure", "floor", "ratio");
  LargeHives(programs, folder, keys);
  if (files) ManyFiles(programs, folder, keys);
  Listing(programs, folder, keys);
}
