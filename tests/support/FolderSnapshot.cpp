#include "support/FolderSnapshot.h"

#include "support/TestFiles.h"

namespace fs = std::filesystem;

FolderSnapshot Snapshot(const fs::path& folder) {
  FolderSnapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    FileState state;
    state.isFolder = entry.is_directory();
    std::error_code dangling;  // a link that leads nowhere has no time
    state.modified = fs::last_write_time(entry.path(), dangling);
    if (entry.is_regular_file()) state.bytes = ReadFile(entry.path());
    // lexically: fs::relative would follow links and file one under its target
    snapshot[entry.path().lexically_relative(folder).string()] = state;
  }
  return snapshot;
}
