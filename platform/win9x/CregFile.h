// Reading a Windows 9x/Me registry file from disk into a CregImage, and
// writing a hive's bytes back atomically (see AtomicFile.h): the file then
// holds either what it held before or the new bytes.
#ifndef QUOREL_PLATFORM_WIN9X_CREG_FILE_H_
#define QUOREL_PLATFORM_WIN9X_CREG_FILE_H_

#include <string>

#include "file/FileSystem.h"
#include "win9x/CregImage.h"

// Throws PlatformError "<path>: <what>" for a file that cannot be read or
// is refused (see CregReader.h).
CregImage LoadCregFile(const std::string& path);

// Throws PlatformError; the file is then unchanged.
void SaveCregFile(const CregImage& hive, const std::string& path,
                  FileSystem& files = FileSystem::Host());

#endif  // QUOREL_PLATFORM_WIN9X_CREG_FILE_H_
