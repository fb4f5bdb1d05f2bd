/*
 * Turns registry files into text that tests can compare, and checks the bookkeeping inside them.
 * Dump walks the image in memory, while LibcregDump and CregExportDump let separate programs read
 * the file from disk. AddKeyPath and AddValue record what they add as tree parts, and Without
 * takes such parts out of a dump, so that dumps from before and after a change can be compared.
 * BookkeepingProblems reads the raw bytes and joins them by key path with what the image reports.
 */
#include "support/CregTestFiles.h"

#include "win9x/CregBytes.h"
#include "win9x/CregLayout.h"
#include "win9x/CregReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "support/ChildProcess.h"
#include "text/CaseFolding.h"

namespace {

struct Output {
  int status;
  std::string out;
  std::string err;
};

// Runs the program without a shell and keeps what it writes.
Output Run(const std::vector<std::string>& argv) {
  ChildProcess child(argv);
  const int status = child.Wait();
  return {status, child.Out(), child.Err()};
}

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    // The cast keeps bytes from 0x80 up from becoming a negative index where char is signed. The
    // byte 0xE4 gives digits 14 and 4, "e4".
    hex += digits[static_cast<uint8_t>(c) >> 4];
    hex += digits[static_cast<uint8_t>(c) & 15];
  }
  return hex;
}

// Writes a key's values before its subkeys, depth first. The root has an empty path, so its line
// is "[]" and its subkeys get no leading backslash. A value A of type 1 holding the bytes "Hi"
// becomes "  A = 1:4869".
void DumpKey(const CregImage& hive, CregImage::KeyIndex key, const std::string& path,
             std::string& out) {
  out += "[" + path + "]\n";
  for (size_t i = 0; i < hive.ValueCount(key); ++i) {
    const CregValue value = hive.Value(key, i);
    out += "  " + std::string(value.name) + " = " + std::to_string(value.type) + ":" +
           Hex(value.data) + "\n";
  }
  for (CregImage::KeyIndex subkey : hive.SubKeys(key)) {
    const std::string name(hive.Name(subkey));
    DumpKey(hive, subkey, path.empty() ? name : path + "\\" + name, out);
  }
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// The same, ASCII letters in either case: registry names are matched so.
bool StartsWithName(const std::string& text, const std::string& start) {
  return SameAsciiText(std::string_view(text).substr(0, start.size()), start);
}

}  // namespace

std::string Win9xDataPath(const std::string& name) {
  return std::string(TEST_DATA_DIR) + "/win9x/" + name;
}

std::string Dump(const CregImage& hive) {
  std::string out;
  DumpKey(hive, CregImage::kRoot, "", out);
  return out;
}

std::string LibcregDump(const std::string& path) {
  const Output info = Run({"/usr/bin/creginfo", path});
  // EXPECT records a failure without returning, so the second program still runs and its verdict
  // is reported too.
  EXPECT_EQ(info.status, 0) << "creginfo does not read " << path << ":\n" << info.out << info.err;
  const Output result = Run({LIBCREG_DUMP, path});
  EXPECT_EQ(result.status, 0) << "libcreg does not read " << path << ":\n" << result.err;
  return result.out;
}

// Brings the program's listing into the line form Without understands: a key in brackets, then one
// line for each value. The lines after a "Value: " line are joined until an empty one: "Value: 3
// Path", "a", "b" and an empty line become "  Path = a|b|".
std::string CregExportDump(const std::string& path) {
  const Output result = Run({"/usr/bin/cregexport", path});
  EXPECT_EQ(result.status, 0) << "cregexport does not read " << path << ":\n" << result.err;

  std::string dump;
  std::istringstream lines(result.out);
  bool inValue = false;
  for (std::string line; std::getline(lines, line);) {
    if (StartsWith(line, "Key path: ")) {
      dump += "[" + line.substr(10) + "]\n";
      inValue = false;
    } else if (StartsWith(line, "Value: ")) {
      // "Value: 3 name": the number changes when a value before it goes.
      std::string name = line.substr(line.find(' ', 7) + 1);
      // The unnamed value gets an empty name, so that a tree part with an empty value name matches
      // it.
      if (name == "(default)") name.clear();
      dump += "  " + name + " = ";
      inValue = true;
    } else if (inValue && !line.empty()) {
      dump += line + "|";
    } else if (inValue) {
      dump += "\n";
      inValue = false;
    }
  }
  // A listing that ends without an empty line leaves the last value's line open.
  if (inValue) dump += "\n";
  return dump;
}

// An empty path gives no names and so the root; the first name not found ends the search with
// kNoKey.
CregImage::KeyIndex FindKey(const CregImage& hive, const std::string& path) {
  CregImage::KeyIndex key = CregImage::kRoot;
  std::istringstream names(path);
  for (std::string name; key != CregImage::kNoKey && std::getline(names, name, '\\');)
    key = hive.FindSubKey(key, name);
  return key;
}

