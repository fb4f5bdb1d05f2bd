// The program as the user starts it: it opens the installation the command
// line names (a Windows 9x drive with --drive, else a Wine prefix: --prefix,
// $WINEPREFIX, else $HOME/.wine); when that cannot be cleaned it says why in
// a message box, naming the folder and how to choose another, and ends;
// otherwise it shows the wizard window and runs the event loop until the
// window closes. An error that escapes is shown in a message box. Needs a
// QApplication.
#ifndef QUOREL_WIZARD_PROGRAM_ENTRY_H_
#define QUOREL_WIZARD_PROGRAM_ENTRY_H_

#include "frontend/CommandLine.h"

// Returns the exit code, which is always 0.
int RunProgram(const RunRequest& request);

#endif  // QUOREL_WIZARD_PROGRAM_ENTRY_H_
