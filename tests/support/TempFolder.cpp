/*
 * Makes a uniquely named temporary folder, fills it, and answers what it holds. Paths must be
 * relative: joining an absolute one to folder_ would replace folder_ and lead outside.
 */
#include "support/TempFolder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "support/TestFiles.h"

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "quorel-test-XXXXXX").string();
  // mkdtemp replaces the X's in `pattern` itself, which afterwards holds the real name.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code, a failed removal is ignored instead of thrown out of the destructor.
  std::error_code error;
  fs::remove_all(folder_, error);
}

fs::path TempFolder::AddFile(std::string_view path, std::string_view content) {
  fs::path file = folder_ / path;
  fs::create_directories(file.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the content is written out
  // before the path is returned.
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

void TempFolder::AddFolder(std::string_view path) { fs::create_directories(folder_ / path); }

void TempFolder::AddLink(std::string_view path, const fs::path& target) {
  fs::path link = folder_ / path;
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
}

bool TempFolder::Has(std::string_view path) const {
  std::error_code error;
  // symlink_status looks at the link itself, so a dangling one counts; a missing entry gives
  // false, not an exception.
  return fs::exists(fs::symlink_status(folder_ / path, error));
}

std::string TempFolder::Content(std::string_view path) const {
  return ReadFile(folder_ / path);
}

std::vector<std::string> TempFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The base constructor has already made the folder that DriveC() lies in.
TempPrefix::TempPrefix() { fs::create_directory(DriveC()); }
