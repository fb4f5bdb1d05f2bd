// Fuzzes the hive-file reader and writer. The input is the text of a hive
// file. Read through a buffer of a few bytes, which splits lines and blocks
// across reads, it must give what it gives read through the usual one: the
// same error, or the same keys with the same blocks. Loaded with an index (the
// keys made when first asked for, in a file in Wine's order) it must give what
// it gives when every key is made at once: the same error, or the same text
// written unchanged and the same keys. A file the reader
// refuses must stay as it was. The reader reads a
// key's values only when asked for: when some key's values cannot be read,
// a key added at the root is saved, and every other key's blocks must be in
// the saved file byte for byte (or, when the save fails, the file as it
// was). A file whose every key reads is
// changed in one place the input chooses (a value or a key removed, or a key
// added when there is nothing to remove) and saved; then
// - loaded again with only the keys on the way to that place made, changed
//   there in the same way and saved, it gives the same bytes;
// - the saved file loads again, to the tree that was saved (names, values
//   with their types and data, links). Names are compared without regard to
//   letter case: a file that spells one key in two ways ("[A\\x]", "[a\\y]")
//   keeps both spellings in the text of its unchanged blocks, and the first
//   one in the saved file names the key when it is loaded again;
// - and it is in the writer's own form: written again unchanged it gives the
//   same bytes.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "wine/WineRegistryFile.h"
#include "wine/HiveParser.h"
#include "wine/HiveWriter.h"
#include "wine/KeyIndex.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"
#include "PlatformError.h"
#include "support/TestFiles.h"
#include "RegistryState.h"
#include "Require.h"
#include "support/HiveTextOutput.h"
#include "support/TempFolder.h"

