/*
 * Builds a throwaway folder tree on the real disk: the constructor makes a unique root with
 * drive_c in it, the Add calls fill it by paths joined to that root, and the destructor takes the
 * tree down.
 */
#include "TempPrefix.h"

#include "TestFiles.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempPrefix::TempPrefix() {
  // mkdtemp rewrites the X's in place, so the pattern must be writable and holds the real name
  // only after the call.
  std::string pattern = (fs::temp_directory_path() / "quorel-prefix-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
  fs::create_directory(DriveC());
}

TempPrefix::~TempPrefix() {
  // With an error_code a failed removal does not throw, which in a destructor would end the test
  // program.
  std::error_code error;
  fs::remove_all(folder_, error);
}

void TempPrefix::AddFile(std::string_view path, std::string_view content) {
  fs::path file = folder_ / path;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

void TempPrefix::AddFolder(std::string_view path) {
  fs::create_directories(folder_ / path);
}

void TempPrefix::AddLink(std::string_view path, const fs::path& target) {
  fs::path link = folder_ / path;
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
}

bool TempPrefix::Has(std::string_view path) const {
  std::error_code error;
  return fs::exists(fs::symlink_status(folder_ / path, error));
}

std::string TempPrefix::Content(std::string_view path) const {
  return ReadFile(folder_ / path);
}
