// ReadRecord reads the undo record in a folder (see RecordWriter). Its
// entries, one a line:
//
//   quorel-cleanup-undo 1             the format
//   machine KIND FOLDER USER          RecordKind, the host folder, --user
//   time SECONDS                      when the run began
//   codepage N                        the machine's ANSI code page
//   plan ... planned                  what the run was about to remove:
//     key HIVE PATH LINK              a key with its subtree, which follows as
//       subkey DEPTH NAME LINK          subkeys (depth 1 below the key) and
//       value NAME TYPE DATA            the values of the key or subkey above
//     value-of HIVE PATH NAME TYPE DATA   a value of a key that stays
//     file PLACE PATH FACTS           a file or link, FACTS as in EntryFacts:
//                                     TYPE MODE OWNER GROUP MODIFIED SIZE HASH COPY TARGET
//     folder PLACE PATH FACTS         a folder (or a link to one)
//     rename PLACE PATH NEWPATH
//                                     (PLACE: C, drive C:; menu, the desktop
//                                     menu's files, PATH below "/")
//   begin file|folder|rename ...      the run begins that removal;
//   done ok|failed                    and has made it, or has failed
//   folder-time PLACE PATH MODIFIED   a folder's time before the run changed it
//   saving ... saving-listed          the registry removals a save is about to
//                                     write (key and value-of entries);
//   saved | not-saved ERROR           and whether it wrote them
//   ended | ended-by ERROR            the run's end
//   undo-begun SECONDS | undo-ended SECONDS
//
// A last line left unfinished (a writer killed while writing it) is not
// read. A record whose lines do not check (see RecordText.h), that is cut
// short (its plan incomplete), or that holds what the format does not is
// refused: PlatformError "<record>: line N: <what>".
//
// Only a record that no one else could have written is read: the folder (no
// link), the record and each copy must belong to the user we run as and be
// writable by no one else (see Trust.h); else PlatformError "<path>: not
// trusted: <why>".
#ifndef QUOREL_PLATFORM_RECORD_RECORD_READER_H_
#define QUOREL_PLATFORM_RECORD_RECORD_READER_H_

#include <string>
#include <string_view>

#include "record/UndoRecord.h"

UndoRecord ReadRecord(const std::string& folder);
// The bytes of the copy `copy` (a path relative to the record's folder).
std::string ReadRecordCopy(const std::string& folder, const std::string& copy);
// The same, from the record's text; `name` names it in errors.
UndoRecord ReadRecordText(std::string_view text, const std::string& name);

#endif  // QUOREL_PLATFORM_RECORD_RECORD_READER_H_
