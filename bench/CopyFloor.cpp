/*
 * Runs one cp process for all the files and stops the clock only after the optional flush, so
 * starting cp and writing to disk both count in the figure.
 */
#include "CopyFloor.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

void FlushToDisk(const fs::path& path) {
  // A read-only descriptor is enough: fsync writes out the file's data whichever process wrote it.
  const int fd = open(path.c_str(), O_RDONLY);
  fsync(fd);
  close(fd);
}

}  // namespace

double TimeCopy(const std::vector<std::string>& files, const std::string& destination, bool flush) {
  std::vector<std::string> command = {"/bin/cp"};
  command.insert(command.end(), files.begin(), files.end());
  command.push_back(destination);
  const auto start = std::chrono::steady_clock::now();
  if (RunProgram(command).status != 0) {
    std::cerr << "cannot copy to " << destination << "\n";
    std::exit(1);
  }
  if (flush) {
    // In a folder cp keeps each file's own name, so "/a/user.reg" copied to "/b" is flushed as
    // "/b/user.reg".
    const bool intoFolder = fs::is_directory(destination);
    for (const std::string& file : files)
      FlushToDisk(intoFolder ? fs::path(destination) / fs::path(file).filename() : fs::path(destination));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
