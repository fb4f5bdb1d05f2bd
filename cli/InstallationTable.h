// The list of found installations as quorel-clean --list shows it to people:
// a table of each one's name, kind, traces and folder, why any cannot be
// cleaned, and how to clean one; or, when there is none, where it looked.
#ifndef QUOREL_CLI_INSTALLATION_TABLE_H_
#define QUOREL_CLI_INSTALLATION_TABLE_H_

#include <ostream>
#include <vector>

#include "finding/InstallationFinder.h"

void WriteInstallationTable(const std::vector<FoundInstallation>& found, std::ostream& out);

#endif  // QUOREL_CLI_INSTALLATION_TABLE_H_
