/*
 * Loads a registry file whole into a string that CregImage takes over, and saves a hive's bytes
 * through an AtomicFile, with Commit last.
 */
#include "win9x/CregFile.h"

#include <utility>

#include "file/AtomicFile.h"
#include "file/WholeFile.h"
#include "PlatformError.h"

CregImage LoadCregFile(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, [&](size_t size) {
    bytes.resize(size);
    return bytes.data();
  });
  return CregImage(std::move(bytes), path);
}

void SaveCregFile(const CregImage& hive, const std::string& path, FileSystem& files) {
  AtomicFile file(path, files);
  file.Write(hive.Bytes());
  file.Commit();
}
