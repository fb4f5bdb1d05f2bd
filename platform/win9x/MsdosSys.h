// MSDOS.SYS in the root of a Windows 95/98/Me drive C: is a text file of
// start-up settings; its [Paths] section names the Windows folder (WinDir=).
#ifndef QUOREL_PLATFORM_WIN9X_MSDOS_SYS_H_
#define QUOREL_PLATFORM_WIN9X_MSDOS_SYS_H_

#include <string>
#include <string_view>

// The WinDir= of the [Paths] section of `text` (section and setting names in
// any letter case, spaces around the value dropped), or "C:\WINDOWS", where
// Windows puts itself unless told otherwise, when there is none. MS-DOS's own
// binary MSDOS.SYS has none.
std::string WindowsFolderIn(std::string_view text);

#endif  // QUOREL_PLATFORM_WIN9X_MSDOS_SYS_H_
