// HiveParser reads a Wine registry file into a tree of keys (the text forms
// are described in HiveText.h).
//
// It takes every form Wine writes, and what Wine reads besides: blocks in any
// order, several blocks for one key (a later value wins), blocks without
// times, upper-case hex, any hex(N) type, comments (";") and blank lines
// anywhere, unknown "#" options, "\r\n" line ends.
//
// A run visits a few hundred of a hive's hundreds of thousands of keys, so
// loading reads only what every key needs: the lines before the first key,
// each key line ("[path] time") and each option line ("#link"), found by
// searching the text for "[" and "#" at the start of a line. The file streams
// through one buffer of 2 MB that is reused (it grows only to hold a block
// larger than itself), and each key keeps only the ranges of its blocks in the file.
// A key's value lines are read from the file, and checked, when its values
// are first asked for (see HiveValues). Given a KeyIndex, loading makes no
// key at all while the blocks are in the order Wine writes them: it adds each
// key line's keys to the index, and a key's subkeys are made when first asked
// for. At the first block out of that order (a file edited by hand: keys out
// of order, a key in two blocks, spelled in two ways) it makes the keys of the
// index so far and goes on making every key, as without an index. So a file that cannot be read as a
// whole (not a hive, cut short, a NUL byte, hex data going on past its key) or
// a key or option line that cannot be read stops loading with one
// PlatformError "<file>:<line>: <what>" (a NUL byte anywhere in the file is
// the one reported, before any line); a line in a block that cannot be read
// does so when the block's values are read. A block nobody reads is written
// back byte for byte, bad lines and all, so nothing in it is lost (Wine would
// drop such a line).
//
// A block runs from the blank lines before its "[" line to its last line that
// is not blank (or the blank line that a value's hex data going on takes).
#ifndef QUOREL_PLATFORM_WINE_HIVE_PARSER_H_
#define QUOREL_PLATFORM_WINE_HIVE_PARSER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "registry/BulkMemory.h"
#include "registry/FileRange.h"
#include "registry/RegistryKey.h"
#include "wine/HiveFile.h"
#include "wine/HiveText.h"
#include "wine/KeyIndex.h"

class HiveParser {
 public:
  // A huge page (see BulkMemory).
  static constexpr size_t kBufferSize = size_t{2} << 20;

  // Reads `file` into `root`, which must be empty; the keys read their values
  // with `values`, and their subkeys from `index` when given, which must live
  // as long as they do. `bufferSize` is how much of the file is read at a
  // time.
  HiveParser(const HiveFile& file, RegistryKey& root, const ValueSource& values,
             KeyIndex* index = nullptr, size_t bufferSize = kBufferSize);

  // Throws PlatformError; the tree then holds part of the file or nothing.
  void Parse();
  // Whether the keys below the root are made from the index.
  bool Indexed() const { return index_ != nullptr; }

  // The text before the first block (the "WINE REGISTRY Version 2" line, the
  // comment naming the root, "#arch=") and the blank lines after the last one.
  FileRange Prologue() const { return {0, prologueEnd_}; }
  FileRange Epilogue() const { return {contentEnd_, file_.Size() - contentEnd_}; }
  // The path of the root that the file's header comment names, such as
  // "REGISTRY\Machine"; empty when there is none.
  const std::u16string& RootPath() const { return rootPath_; }
  // Whether the header says "#arch=win64", as Wine writes it for a 64-bit
  // prefix; Wine takes a file without it as 32-bit.
  bool Win64() const { return win64_; }

 private:
  // One component of a key path: where its text is in the path, its decoded
  // name unless that text is plain ASCII without escapes, its key and where
  // that key is among its parent's subkeys.
  struct PathPart {
    size_t start = 0;
    size_t length = 0;
    bool plain = true;
    std::u16string name;
    RegistryKey* key = nullptr;
    size_t slot = 0;
  };

