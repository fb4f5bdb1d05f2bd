// The program as the user starts it: it finds the prefix to clean (the one the
// command line names, else $WINEPREFIX, else $HOME/.wine); when that holds no
// installation it says so in a message box, naming the folder and how to
// choose another, and ends; otherwise it shows the wizard window and runs the
// event loop until the window closes. An error that escapes is shown in a
// message box. Needs a QApplication.
#ifndef QUOREL_WIZARD_PROGRAM_ENTRY_H_
#define QUOREL_WIZARD_PROGRAM_ENTRY_H_

#include "CommandLine.h"

// Returns the exit code, which is always 0.
int RunProgram(const RunRequest& request);

#endif  // QUOREL_WIZARD_PROGRAM_ENTRY_H_
