/*
 * Parses registry text from a file in memory, writes it back, and dumps key trees as text to
 * compare. ParsedHive and LoadedHives own the files behind the keys, so each must outlive the use
 * of the keys it filled.
 */
#include "support/HiveTestFiles.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

#include "support/HiveTextOutput.h"
#include "wine/HiveWriter.h"
#include "wine/WineRegistryFile.h"

std::string FixturePath(const std::string& name) {
  return std::string(TEST_DATA_DIR) + "/" + name;
}

ParsedHive::ParsedHive(const std::string& text, const std::string& name, RegistryKey& root,
                       size_t bufferSize, bool indexed) {
  const int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot make a file in memory");
  file_ = std::make_unique<HiveFile>(fd, name);
  values_ = std::make_unique<HiveValues>(*file_);
  if (indexed) index_ = std::make_unique<KeyIndex>(file_->Size(), *values_);
  HiveParser parser(*file_, root, *values_, index_.get(), bufferSize);
  parser.Parse();
  // The parser may end up not using the index it was given; dropping it then keeps Indexed() true
  // to how the keys were made.
  if (!parser.Indexed()) index_.reset();
  prologue_ = parser.Prologue();
  epilogue_ = parser.Epilogue();
  rootPath_ = parser.RootPath();
}

std::string ParsedHive::Written(const RegistryKey& root, uint64_t fileTime) const {
  std::string text;
  HiveTextOutput output(*file_, text);
  HiveWriter(*file_, output, fileTime).Write(root, prologue_, epilogue_);
  return text;
}

namespace {

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) {
    // Units from 0x80 up are spelled out: U+00E9 gives <00e9>, and a character beyond U+FFFF gives
    // two such groups, one per surrogate.
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else {
      char escaped[16];
      snprintf(escaped, sizeof(escaped), "<%04x>", unit);
      out += escaped;
    }
  }
  return out;
}

// Goes depth first: the key's own line, its values, then each subkey with its name added to the
// path. The root's path is empty, so its line is blank unless it is a link.
void Dump(const RegistryKey& key, const std::string& path, std::string& out) {
  out += path + (key.IsLink() ? " (link)\n" : "\n");
  for (size_t i = 0; i < key.ValueCount(); ++i) {
    const RegistryValue& value = key.ValueAt(i);
    out += "  " + Utf8(value.name) + " type " + std::to_string(value.type) + ":";
    for (unsigned char byte : value.data) {
      char hex[4];
      snprintf(hex, sizeof(hex), " %02x", byte);
      out += hex;
    }
    out += "\n";
  }
  for (size_t i = 0; i < key.SubKeyCount(); ++i)
    Dump(key.SubKeyAt(i), path + "\\" + Utf8(key.SubKeyAt(i).Name()), out);
}

}  // namespace

std::string DumpTree(const RegistryKey& root) {
  std::string out;
  Dump(root, "", out);
  return out;
}

// Defined here, where WineRegistryFile is a complete type, as destroying the unique_ptr elements
// requires.
LoadedHives::LoadedHives() = default;
LoadedHives::~LoadedHives() = default;

void LoadedHives::Load(const std::string& path, RegistryHive& hive) {
  // Owned by files_ before it loads, so keys made before a throw still have their file.
  files_.push_back(std::make_unique<WineRegistryFile>(path, hive));
  files_.back()->Load();
}
