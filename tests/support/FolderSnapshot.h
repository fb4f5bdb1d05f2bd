// A snapshot of every file and folder below a folder, with its bytes and
// modification time: what a test compares to show that nothing changed.
// Links are not followed into; a link to a file is recorded with the bytes it
// shows.
#ifndef QUOREL_TESTS_SUPPORT_FOLDER_SNAPSHOT_H_
#define QUOREL_TESTS_SUPPORT_FOLDER_SNAPSHOT_H_

#include <filesystem>
#include <map>
#include <string>

struct FileState {
  bool isFolder = false;
  std::string bytes;
  std::filesystem::file_time_type modified;
  bool operator==(const FileState&) const = default;
};

// Keyed by the path relative to the folder.
using FolderSnapshot = std::map<std::string, FileState>;

FolderSnapshot Snapshot(const std::filesystem::path& folder);

#endif  // QUOREL_TESTS_SUPPORT_FOLDER_SNAPSHOT_H_
