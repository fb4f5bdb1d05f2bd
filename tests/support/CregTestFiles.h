// What the Windows 9x registry tests share: the two Windows Me hives, a text
// dump of a hive's tree, Debian's libcreg as referee, and "the same dump
// without these keys and values" to say what an edit may change.
#ifndef QUOREL_TESTS_PLATFORM_WIN9X_CREG_TEST_FILES_H_
#define QUOREL_TESTS_PLATFORM_WIN9X_CREG_TEST_FILES_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "win9x/CregImage.h"

// The path of tests/data/win9x/`name` ("SYSTEM.DAT", "USER.DAT").
std::string Win9xDataPath(const std::string& name);

// The hive's tree, one line per key, "[path]", then one per value,
// "  name = type:hex data", in enumeration order (as libcreg_dump.py).
std::string Dump(const CregImage& hive);

// The same dump of the file at `path` as libcreg reads it; fails the test
// when libcreg (pycreg, creginfo) refuses the file or calls a key corrupted.
std::string LibcregDump(const std::string& path);

// Cregexport's export of the file, turned into Dump's form: "[path]" per
// key, then per value "  name = " and the export's lines about it (the
// value's number left out). Fails the test when cregexport does not read
// the file.
std::string CregExportDump(const std::string& path);

// The key at `path` ("Enum\Root", names byte for byte), or kNoKey.
CregImage::KeyIndex FindKey(const CregImage& hive, const std::string& path);

// Every key below the root by its path.
std::map<std::string, CregImage::KeyIndex> KeysByPath(const CregImage& hive);

// Where a key lies in the file's bytes: its key entry and its data record
// (0 for the root), as file offsets.
struct KeyPlace {
  uint32_t entry;
  uint32_t record;
};

// Every key by its path, the root as "", read afresh from the hive's bytes.
std::map<std::string, KeyPlace> KeyPlaces(const CregImage& hive);

// What is wrong with the hive's bookkeeping, "" when nothing is: each data
// block's free total, free list, highest and next id; each key entry's name
// hash, and that it neither crosses a 4 KB step of the key area (past the
// first 8 KB) nor lies in its last 32 bytes; space in the key area that is
// neither a key entry nor listed as free, unless too small for an entry.
std::string BookkeepingProblems(const CregImage& hive);

// A key with its subtree (value empty), or one value of a key.
struct TreePart {
  std::string keyPath;
  bool isValue = false;
  std::string valueName;
};

inline TreePart KeyPart(std::string path) { return TreePart{std::move(path), false, ""}; }
inline TreePart ValuePart(std::string keyPath, std::string name) {
  return TreePart{std::move(keyPath), true, std::move(name)};
}

// `dump` (of Dump or CregExportDump) with its keys in the order of their
// paths and each key's lines sorted: the same for two hives that hold the same
// keys and values, wherever the keys and values lie.
std::string SortedDump(const std::string& dump);

// `dump` without the lines of `parts`, whose names match in any letter case.
std::string Without(const std::string& dump, const std::vector<TreePart>& parts);

// Adds the key at `path` (with any missing keys above it, names byte for
// byte) and notes each key added in `parts`.
CregImage::KeyIndex AddKeyPath(CregImage& hive, const std::string& path, std::vector<TreePart>& parts);
// Adds a value to the key at `path`, which must exist, and notes it in
// `parts`.
void AddValue(CregImage& hive, const std::string& keyPath, const std::string& name, uint32_t type,
              const std::string& data, std::vector<TreePart>& parts);

#endif  // QUOREL_TESTS_PLATFORM_WIN9X_CREG_TEST_FILES_H_
