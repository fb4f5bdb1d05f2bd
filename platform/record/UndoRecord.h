// UndoRecord is what the undo record of one real run says: which machine it
// was made on, what the run was about to remove (the plan, written whole
// before the first change) and what it removed, in the order it did, each
// with all that putting it back needs; and whether the run ended, and whether
// an undo of it began and ended.
//
// Registry removals are named by the hive and the path of the key as stored
// (no view, no link followed); files and folders by the place that holds them
// (drive C:, or the host's menu files, named by their absolute path) and
// their path below it as the host disk spells it, "/"-separated.
// A removed file's bytes are kept in a copy beside the record (a second hard
// link to the file where the file system allows it), named by
// `copy` (relative to the record's folder), with a hash to check it by.
#ifndef QUOREL_PLATFORM_RECORD_UNDO_RECORD_H_
#define QUOREL_PLATFORM_RECORD_UNDO_RECORD_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registry/RegistryChange.h"

// The places whose files a record keeps. A place is its own folder of copies
// ("files/C/...") and its own host folder when put back: drive C:'s, or for
// the desktop menu's files (see DesktopMenu) the host's root "/".
inline constexpr char kDrivePlace[] = "C";
inline constexpr char kMenuPlace[] = "menu";

// A file, link or folder as it was on the host disk.
struct EntryFacts {
  enum class Type { kFile, kLink, kFolder };
  Type type = Type::kFile;
  mode_t mode = 0;  // permission bits
  uid_t owner = 0;
  gid_t group = 0;
  int64_t modified = 0;  // nanoseconds since 1970
  uint64_t size = 0;     // of a file's bytes
  uint64_t hash = 0;     // ContentHash of them
  std::string copy;      // a file's copy, relative to the record's folder
  std::string target;    // a link's target, as the link holds it
  // The 8.3 name a FAT drive kept beside the long name (see
  // Drive::ShortName); empty for none.
  std::string shortName;
};

struct Removal {
  enum class Kind { kKey, kValue, kFile, kFolder, kRename };
  // How far the run got: planned (not yet begun), under way (begun, end
  // unknown: killed, or a registry save whose end was not seen), done, or
  // failed (nothing was removed).
  enum class State { kPlanned, kUnderWay, kDone, kFailed };

  explicit Removal(Kind what = Kind::kKey) : kind(what) {}

  Kind kind;
  State state = State::kPlanned;
  std::string hive;                   // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"
  std::vector<std::u16string> keyPath;  // of the key removed, or that held the value
  KeyContent key;                     // a removed key with its subtree
  RegistryValue value;
  // Where the key or value was among its siblings (see RegistryChange); a
  // record of a plan, or one from before places were kept, says last.
  size_t position = kLastPosition;
  std::string place;                  // kDrivePlace or kMenuPlace
  std::string path;                   // below the place
  std::string newPath;                // a rename's new path
  EntryFacts facts;                   // of a file or folder removed
};

// A folder whose time the run's changes moved: its time before them.
struct FolderTime {
  std::string place;
  std::string path;
  int64_t modified = 0;
};

struct UndoRecord {
  static constexpr int kFormat = 1;

  std::string kind;           // see RecordKind
  std::string machineFolder;  // the installation's host folder
  std::string user;           // --user, empty for none
  int64_t time = 0;           // when the run began, seconds since 1970
  int codePage = 1252;
  std::vector<Removal> plan;
  std::vector<Removal> removals;  // in the order made
  std::vector<FolderTime> folderTimes;
  bool ended = false;         // the run came to its end, with or without an error
  std::string endedBy;        // the error that ended it; empty when it completed
  bool undoBegun = false;
  bool undoEnded = false;
  uint64_t chain = 0;  // the check of its last line, where lines added go on from
  // The bytes of its whole lines: what follows is a line a killed writer left
  // unfinished, which lines added replace.
  uint64_t length = 0;
};

#endif  // QUOREL_PLATFORM_RECORD_UNDO_RECORD_H_
