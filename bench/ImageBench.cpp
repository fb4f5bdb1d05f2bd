// A Windows 9x virtual machine's disk image, cleaned as it is: a test run and
// a real run of quorel-clean --image on a dynamic VHD against copying the
// image once (cp, then fsync), the floor a real run that must never change
// the image in place stands on. Best of 3 rounds, each real run on a fresh copy.
//
//   image-bench [folder] [MiB] [files] [program]   (defaults: /tmp, 2048, 3000, this build's)
//
// `program` times another build's quorel-clean on the same image.
//
// The image (scripts/make-demo-image) holds the demo drive and `files` more
// files of 64 KiB in folders of 100, as an old machine's programs fill it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CopyFloor.h"
#include "TimedRun.h"
#include "support/ChildProcess.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const fs::path folder = fs::path(argc > 1 ? argv[1] : "/tmp") / "image-bench";
  const int mib = argc > 2 ? std::atoi(argv[2]) : 2048;
  const int files = argc > 3 ? std::atoi(argv[3]) : 3000;
  const std::string program = argc > 4 ? argv[4] : QUOREL_CLEAN_PATH;
  fs::remove_all(folder);
  fs::create_directories(folder / "extra");
  const std::string block(64 * 1024, 'x');
  for (int i = 0; i < files; ++i) {
    const fs::path file = folder / "extra/Programs" / ("Folder " + std::to_string(i / 100)) /
                          ("Program file " + std::to_string(i) + ".dat");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << block;
  }
  const fs::path pristine = folder / "pristine.vhd";
  setenv("CREG_ADD_TRACES", CREG_ADD_TRACES_PATH, 1);
  CommandResult made = RunProgram({std::string(SOURCE_DIR) + "/scripts/make-demo-image",
                                   pristine.string(), "vpc", std::to_string(mib),
                                   (folder / "extra").string()});
  if (made.status != 0) {
    std::fprintf(stderr, "image-bench: make-demo-image failed\n");
    return 1;
  }
  const fs::path image = folder / "disk.vhd";
  double copy = 1e9, test = 1e9, real = 1e9;
  for (int round = 0; round < 3; ++round) {
    fs::remove(image);
    copy = std::min(copy, TimeCopy({pristine.string()}, image.string(), true));
    test = std::min(test, RunTimed({program, "--image", image.string()}).seconds);
    real = std::min(real, RunTimed({program, "--real", "--no-undo", "--image", image.string()}).seconds);
  }
  std::printf("%d MiB VHD (%.0f MiB on disk), %d files: copy+fsync %.3f s, test run %.3f s (%.1f x), "
              "real run %.3f s (%.1f x)\n",
              mib, static_cast<double>(fs::file_size(pristine)) / (1 << 20), files, copy, test,
              test / copy, real, real / copy);
  fs::remove_all(folder);
  return 0;
}
