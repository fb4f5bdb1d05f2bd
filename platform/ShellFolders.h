// ShellFolders tells where the shell of a machine keeps the Programs folders
// of the Start Menu, the user's and the all-users' one, as the shell answers
// a program that asks for them (SHGetFolderPath with CSIDL_PROGRAMS and
// CSIDL_COMMON_PROGRAMS):
// - the value "Programs" of HKEY_CURRENT_USER, or "Common Programs" of
//   HKEY_LOCAL_MACHINE, in the key
//   Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders;
// - else the same value in ...\Explorer\User Shell Folders, its environment
//   variables expanded;
// - else the kind's default, in the same form.
// The registry is read as stored, not as the machine's program sees it: the
// shell answers 32-bit and 64-bit programs alike, and a 64-bit Wine prefix
// keeps these keys of HKEY_LOCAL_MACHINE in its 64-bit view only.
//
// The environment is the one the machine gives its programs: SystemRoot and
// windir (the Windows folder) and SystemDrive, then the values of the key
// HKEY_LOCAL_MACHINE System\CurrentControlSet\Control\Session Manager\Environment,
// ALLUSERSPROFILE, ProgramData and PUBLIC from
// HKEY_LOCAL_MACHINE Software\Microsoft\Windows NT\CurrentVersion\ProfileList,
// and the values of HKEY_CURRENT_USER Environment and Volatile Environment;
// a later one wins, and each is expanded by those before it. Names compare
// without regard to letter case. A text that names another variable names no
// folder.
#ifndef QUOREL_PLATFORM_SHELL_FOLDERS_H_
#define QUOREL_PLATFORM_SHELL_FOLDERS_H_

#include <string>
#include <vector>

#include "drive/Drive.h"
#include "registry/Registry.h"
#include "text/CodePage.h"

class ShellFolders {
 public:
  // What the machine's shell falls back to, written as User Shell Folders
  // would hold it ("%windir%\Start Menu\Programs"); empty for none.
  struct Defaults {
    std::u16string programs;
    std::u16string commonPrograms;
  };

  // All three must outlive it; they are read at each call.
  ShellFolders(Registry& registry, const CodePage& codePage, const Drive& drive)
      : registry_(registry), codePage_(codePage), drive_(drive) {}

  void SetDefaults(Defaults defaults) { defaults_ = std::move(defaults); }

  // The user's Programs folder, then the all-users' one, each as the machine
  // names it (ANSI text in its code page); one the machine names in no way is
  // left out. Whether a folder exists is for the caller to find out.
  std::vector<std::string> ProgramsFolders() const;

 private:
  Registry& registry_;
  const CodePage& codePage_;
  const Drive& drive_;
  Defaults defaults_;
};

#endif  // QUOREL_PLATFORM_SHELL_FOLDERS_H_
