// Throwaway Wine prefixes for end-to-end tests, and what a test needs to look
// at them: running quorel-clean on one, and a snapshot of every file in it.
#ifndef QUOREL_TESTS_SUPPORT_PREFIX_FIXTURE_H_
#define QUOREL_TESTS_SUPPORT_PREFIX_FIXTURE_H_

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestFiles.h"

struct CommandResult {
  int status = -1;
  std::vector<std::string> out;  // standard output, one entry per line
  std::vector<std::string> err;
};

// Runs quorel-clean with `arguments` (each passed as one word).
CommandResult RunQuorelClean(const std::vector<std::string>& arguments);

// Makes the demo prefix (scripts/make-demo-prefix) in the empty `folder`.
void MakeDemoPrefix(const std::filesystem::path& folder);

// Every file and folder below `folder`, with its bytes and modification time.
struct FileState {
  bool isFolder = false;
  std::string bytes;
  std::filesystem::file_time_type modified;
  bool operator==(const FileState&) const = default;
};
using FolderSnapshot = std::map<std::string, FileState>;
FolderSnapshot Snapshot(const std::filesystem::path& folder);


#endif  // QUOREL_TESTS_SUPPORT_PREFIX_FIXTURE_H_
