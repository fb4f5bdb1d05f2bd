// The JSON that quorel-clean writes for scripts with --json: of a run, and of
// the list of installations (--list). Its shape is versioned (kJsonVersion)
// and documented in README.md, the manual page and the schemas in
// docs/json/; a change that could break a script reading it takes a new
// version.
//
// A run:
//   {"format": "quorel-clean run", "version": 1,
//    "machine": {"kind": "wine-prefix" | "win9x-drive" | "win9x-image", "folder": F,
//                "user": U},
//    "mode": "test" | "real", "exit_status": 0 | 1 | 2, "changed": bool,
//    "errors": [message...],
//    "items": [{"section": S, "kind": K, "path": P, "done": bool}...]}
// The list:
//   {"format": "quorel-clean list", "version": 1,
//    "installations": [{"name": N, "kind": K, "machine": "wine-prefix" |
//      "win9x-drive" | "win9x-image", "folder": F, "user": U, "traces": n | null,
//      "problem": message | null}...],
//    "problems": ["<file>: <why>"...]}   (the managers' files not read)
// Text that is not UTF-8 (a folder's name) has its bad bytes replaced.
#ifndef QUOREL_RUNNING_JSON_OUTPUT_H_
#define QUOREL_RUNNING_JSON_OUTPUT_H_

#include <string>
#include <vector>

#include "running/CommandLine.h"
#include "finding/InstallationFinder.h"
#include "engine/ReportItem.h"

inline constexpr int kJsonVersion = 1;

// A run of the installation `request` names that ended with `exitStatus`,
// having shown `errors` and reported `items`. `changed`: a real run that
// reported something done.
std::string RunJson(const RunRequest& request, int exitStatus,
                    const std::vector<std::string>& errors, const std::vector<ReportItem>& items);

std::string ListJson(const std::vector<FoundInstallation>& found, const std::vector<std::string>& problems);

#endif  // QUOREL_RUNNING_JSON_OUTPUT_H_
