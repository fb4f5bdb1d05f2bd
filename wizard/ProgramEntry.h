// The program as the user starts it. It opens the installation the command
// line names (a Windows 9x drive with --drive, a Wine prefix with --prefix);
// when that cannot be cleaned it says why in a message box, naming the folder
// and how to choose another, and ends. Without either it finds the
// installations this user has (see InstallationFinder.h) and makes a test run
// of each: it opens the one that holds traces when there is exactly one, and
// otherwise lets the user pick one in the chooser (InstallationChooser),
// which comes back when the one picked cannot be opened; Cancel ends the
// program. Then it shows the wizard window, its title naming the
// installation, and runs the event loop until the window closes. An error
// that escapes is shown in a message box. Needs a QApplication.
#ifndef QUOREL_WIZARD_PROGRAM_ENTRY_H_
#define QUOREL_WIZARD_PROGRAM_ENTRY_H_

#include "running/CommandLine.h"

// Opens and finds installations for the user `environment` describes.
// Returns the exit code, which is always 0.
int RunProgram(const RunRequest& request, const Environment& environment);

#endif  // QUOREL_WIZARD_PROGRAM_ENTRY_H_
