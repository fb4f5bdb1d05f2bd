// ReadVdf reads the text form of Valve's KeyValues, in which Steam writes
// libraryfolders.vdf and each game's appmanifest_<appid>.acf:
//
//   "libraryfolders"
//   {
//       "0"   { "path" "/home/ann/.local/share/Steam"  "apps" { "220" "5678" } }
//   }
//
// A document is a list of entries; an entry is a key followed by a value or
// by a block of entries in braces. Keys and values are quoted (inside quotes
// \n, \t, \\ and \" are escapes) or, as older files write some, bare words;
// `//` starts a comment, and a bracketed condition after an entry
// ([$WIN32]) is ignored. Text of any other shape, blocks nested deeper than
// kMaxVdfDepth or unclosed, throws VdfError with the line where it went wrong.
#ifndef QUOREL_FINDING_VDF_READER_H_
#define QUOREL_FINDING_VDF_READER_H_

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr int kMaxVdfDepth = 32;

struct VdfEntry;

// A block: its entries in the file's order (keys may repeat).
struct VdfBlock {
  std::vector<VdfEntry> entries;

  // The first entry whose key is `key` in any letter case (as Steam
  // compares them); null when there is none.
  const VdfEntry* Find(std::string_view key) const;
};

struct VdfEntry {
  std::string key;
  std::string value;  // empty for a block
  bool isBlock = false;
  VdfBlock block;
};

class VdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

VdfBlock ReadVdf(std::string_view text);

#endif  // QUOREL_FINDING_VDF_READER_H_
