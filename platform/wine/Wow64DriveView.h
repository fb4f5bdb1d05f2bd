// Wow64DriveView is drive C: of a 64-bit Wine prefix as a 32-bit program in
// it sees it: Wine's WOW64 file-name redirection. Below C:\windows,
// - "system32" is "syswow64", except its folders catroot, catroot2,
//   driversstore, drivers\etc, logfiles and spool, which stay 64-bit;
// - "sysnative" is the 64-bit "system32";
// - "regedit.exe" is "syswow64\regedit.exe".
// Names compare without regard to letter case. GetSystemDirectory still
// answers "C:\windows\system32", as Wine answers a 32-bit program.
#ifndef QUOREL_PLATFORM_WINE_WOW64_DRIVE_VIEW_H_
#define QUOREL_PLATFORM_WINE_WOW64_DRIVE_VIEW_H_

#include "drive/DriveView.h"

class Wow64DriveView : public DriveView {
 public:
  std::vector<std::u16string> Components(const WindowsPath& path) const override;
};

#endif  // QUOREL_PLATFORM_WINE_WOW64_DRIVE_VIEW_H_
