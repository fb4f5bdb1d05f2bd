// RegeditFile is the text of removed.reg: the registry removals of a run in
// REGEDIT4 form, which the machine's own registry editor imports to put them
// back by hand ("wine regedit removed.reg" in a Wine prefix, "regedit
// removed.reg" on Windows 9x). As regedit writes it: ANSI text in the
// machine's code page, CRLF line ends, a block a key, long hex data wrapped.
//
// Keys are named where they are stored (on a 64-bit Wine prefix a 32-bit
// program's keys lie under Software\Wow6432Node). String types take the code
// page's bytes (REGEDIT4 "hex(2)" and "hex(7)" data is ANSI, which Wine's
// regedit turns into UTF-16); a REG_SZ that is no plain string goes as
// "hex(1)" in the registry's own bytes (`ansiRegistry`: Windows 9x). What
// REGEDIT4 cannot say (a symbolic link, a name or string the code page cannot
// hold) is a comment saying so: "quorel-clean --undo" puts it back.
#ifndef QUOREL_PLATFORM_RECORD_REGEDIT_FILE_H_
#define QUOREL_PLATFORM_RECORD_REGEDIT_FILE_H_

#include <string>
#include <vector>

#include "text/CodePage.h"
#include "record/UndoRecord.h"

std::string RegeditFile(const std::vector<Removal>& removals, const CodePage& codePage,
                        bool ansiRegistry);

#endif  // QUOREL_PLATFORM_RECORD_REGEDIT_FILE_H_
