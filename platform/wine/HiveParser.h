// HiveParser reads the text of a Wine registry file into a tree of keys (the
// text forms are described in HiveText.h).
//
// It takes every form Wine writes, and what Wine reads besides: blocks in any
// order, several blocks for one key (a later value wins), blocks without
// times, upper-case hex, any hex(N) type, comments (";") and blank lines
// anywhere, unknown "#" options, "\r\n" line ends.
//
// A run visits a few hundred of a hive's hundreds of thousands of keys, so
// loading reads only what every key needs: the lines before the first key,
// each key line ("[path] time") and each option line ("#link"), found by
// searching the text for "[" and "#" at the start of a line. A key's value
// lines are read, and checked, when its values are first asked for (see
// HiveValues). So a file that cannot be read as a whole (not a hive, cut
// short, a NUL byte, hex data going on past its key) or a key or option line
// that cannot be read stops loading with one PlatformError "<file>:<line>:
// <what>"; a line in a block that cannot be read does so when the block's
// values are read. A block nobody reads is written back byte for byte, bad
// lines and all, so nothing in it is lost (Wine would drop such a line).
//
// Each key keeps the text of its blocks (see RegistryKey), so the text must
// live as long as the keys. A block runs from the blank lines before its "["
// line to its last line that is not blank (or the blank line that a value's
// hex data going on takes).
#ifndef QUOREL_PLATFORM_WINE_HIVE_PARSER_H_
#define QUOREL_PLATFORM_WINE_HIVE_PARSER_H_

#include <string>
#include <string_view>
#include <vector>

#include "wine/HiveText.h"
#include "registry/RegistryKey.h"

class HiveParser {
 public:
  // Reads `text`, the content of the file `fileName`, into `root`, which must
  // be empty; the keys read their values with `values`, which must live as
  // long as they do.
  HiveParser(std::string_view text, std::string fileName, RegistryKey& root,
             const ValueSource& values);

  // Throws PlatformError; what was read before the error stays in the tree.
  void Parse();

  // The text before the first block (the "WINE REGISTRY Version 2" line, the
  // comment naming the root, "#arch=") and the blank lines after the last one.
  std::string_view Prologue() const { return prologue_; }
  std::string_view Epilogue() const { return epilogue_; }
  // The path of the root that the file's header comment names, such as
  // "REGISTRY\Machine"; empty when there is none.
  const std::u16string& RootPath() const { return rootPath_; }
  // Whether the header says "#arch=win64", as Wine writes it for a 64-bit
  // prefix; Wine takes a file without it as 32-bit.
  bool Win64() const { return win64_; }

 private:
  // One component of a key path: its text in the file, its decoded name
  // unless that text is plain ASCII without escapes, its key and where that
  // key is among its parent's subkeys.
  struct PathPart {
    std::string_view text;
    bool plain = true;
    std::u16string name;
    RegistryKey* key = nullptr;
    size_t slot = 0;
  };

  // Reads the lines before the first key line; returns where that starts
  // (the text's size when there is none).
  size_t ReadPrologue();
  // Reads the block whose key line starts at `keyLine`; returns where the
  // next key line starts.
  size_t ReadBlock(size_t keyLine);
  // Where the first key line at or after `from`, a line start, starts.
  size_t NextKeyLine(size_t from) const;
  // Where the content of the block whose key line ends at `keyLineEnd` ends,
  // the next key line starting at `next`.
  size_t ContentEnd(size_t keyLineEnd, size_t next) const;
  // Reads the option lines in text_[from, to).
  void ReadOptions(size_t from, size_t to);
  void ReadKeyLine(std::string_view line, size_t pos);
  // Blocks mostly follow each other in tree order, so a key path mostly
  // starts with components of the one before: keeps those that `path` (the
  // text after "[") repeats, with their keys, and returns where the rest of
  // it starts.
  size_t KeepRepeatedParts(std::string_view path);
  // Reads the components of the key path from line[pos] on, after the kept
  // ones; returns the position after the "]".
  size_t ReadKeyPath(std::string_view line, size_t pos);
  // The key of the path read, made from the first new component on.
  RegistryKey& FindOrAddKey(size_t kept);
  void ReadOption(std::string_view option);
  void ReadHeaderComment(std::string_view comment);
  [[noreturn]] void Fail(size_t line, const std::string& what) const;

  std::string_view text_;
  std::string fileName_;
  RegistryKey& root_;
  const ValueSource& values_;
  HiveLines lines_;  // of the lines before the first key
  std::vector<PathPart> parts_;  // the components of the current key path
  size_t partCount_ = 0;
  std::string_view previousPath_;

  RegistryKey* key_ = nullptr;  // the key of the current block
  size_t contentEnd_ = 0;       // of the prologue, then of the block read last
  std::string_view prologue_;
  std::string_view epilogue_;
  std::u16string rootPath_;
  bool win64_ = false;
};

#endif  // QUOREL_PLATFORM_WINE_HIVE_PARSER_H_
