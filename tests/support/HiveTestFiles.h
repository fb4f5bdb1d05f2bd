// Files for hive tests: the registry files of the test data, and a text dump
// of a tree of keys to compare trees with.
#ifndef QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_
#define QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_

#include <memory>
#include <string>
#include <vector>

#include "registry/FileRange.h"
#include "registry/RegistryHive.h"
#include "registry/RegistryKey.h"
#include "support/TestFiles.h"
#include "wine/HiveFile.h"
#include "wine/HiveParser.h"
#include "wine/HiveText.h"

// The path of a file of the test data, e.g. "wine-prefix/system.reg".
std::string FixturePath(const std::string& name);

class WineRegistryFile;

// Wine registry files loaded for a test, kept as long as it uses the keys
// loaded from them (the keys read their values from the files).
class LoadedHives {
 public:
  LoadedHives();
  ~LoadedHives();
  // Loads the Wine registry file at `path` into `hive`.
  void Load(const std::string& path, RegistryHive& hive);

 private:
  std::vector<std::unique_ptr<WineRegistryFile>> files_;
};

// The text of a Wine registry file parsed into `root` as WineRegistryFile
// loads a file (or, unless `indexed`, making every key at once), from a file
// in memory named `name`, read `bufferSize` bytes at a time. The keys read
// their values and subkeys from it as long as it lives. Throws what the
// parser throws.
class ParsedHive {
 public:
  ParsedHive(const std::string& text, const std::string& name, RegistryKey& root,
             size_t bufferSize = HiveParser::kBufferSize, bool indexed = true);

  const HiveFile& File() const { return *file_; }
  std::string Text(FileRange range) const { return file_->Read(range); }
  FileRange Prologue() const { return prologue_; }
  FileRange Epilogue() const { return epilogue_; }
  const std::u16string& RootPath() const { return rootPath_; }
  // Whether the keys below the root are made from an index (see HiveParser).
  bool Indexed() const { return index_ != nullptr; }
  // The text HiveWriter writes for `root`, stamping changed keys with `fileTime`.
  std::string Written(const RegistryKey& root, uint64_t fileTime) const;

 private:
  std::unique_ptr<HiveFile> file_;
  std::unique_ptr<HiveValues> values_;
  std::unique_ptr<KeyIndex> index_;
  FileRange prologue_;
  FileRange epilogue_;
  std::u16string rootPath_;
};

// Every key below `root` with its values, one line each, in enumeration order.
std::string DumpTree(const RegistryKey& root);

#endif  // QUOREL_TESTS_SUPPORT_HIVE_TEST_FILES_H_
