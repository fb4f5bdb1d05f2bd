/*
 * Looks for a running server in two ways. The prefix folder's device and inode give the name of
 * the server folder, whose lock file is probed below each likely parent. When no lock is found,
 * /proc is scanned for a server working in a folder of that name. A prefix folder, lock file or
 * process link that cannot be read counts as no server.
 */
#include "wine/WineServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "PlatformError.h"
#include "file/WholeFile.h"

namespace fs = std::filesystem;

namespace {

// P/wineserver holds a folder's name.
constexpr size_t kNameLimit = 4096;

// Device 2051 and inode 1311 give "server-803-51f"; two paths to one folder give the same name.
std::string ServerFolderName(const struct stat& prefix) {
  char name[64];
  std::snprintf(name, sizeof name, "server-%llx-%llx",
                static_cast<unsigned long long>(prefix.st_dev),
                static_cast<unsigned long long>(prefix.st_ino));
  return name;
}

// The folders below which a server for this prefix keeps its server folder.
std::vector<fs::path> ServerParents(const std::string& prefixFolder) {
  std::vector<fs::path> parents;
  const char* tmp = std::getenv("TMPDIR");
  fs::path tmpFolder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string name;
  try {
    name = ReadFileStart(prefixFolder + "/wineserver", kNameLimit);
  } catch (const PlatformError&) {
    // None, or not a regular file: no folder named there.
  }
  if (!name.empty() && name.find('/') == std::string::npos) {
    // The server may have seen another TMPDIR than this process, so /tmp is tried too.
    parents.push_back(tmpFolder / name);
    parents.push_back(fs::path("/tmp") / name);
  }
  parents.push_back(fs::path("/tmp") / (".wine-" + std::to_string(getuid())));
  return parents;
}

bool IsWriteLocked(const fs::path& lockFile) {
  int fd;
  try {
    fd = OpenInputFile(lockFile);
  } catch (const PlatformError&) {
    return false;
  }
  struct flock probe {};
  // F_GETLK takes no lock: it sets l_type to F_UNLCK when nothing conflicts with the probe. The
  // zeroed l_start and l_len span the whole file.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  bool locked = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return locked;
}

// A process whose program is a wineserver and whose working directory is
// the server folder.
bool ServerProcessRuns(const std::string& serverFolder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    fs::path exe = fs::read_symlink(entry.path() / "exe", ignored);
    if (ignored || !exe.filename().string().starts_with("wineserver")) continue;
    fs::path cwd = fs::read_symlink(entry.path() / "cwd", ignored);
    // The parent is not compared, so a server below an unlisted folder is found.
    if (!ignored && cwd.filename() == serverFolder) return true;
  }
  return false;
}

}  // namespace

bool WineServer::Serves(const std::string& prefixFolder) {
  struct stat prefix {};
  if (stat(prefixFolder.c_str(), &prefix) != 0) return false;
  const std::string serverFolder = ServerFolderName(prefix);
  for (const fs::path& parent : ServerParents(prefixFolder))
    if (IsWriteLocked(parent / serverFolder / "lock")) return true;
  return ServerProcessRuns(serverFolder);
}