std::string Without(const std::string& dump, const std::vector<TreePart>& parts) {
  std::string out;
  std::istringstream lines(dump);
  bool keyGone = false;
  std::string keyPath;
  for (std::string line; std::getline(lines, line);) {
    if (StartsWith(line, "[")) {
      keyPath = line.substr(1, line.size() - 2);
      keyGone = false;
      for (const TreePart& part : parts) {
        // Equal length finds the key itself and the added backslash finds keys below it. For the
        // part "Soft\App", both "SOFT\APP" and "Soft\App\Sub" go, while "Soft\App2" stays.
        keyGone |= !part.isValue &&
                   ((keyPath.size() == part.keyPath.size() && StartsWithName(keyPath, part.keyPath)) ||
                    StartsWithName(keyPath, part.keyPath + "\\"));
      }
      if (!keyGone) out += line + "\n";
      continue;
    }
    // Values follow the key line last read, so those of a removed key go with it.
    bool valueGone = keyGone;
    for (const TreePart& part : parts) {
      // The lengths must be equal so that a value of the same name in a subkey stays.
      valueGone |= part.isValue && keyPath.size() == part.keyPath.size() &&
                   StartsWithName(keyPath, part.keyPath) &&
                   StartsWithName(line, "  " + part.valueName + " = ");
    }
    if (!valueGone) out += line + "\n";
  }
  return out;
}

// Only subkeys are entered in the map, so the root is missing from it and callers that need the
// root must add it themselves.
std::map<std::string, CregImage::KeyIndex> KeysByPath(const CregImage& hive) {
  std::map<std::string, CregImage::KeyIndex> keys;
  std::vector<std::pair<CregImage::KeyIndex, std::string>> pending{{CregImage::kRoot, ""}};
  while (!pending.empty()) {
    // A copy, because pop_back destroys the element before its key and path are used.
    const auto [key, path] = pending.back();
    pending.pop_back();
    for (CregImage::KeyIndex subkey : hive.SubKeys(key)) {
      const std::string name(hive.Name(subkey));
      keys[path.empty() ? name : path + "\\" + name] = subkey;
      pending.emplace_back(subkey, path.empty() ? name : path + "\\" + name);
    }
  }
  return keys;
}

std::map<std::string, KeyPlace> KeyPlaces(const CregImage& hive) {
  using namespace creg;
  const std::string& bytes = hive.Bytes();
  const CregTree tree = ReadCregTree(bytes, hive.FileName());
  std::map<std::string, KeyPlace> places;
  // Index 0 is where the walk of the tree starts; it is entered under the empty path.
  std::vector<std::pair<size_t, std::string>> pending{{0, ""}};
  while (!pending.empty()) {
    const auto [key, path] = pending.back();
    pending.pop_back();
    places[path] = {tree.keys[key].entry, tree.keys[key].record};
    for (size_t subkey : tree.keys[key].subkeys) {
      const uint32_t record = tree.keys[subkey].record;
      // The name lies directly behind the record's header, with its length in a 16-bit field of
      // that header.
      const std::string name = bytes.substr(record + kRecordHeaderSize,
                                            ReadU16(bytes, record + kRecordNameSizeAt));
      pending.emplace_back(subkey, path.empty() ? name : path + "\\" + name);
    }
  }
  return places;
}