  // The file's bytes in the buffer. Positions are offsets in the file; the
  // buffer holds whole lines from base_ to base_ + complete_.
  const char* At(uint64_t offset) const { return buffer_.Data() + (offset - base_); }
  uint64_t WholeLinesEnd() const { return base_ + complete_; }
  std::string_view Text(uint64_t from, uint64_t to) const {
    return {At(from), static_cast<size_t>(to - from)};
  }
  // Reads on, dropping what lies before `keep`, until the buffer holds at
  // least one more whole line (or the rest of the file).
  void ReadMore(uint64_t keep);
  // Doubles the buffer, keeping what it holds.
  void Grow();
  // The end of the line that starts at `start` (after its "\n"), reading on
  // as far as needed and keeping it.
  uint64_t LineEnd(uint64_t start);

  // Reads the lines before the first key line; returns where that starts
  // (the file's size when there is none).
  uint64_t ReadPrologue();
  // Reads the block whose key line starts at `keyLine`; returns where the
  // next key line starts.
  uint64_t ReadBlock(uint64_t keyLine);
  // Where the first key line at or after `from`, a line start, starts;
  // keeps what follows `keep`.
  uint64_t NextKeyLine(uint64_t from, uint64_t keep);
  // Where the content of the block whose key line ends at `keyLineEnd` ends,
  // the next key line starting at `next`.
  uint64_t ContentEnd(uint64_t keyLineEnd, uint64_t next) const;
  // Reads the option lines between `from` and `to`.
  void ReadOptions(uint64_t from, uint64_t to);
  void ReadKeyLine(std::string_view line, size_t pos);
  // Blocks mostly follow each other in tree order, so a key path mostly
  // starts with components of the one before: keeps those that `path` (the
  // text after "[") repeats, with their keys, and returns how many.
  size_t KeepRepeatedParts(std::string_view path);
  // Whether the path read, of which `kept` components repeat the one before
  // of `previousCount`, comes after it in Wine's order: a key below it, or
  // after it among the subkeys of a key both are below.
  bool FollowsInOrder(std::string_view path, size_t kept, size_t previousCount) const;
  // Adds the components of `path`, from the first new one on, to the index.
  void IndexKey(std::string_view path, size_t kept);
  // At the first block out of Wine's order: makes every key of the index,
  // gives the `kept` components of the path read their keys, and goes on
  // without the index.
  void MakeIndexedKeys(size_t kept);
  // Reads the components of `path` from path[pos] on, after the kept ones;
  // returns the position after the "]".
  size_t ReadKeyPath(std::string_view path, size_t pos);
  // The key of the path read, made from the first new component on.
  RegistryKey& FindOrAddKey(std::string_view path, size_t kept);
  void ReadOption(std::string_view option);
  void MarkLink();
  void ReadHeaderComment(std::string_view comment);
  // Fails for a line that cannot be read, unless the file has a NUL byte
  // after what was read, which a whole file's check would have found first.
  [[noreturn]] void FailAt(uint64_t offset, const std::string& what);
  [[noreturn]] void Fail(size_t line, const std::string& what) const;
  [[noreturn]] void FailForNul(uint64_t offset) const;

  const HiveFile& file_;
  RegistryKey& root_;
  const ValueSource& values_;
  KeyIndex* index_;
  BulkMemory buffer_;
  uint64_t base_ = 0;    // the file offset of buffer_[0]
  size_t filled_ = 0;    // bytes read into the buffer
  size_t complete_ = 0;  // of them, in whole lines
  uint64_t firstNul_ = UINT64_MAX;  // where the first NUL byte read is
  bool nulFails_ = false;           // once the checks that come before it are done

  std::vector<PathPart> parts_;  // the components of the current key path
  size_t partCount_ = 0;
  std::string previousPath_;  // the parts' text
  size_t commonBytes_ = 0;    // the bytes the path starts with as the one before does
  PathPart previousSibling_;  // the first component of the path before that is not kept

  bool inBlocks_ = false;       // once the first key line is read
  RegistryKey* key_ = nullptr;  // the key of the current block, without an index
  uint64_t prologueEnd_ = 0;
  uint64_t contentEnd_ = 0;  // of the prologue, then of the block read last
  std::u16string rootPath_;
  bool win64_ = false;
};

#endif  // QUOREL_PLATFORM_WINE_HIVE_PARSER_H_
