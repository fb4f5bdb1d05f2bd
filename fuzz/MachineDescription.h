// A machine described as text, for the engine fuzzer and its seeds: the
// registry in the REGEDIT4 form that `regedit` exports and `wine reg import`
// reads, plus lines that put files on drive C:. Reading is lax: a line that
// cannot be read is skipped, so that every input describes some machine.
//
//   [HKEY_LOCAL_MACHINE\path], [HKEY_CURRENT_USER\path]
//                       the key that the following values go to, made with its
//                       parents; any other root makes the values go nowhere
//   "name"="text"       REG_SZ; \\ and \" are escapes in names and text
//   "name"=dword:1a     REG_DWORD
//   "name"=hex:01,02    REG_BINARY
//   "name"=hex(N):01,02 a value of type N (hex), of any size
//   @=...               the default value
//   +C:\folder\file     a file on drive C:; with a final "\" a folder
//   ACP=932             the code page of the machine and of the lines below
// Key names and folder names that Windows cannot hold are skipped.
#ifndef QUOREL_FUZZ_MACHINE_DESCRIPTION_H_
#define QUOREL_FUZZ_MACHINE_DESCRIPTION_H_

#include <filesystem>
#include <string_view>

#include "Machine.h"

// Fills `machine` (fresh, and on the drive `driveC`) from `text`; files are
// made only when `makeFiles` (a second machine on the same drive needs only
// the registry).
void BuildMachine(std::string_view text, Machine& machine,
                  const std::filesystem::path& driveC, bool makeFiles);

#endif  // QUOREL_FUZZ_MACHINE_DESCRIPTION_H_
