#include "CregFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "AtomicFile.h"
#include "PlatformError.h"

CregHive LoadCregFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PlatformError(path + ": cannot open: " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw PlatformError(path + ": cannot read: " + std::strerror(errno));
  return CregHive(std::move(bytes).str(), path);
}

void SaveCregFile(const CregHive& hive, const std::string& path) {
  AtomicFile file(path);
  file.Write(hive.Bytes());
  file.Commit();
}