// Returns one line for each problem, or an empty string. The first half recomputes each block's
// totals from its records and compares them with the block's header; the second half accounts for
// the space of the key area.
std::string BookkeepingProblems(const CregImage& hive) {
  using namespace creg;
  const std::string& bytes = hive.Bytes();
  std::string problems;
  uint32_t block = ReadU32(bytes, kFirstBlockAt);
  for (uint16_t number = 0; block < bytes.size(); ++number) {
    const uint32_t size = ReadU32(bytes, block + kBlockSizeAt);
    uint32_t freeTotal = 0, freeCount = 0, listed = 0, highest = 0;
    std::vector<bool> ids(65536, false);
    // Records lie end to end, each size leading to the next. One without an id is free space.
    for (uint32_t at = block + kBlockHeaderSize; at < block + size;
         at += ReadU32(bytes, at + kRecordSizeAt)) {
      const uint16_t id = ReadU16(bytes, at + kRecordIdAt);
      if (id == kNoId) {
        freeTotal += ReadU32(bytes, at + kRecordSizeAt);
        ++freeCount;
      } else {
        ids[id] = true;
        highest = std::max<uint32_t>(highest, id);
      }
    }
    // The free list holds offsets from the block's start. Only its length is compared with the
    // number of free records found above.
    for (uint32_t at = ReadU32(bytes, block + kBlockFirstFreeAt); at != kNone;
         at = ReadU32(bytes, block + at + kRecordNextFreeAt))
      ++listed;
    const std::string place = "block " + std::to_string(number) + ": ";
    if (ReadU32(bytes, block + kBlockFreeTotalAt) != freeTotal) problems += place + "free total\n";
    if (listed != freeCount) problems += place + "free list\n";
    // The stored id may be higher than those in use, but not lower.
    if (ReadU16(bytes, block + kBlockHighestIdAt) < highest) problems += place + "highest id\n";
    // The next id must be the lowest unused one: with 0, 1 and 3 in use it is 2.
    const auto lowest = std::find(ids.begin(), ids.end(), false) - ids.begin();
    if (ReadU16(bytes, block + kBlockNextIdAt) != lowest) problems += place + "next id\n";
    block += size;
  }

  const uint32_t areaSize = ReadU32(bytes, kKeyAreaStart + kKeyAreaSizeAt);
  // Start and size of each used or listed range, counted from the start of the key area, beginning
  // with its header.
  std::vector<std::pair<uint32_t, uint32_t>> taken{{0, kKeyAreaHeaderSize}};
  const std::map<std::string, KeyPlace> places = KeyPlaces(hive);
  for (const auto& [path, key] : KeysByPath(hive)) {
    const uint32_t entryOffset = places.at(path).entry;
    const uint32_t entry = entryOffset - kKeyAreaStart;
    taken.emplace_back(entry, kEntrySize);
    if (entry + kEntrySize > areaSize - kKeyAreaReservedTail)
      problems += "key entry in the last 32 bytes: " + path + "\n";
    // The first step after the entry's start. Were a unit 100 and an entry 28 bytes, one at 172
    // would end exactly at 200 and pass, while one at 190 would cross it. Steps before
    // kFirstUnitEnd are exempt.
    const uint32_t boundary = (entry / kKeyAreaUnit + 1) * kKeyAreaUnit;
    if (boundary >= kFirstUnitEnd && boundary < entry + kEntrySize)
      problems += "key entry across a step of the key area: " + path + "\n";
    // The hash is the sum of the upper-cased ASCII bytes, with others left out: "Ab" gives 65 + 66
    // = 131.
    uint32_t hash = 0;
    for (char c : hive.Name(key)) {
      if (static_cast<uint8_t>(c) < 0x80) hash += static_cast<uint8_t>(std::toupper(c));
    }
    if (ReadU32(bytes, entryOffset + kEntryHashAt) != hash)
      problems += "name hash: " + path + "\n";
  }
  // KeysByPath leaves out the root, whose entry would otherwise show up as a gap.
  taken.emplace_back(places.at("").entry - kKeyAreaStart, kEntrySize);
  for (uint32_t at = ReadU32(bytes, kKeyAreaStart + kFirstFreeEntryAt); at != kNone;
       at = ReadU32(bytes, kKeyAreaStart + at + kFreeNextAt))
    taken.emplace_back(at, ReadU32(bytes, kKeyAreaStart + at + kFreeSizeAt));
  std::sort(taken.begin(), taken.end());
  // An empty range at the end, so that the space after the last real range is checked too.
  taken.emplace_back(areaSize, 0);
  for (size_t i = 0; i + 1 < taken.size(); ++i) {
    // A gap too small for an entry is allowed. The subtraction is unsigned, so overlapping ranges
    // wrap round to a huge gap and are reported as well.
    if (taken[i + 1].first - (taken[i].first + taken[i].second) >= kEntrySize)
      problems += "unlisted free space in the key area at " +
                  std::to_string(taken[i].first + taken[i].second) + "\n";
  }
  return problems;
}

// Orders the keys and the lines within each, so that dumps differing only in order become equal.
// Lines before the first key are dropped, and repeated key lines are merged.
std::string SortedDump(const std::string& dump) {
  std::map<std::string, std::vector<std::string>> keys;
  std::vector<std::string>* key = nullptr;
  for (size_t start = 0; start < dump.size();) {
    const size_t end = std::min(dump.find('\n', start), dump.size());
    const std::string line = dump.substr(start, end - start);
    if (line.starts_with("["))
      key = &keys[line];
    else if (key != nullptr)
      key->push_back(line);
    start = end + 1;
  }
  std::string sorted;
  for (auto& [path, lines] : keys) {
    std::sort(lines.begin(), lines.end());
    sorted += path + "\n";
    for (const std::string& line : lines) sorted += line + "\n";
  }
  return sorted;
}

// Records only the keys it had to create, parents first. If "Software" exists, the path
// "Software\A\B" adds the parts "Software\A" and "Software\A\B".
CregImage::KeyIndex AddKeyPath(CregImage& hive, const std::string& path,
                              std::vector<TreePart>& parts) {
  CregImage::KeyIndex key = CregImage::kRoot;
  std::string sofar;
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find('\\', start), path.size());
    const std::string name = path.substr(start, end - start);
    sofar += (sofar.empty() ? "" : "\\") + name;
    const CregImage::KeyIndex found = hive.FindSubKey(key, name);
    if (found != CregImage::kNoKey) {
      key = found;
    } else {
      key = hive.AddKey(key, name);
      parts.push_back(KeyPart(sofar));
    }
    start = end + 1;
  }
  return key;
}

void AddValue(CregImage& hive, const std::string& keyPath, const std::string& name, uint32_t type,
              const std::string& data, std::vector<TreePart>& parts) {
  const CregImage::KeyIndex key = FindKey(hive, keyPath);
  // A failed ASSERT returns from this function alone: the caller goes on, with nothing added to
  // the file or to the parts.
  ASSERT_NE(key, CregImage::kNoKey) << keyPath;
  hive.AddValue(key, name, type, data);
  parts.push_back(ValuePart(keyPath, name));
}
