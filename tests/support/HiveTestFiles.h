// Files for hive tests: the registry files of the test data, and a text dump
// of a tree of keys to compare trees with.
#ifndef QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_
#define QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_

#include <string>

#include "registry/RegistryKey.h"
#include "support/TestFiles.h"

// The path of a file of the test data, e.g. "wine-prefix/system.reg".
std::string FixturePath(const std::string& name);

// Every key below `root` with its values, one line each, in enumeration order.
std::string DumpTree(const RegistryKey& root);

#endif  // QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_
