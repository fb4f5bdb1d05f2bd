// Files for hive tests: a temporary folder, the Wine fixtures, and a text dump
// of a tree of keys to compare trees with.
#ifndef QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_
#define QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_

#include <string>
#include <vector>

#include "registry/RegistryKey.h"
#include "TestFiles.h"

// A folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }
  // Writes `text` to the file `name` in the folder and returns its path.
  std::string Write(const std::string& name, const std::string& text) const;
  // The names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// The path of a file of the test data, e.g. "wine-prefix/system.reg".
std::string FixturePath(const std::string& name);

// Every key below `root` with its values, one line each, in enumeration order.
std::string DumpTree(const RegistryKey& root);

#endif  // QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_
