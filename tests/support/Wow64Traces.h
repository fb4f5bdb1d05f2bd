// Registry text for tests of 64-bit prefixes seen by a 32-bit program: hive
// blocks as Wine writes them, and where a key is stored.
#ifndef QUOREL_TESTS_SUPPORT_WOW64_TRACES_H_
#define QUOREL_TESTS_SUPPORT_WOW64_TRACES_H_

#include <string>
#include <string_view>
#include <vector>

#include "registry/RegistryKey.h"

// One block of a hive file: "[path] time", "#time=", then the value lines;
// `path` and the lines are in the file's escaped form.
std::string HiveBlock(std::string_view path, const std::vector<std::string>& values = {});

// The hex(6) entry of a link to `target` ("\Registry\Machine\..."), as Wine
// writes it, with its "#link" line.
std::string LinkEntry(std::u16string_view target);

// The path of `key` from its hive's root, as stored ("Software\Wow6432Node\X"),
// in UTF-8; empty for a root.
std::string StoredPath(const RegistryKey& key);

#endif  // QUOREL_TESTS_SUPPORT_WOW64_TRACES_H_