namespace {

std::chrono::system_clock::time_point FixedTime() {
  return std::chrono::system_clock::time_point(std::chrono::seconds(1797378399));
}

void KeysInOrder(RegistryKey& key, std::vector<RegistryKey*>& keys) {
  keys.push_back(&key);
  for (size_t i = 0; i < key.SubKeyCount(); ++i) KeysInOrder(key.SubKeyAt(i), keys);
}

// The names on the way from the root to the key that `choice` picks.
std::vector<std::u16string> ChosenPath(RegistryKey& root, size_t choice) {
  std::vector<RegistryKey*> keys;
  KeysInOrder(root, keys);
  std::vector<std::u16string> path;
  for (const RegistryKey* key = keys[choice % keys.size()]; key != &root; key = key->Parent())
    path.insert(path.begin(), key->Name());
  return path;
}

// Removes a value or a subkey of the key at `path`, or adds a key, as `choice`
// picks; makes only the keys on the way.
void ChangeOnePlace(RegistryKey& root, const std::vector<std::u16string>& path, size_t choice) {
  RegistryKey* found = &root;
  for (const std::u16string& name : path) found = found->FindSubKey(name);
  RegistryKey& key = *found;
  if (key.ValueCount() > 0) {
    key.DeleteValue(key.ValueAt(choice % key.ValueCount()).name);
  } else if (key.SubKeyCount() > 0) {
    key.DeleteSubKey(key.SubKeyAt(choice % key.SubKeyCount()).Name());
  } else {
    key.AddSubKey(u"Fuzz \u00e9 \"[x]").SetValue(u"", REG_SZ, StringData(u"new"));
  }
}

// The state with every key path and value name in folded case.
RegistryState Folded(const RegistryState& state) {
  auto fold = [](std::u16string text) {
    for (char16_t& unit : text) unit = FoldCase(unit);
    return text;
  };
  RegistryState folded;
  for (const auto& [path, key] : state) {
    KeyState& foldedKey = folded[fold(path)];
    foldedKey.isLink = key.isLink;
    for (const auto& [name, value] : key.values) foldedKey.values[fold(name)] = value;
  }
  return folded;
}

// Every key's path and the ranges of its blocks, one line each.
std::string Blocks(const RegistryKey& key, const std::u16string& path = u"") {
  std::string out = ToUtf8(path);
  for (size_t i = 0; i < key.BlockCount(); ++i)
    out += " " + std::to_string(key.BlockAt(i).offset) + "+" + std::to_string(key.BlockAt(i).size);
  out += key.IsLink() ? " link\n" : "\n";
  for (size_t i = 0; i < key.SubKeyCount(); ++i)
    out += Blocks(key.SubKeyAt(i), path + u"\\" + key.SubKeyAt(i).Name());
  return out;
}

// What parsing the file at `path` through a buffer of `bufferSize` bytes,
// with an index or not, gives: its error, or the text written unchanged
// (before any key's subkeys are made), its keys' blocks and the text around
// them.
std::string ParsedThrough(const std::string& path, size_t bufferSize, bool indexed) {
  HiveFile file(path);
  HiveValues values(file);
  KeyIndex index(file.Size(), values);
  RegistryKey root;
  HiveParser parser(file, root, values, indexed ? &index : nullptr, bufferSize);
  try {
    parser.Parse();
  } catch (const PlatformError& error) {
    return std::string("error ") + error.what();
  }
  std::string written;
  HiveTextOutput output(file, written);
  HiveWriter(file, output, 0).Write(root, parser.Prologue(), parser.Epilogue());
  return written + Blocks(root) + std::to_string(parser.Prologue().size) + " " +
         std::to_string(parser.Epilogue().offset) + " " + std::to_string(parser.Win64());
}


// Adds a key at the root of a hive with a block that cannot be read, saves
// it, and checks that the other keys' blocks were kept.
void KeepsUnreadBlocks(RegistryHive& hive, WineRegistryFile& file, const std::string& path,
                       const std::string& input) {
  std::vector<RegistryKey*> keys;
  KeysInOrder(hive.Root(), keys);
  std::vector<std::string> blocks;
  for (RegistryKey* key : keys)
    for (size_t i = 0; key != &hive.Root() && i < key->BlockCount(); ++i)
      blocks.push_back(input.substr(key->BlockAt(i).offset, key->BlockAt(i).size));
  hive.Root().AddSubKey(u"Fuzz \u00e9 \"[x]");
  try {
    file.Save();
  } catch (const PlatformError&) {
    Require(ReadFile(path) == input, "a failed save changed the file");
    return;
  }
  const std::string saved = ReadFile(path);
  for (const std::string& block : blocks)
    Require(saved.find(block) != std::string::npos, "a block nobody read was not kept: " + block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempPrefix folder;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string path = (folder.Folder() / "fuzz.reg").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << input;

  const size_t smallBuffer = 1 + (size > 0 ? data[0] % 61 : 0);
  const std::string whole = ParsedThrough(path, HiveParser::kBufferSize, false);
  Require(ParsedThrough(path, smallBuffer, false) == whole,
          "a small buffer reads the file differently");
  Require(ParsedThrough(path, smallBuffer, true) == whole,
          "the index reads the file differently from making every key");

  RegistryHive hive(u"");
  WineRegistryFile file(path, hive, FixedTime);
  try {
    file.Load();
  } catch (const PlatformError&) {
    Require(ReadFile(path) == input, "a refused file was changed");
    return 0;
  }
  try {
    StateOf(hive.Root(), u"");
  } catch (const PlatformError&) {
    KeepsUnreadBlocks(hive, file, path, input);
    return 0;
  }
  const size_t choice = size > 0 ? data[size - 1] * 7919u + size : 0;
  const std::vector<std::u16string> changedPath = ChosenPath(hive.Root(), choice);
  ChangeOnePlace(hive.Root(), changedPath, choice);
  const RegistryState saved = Folded(StateOf(hive.Root(), u""));
  file.Save();

  const std::string text = ReadFile(path);
  const std::string fewKeysPath = (folder.Folder() / "few-keys.reg").string();
  std::ofstream(fewKeysPath, std::ios::binary | std::ios::trunc) << input;
  {
    RegistryHive fewKeys(u"");
    WineRegistryFile fewKeysFile(fewKeysPath, fewKeys, FixedTime);
    fewKeysFile.Load();
    ChangeOnePlace(fewKeys.Root(), changedPath, choice);
    fewKeysFile.Save();
  }
  Require(ReadFile(fewKeysPath) == text,
          "a hive whose keys were made only on the way to a change saves other bytes");
  RegistryHive again(u"");
  HiveFile savedFile(path);
  HiveValues values(savedFile);
  HiveParser parser(savedFile, again.Root(), values, nullptr, smallBuffer);
  try {
    parser.Parse();
  } catch (const PlatformError& error) {
    Require(false, std::string("a saved file does not load: ") + error.what());
  }
  const RegistryState loaded = Folded(StateOf(again.Root(), u""));
  Require(loaded == saved,
          "a saved file loads to another tree: " + FirstDifference(saved, loaded));

  std::string rewritten;
  HiveTextOutput output(savedFile, rewritten);
  HiveWriter(savedFile, output, 0).Write(again.Root(), parser.Prologue(), parser.Epilogue());
  Require(rewritten == text, "a saved file is written differently the next time");
  return 0;
}
