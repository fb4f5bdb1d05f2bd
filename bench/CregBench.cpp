// Times loading and saving a large Windows 9x/Me SYSTEM.DAT against copying
// it with cp, with and without fsync. The file is the real SYSTEM.DAT of the
// tests, enlarged in place with generated keys to the size asked for.
//
//   creg-bench FOLDER MEGABYTES
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CopyFloor.h"
#include "win9x/CregFile.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Vendors with products, each key with what installers leave: a
// description, a folder, a version and some binary settings.
void Enlarge(CregImage& hive, size_t bytes) {
  CregImage::KeyIndex software = hive.FindSubKey(CregImage::kRoot, "SOFTWARE");
  CregImage::KeyIndex vendor = CregImage::kNoKey;
  for (int product = 0; hive.Bytes().size() < bytes; ++product) {
    const std::string name = std::to_string(product);
    if (product % 50 == 0) vendor = hive.AddKey(software, "Vendor " + name);
    const CregImage::KeyIndex key = hive.AddKey(vendor, "Product " + name);
    hive.AddValue(key, "", 1, "Product " + name + " of a vendor that installs many");
    hive.AddValue(key, "InstallPath", 1, "C:\\Program Files\\Vendor\\Product " + name);
    hive.AddValue(key, "Version", 4, std::string("\x02\x00\x01\x00", 4));
    hive.AddValue(key, "Settings", 3, std::string(64 + product % 64, static_cast<char>(product)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: creg-bench FOLDER MEGABYTES\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string big = folder + "/creg-bench-SYSTEM.DAT";
  const std::string copy = folder + "/creg-bench-copy.DAT";
  CregImage hive = LoadCregFile(std::string(TEST_DATA_DIR) + "/win9x/SYSTEM.DAT");
  auto start = std::chrono::steady_clock::now();
  Enlarge(hive, std::stoul(argv[2]) * 1000000);
  const double generated = Seconds(start);
  SaveCregFile(hive, big);

  double cp = 1e9, cpFsync = 1e9, load = 1e9, save = 1e9;
  for (int round = 0; round < 5; ++round) {
    cp = std::min(cp, TimeCopy({big}, copy, false));
    cpFsync = std::min(cpFsync, TimeCopy({big}, copy, true));

    start = std::chrono::steady_clock::now();
    CregImage loaded = LoadCregFile(copy);
    load = std::min(load, Seconds(start));
    loaded.DeleteKey(loaded.SubKeys(CregImage::kRoot).front());
    start = std::chrono::steady_clock::now();
    SaveCregFile(loaded, copy);
    save = std::min(save, Seconds(start));
  }
  std::printf("%.1f MB (generated in %.2f s): cp %.3f s, cp+fsync %.3f s, load %.3f s, "
              "save %.3f s, load+save %.3f s = %.1f x cp, %.1f x cp+fsync\n",
              static_cast<double>(hive.Bytes().size()) / 1e6, generated, cp, cpFsync, load, save,
              load + save, (load + save) / cp, (load + save) / cpFsync);
  unlink(big.c_str());
  unlink(copy.c_str());
}
