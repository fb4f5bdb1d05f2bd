// HiveWriter writes a tree of keys as the text of a Wine registry file: the
// text the file had before its first block, then a block for each key that
// needs one, in enumeration order (a key, then its subkeys) as Wine writes
// them, then what the file had after its last block.
//
// A key that did not change since it was loaded is written as the text of its
// blocks, byte for byte: as ranges of the file it was loaded from, which
// follow each other where the file's keys were in order, so that long runs of
// unchanged text pass as one range; a key whose subkeys were never made is
// written with its whole subtree as one range. A changed key gets a new block stamped with the time
// of the save, which keeps the options of its old blocks ("#link", "#class")
// and the text of the values that did not change; comments in them go, as
// they go when Wine saves. Whether a changed key gets a block at all is Wine's
// rule: it does when it has values, or no subkeys, or options. So a key that
// lost its last subkey and has no values is written as an empty block of its
// own and survives the next load.
//
// Blocks are written in enumeration order, so the blocks of a file whose
// blocks were out of order come back in order (as Wine writes them too).
#ifndef QUOREL_PLATFORM_WINE_HIVE_WRITER_H_
#define QUOREL_PLATFORM_WINE_HIVE_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "registry/FileRange.h"
#include "registry/RegistryKey.h"
#include "wine/HiveFile.h"

class HiveWriter {
 public:
  // Receives the text piece by piece.
  class Output {
   public:
    virtual ~Output() = default;
    // Text as the loaded file has it in `range`.
    virtual void Copy(FileRange range) = 0;
    // New text, valid only during the call.
    virtual void Write(std::string_view text) = 0;
  };

  // `file` is the file the keys were loaded from, whose blocks a changed key
  // reads its options and values' text from. `fileTime` stamps the changed
  // keys: 100 ns units since 1601, as Windows counts time.
  HiveWriter(const HiveFile& file, Output& output, uint64_t fileTime);

  void Write(const RegistryKey& root, FileRange prologue, FileRange epilogue);

 private:
  void WriteKey(const RegistryKey& key);
  void WriteNewBlock(const RegistryKey& key);
  void AppendPath(std::string& out, const RegistryKey& key) const;
  // Passes text of the file on, joining ranges that follow each other.
  void Emit(FileRange range);
  void Flush();

  const HiveFile& file_;
  Output& output_;
  uint64_t fileTime_;
  FileRange pending_;
  std::string block_;
};

#endif  // QUOREL_PLATFORM_WINE_HIVE_WRITER_H_
