// Files for hive tests: the registry files of the test data, and a text dump
// of a tree of keys to compare trees with.
#ifndef QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_
#define QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_

#include <memory>
#include <string>
#include <vector>

#include "registry/RegistryHive.h"
#include "registry/RegistryKey.h"
#include "support/TestFiles.h"

// The path of a file of the test data, e.g. "wine-prefix/system.reg".
std::string FixturePath(const std::string& name);

class WineRegistryFile;

// Wine registry files loaded for a test, kept as long as it uses the keys
// loaded from them (the keys point into the files' text).
class LoadedHives {
 public:
  LoadedHives();
  ~LoadedHives();
  // Loads the Wine registry file at `path` into `hive`.
  void Load(const std::string& path, RegistryHive& hive);

 private:
  std::vector<std::unique_ptr<WineRegistryFile>> files_;
};

// Every key below `root` with its values, one line each, in enumeration order.
std::string DumpTree(const RegistryKey& root);

#endif  // QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_
