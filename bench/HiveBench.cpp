// Times loading and saving large hive files against copying them with cp, and
// reports the peak memory of loading and saving. Each measurement runs in a
// fresh process, so that its peak memory is its own.
//
//   hive-bench [folder] [keys...]     (defaults: /tmp, 250000 500000 1000000)
//   hive-bench --measure <file>       (one load and save, for the above)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "CopyFloor.h"
#include "HiveGenerator.h"
#include "registry/Registry.h"
#include "wine/WineRegistryFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process's peak resident memory, in bytes.
long PeakMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
  return -1;
}

// Loads the hive, deletes one key so that it changed, and saves it.
int Measure(const std::string& path) {
  Registry registry;
  WineRegistryFile file(path, registry.LocalMachineHive());
  Clock::time_point start = Clock::now();
  file.Load();
  double load = SecondsSince(start);
  RegistryKey* services =
      registry.Find(registry.LocalMachine(), u"System\\CurrentControlSet\\Services");
  services->DeleteSubKey(services->SubKeyAt(0).Name());
  start = Clock::now();
  file.Save();
  double save = SecondsSince(start);
  std::cout << load << " " << save << " " << PeakMemory() << "\n";
  return 0;
}

std::string SelfPath() {
  char path[4096];
  ssize_t size = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return std::string(path, size > 0 ? static_cast<size_t>(size) : 0);
}

struct Figures {
  double cp = 1e9, cpFsync = 1e9, load = 1e9, save = 1e9;
  long peak = 0;
};

Figures Bench(const std::string& folder, const std::string& source) {
  Figures best;
  std::string copy = folder + "/hive-bench-copy.reg";
  for (int round = 0; round < 5; ++round) {
    unlink(copy.c_str());
    best.cp = std::min(best.cp, TimeCopy({source}, copy, false));
    unlink(copy.c_str());
    best.cpFsync = std::min(best.cpFsync, TimeCopy({source}, copy, true));

    ChildProcess measure({SelfPath(), "--measure", copy});
    double load = 0, save = 0;
    long peak = 0;
    if (measure.Wait() != 0 ||
        sscanf(measure.Out().c_str(), "%lf %lf %ld", &load, &save, &peak) != 3) {
      std::cerr << "the measurement failed\n";
      std::exit(1);
    }
    best.load = std::min(best.load, load);
    best.save = std::min(best.save, save);
    best.peak = std::max(best.peak, peak);
  }
  unlink(copy.c_str());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--measure") return Measure(argv[2]);

  std::string folder = argc > 1 ? argv[1] : "/tmp";
  std::vector<size_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
  if (sizes.empty()) sizes = {250000, 500000, 1000000};

  printf("%9s %8s %7s %9s %7s %7s %7s %9s %9s %8s %6s\n", "keys", "MB", "cp s",
         "cp+sync s", "load s", "save s", "total s", "total/cp", "/cp+sync", "peak MB",
         "peak/size");
  for (size_t wanted : sizes) {
    std::string source = folder + "/hive-bench-" + std::to_string(wanted) + ".reg";
    size_t keys = GenerateHive(source, wanted);
    struct stat status;
    stat(source.c_str(), &status);
    double size = static_cast<double>(status.st_size);
    Figures f = Bench(folder, source);
    double total = f.load + f.save;
    printf("%9zu %8.1f %7.3f %9.3f %7.3f %7.3f %7.3f %9.2f %9.2f %8.1f %6.2f\n", keys,
           size / 1e6, f.cp, f.cpFsync, f.load, f.save, total, total / f.cp,
           total / f.cpFsync, f.peak / 1e6, f.peak / size);
    fflush(stdout);
    unlink(source.c_str());
  }
}
