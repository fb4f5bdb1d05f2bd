// Where the shell of a machine keeps the Programs folders of the Start Menu:
// the registry's word, the environment it expands, the kind's defaults, and
// what the real hives of a Wine prefix and of Windows Me say.
#include "ShellFolders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Machine.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestMachine.h"
#include "win9x/Win9xInstallation.h"
#include "wine/WinePrefix.h"
#include "wine/Wow64RegistryView.h"

namespace {

using Folders = std::vector<std::string>;

// Both key paths are without a root, because the cases use them under HKEY_CURRENT_USER for the
// user's folder and under HKEY_LOCAL_MACHINE for the common one.
const char kShell[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kUserShell[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// One registry value to store before a case runs. The text is stored as string data whatever the
// type says, which lets a case give a REG_DWORD value the bytes of a string.
struct Value {
  HKEY root;
  std::string key;
  std::string name;
  uint32_t type;
  std::u16string text;
};

// Stores one value under its key. The value's name goes through the machine's code page to UTF-16,
// while its text is UTF-16 already.
void Set(Machine& machine, const Value& value) {
  AddKey(machine, value.root, value.key)
      .SetValue(machine.codePage.ToUtf16(value.name), value.type, StringData(value.text));
}

// One machine's registry and defaults, with the folders expected from them. The user's Programs
// folder comes before the common one, and a folder that can't be determined is left out instead of
// appearing as an empty string.
struct Case {
  const char* what;
  std::vector<Value> values;
  ShellFolders::Defaults defaults;
  Folders folders;
};

// These values refer to further variables: windir needs SystemRoot and ProgramData needs
// SystemDrive. Neither is stored here, so the machine has to supply both while it expands the
// text.
const Value kWineEnvironment[] = {
    {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\Environment", "windir",
     REG_EXPAND_SZ, u"%SystemRoot%"},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", "ProgramData",
     REG_EXPAND_SZ, u"%SystemDrive%\\ProgramData"},
    {HKEY_CURRENT_USER, "Volatile Environment", "USERPROFILE", REG_SZ, u"C:\\users\\me"},
};

// Takes the list by value and puts the environment in front, so a case's own values are stored
// after it.
std::vector<Value> WithWineEnvironment(std::vector<Value> values) {
  values.insert(values.begin(), std::begin(kWineEnvironment), std::end(kWineEnvironment));
  return values;
}

// The table is built from kWineEnvironment when the program starts, so it must stay below that
// array in this file. In the second case %ALLUSERSPROFILE% becomes C:\ProgramData and %windir%
// becomes C:\windows by way of %SystemRoot%. In the third, %menus% takes the user's C:\User, and
// the single % after 100 stays. In the fourth, USERPROFILE is unknown, so the whole value is
// dropped for the default, and the REG_DWORD value is not taken as a path.
const Case kCases[] = {
    {"Shell Folders win",
     WithWineEnvironment({{HKEY_CURRENT_USER, kShell, "Programs", REG_SZ, u"D:\\Menu"},
                          {HKEY_CURRENT_USER, kUserShell, "Programs", REG_EXPAND_SZ, u"%USERPROFILE%\\x"},
                          {HKEY_LOCAL_MACHINE, kShell, "Common Programs", REG_SZ, u"C:\\All\\Programs"}}),
     {u"%windir%\\Default", u""},
     {"D:\\Menu", "C:\\All\\Programs"}},
    {"User Shell Folders expanded as the machine expands them",
     WithWineEnvironment(
         {{HKEY_CURRENT_USER, kShell, "Programs", REG_SZ, u""},
          {HKEY_CURRENT_USER, kUserShell, "Programs", REG_EXPAND_SZ, u"%UserProfile%\\Start Menu\\Programs"},
          {HKEY_LOCAL_MACHINE, kUserShell, "Common Programs", REG_EXPAND_SZ,
           u"%ALLUSERSPROFILE%\\Menu;%windir%"}}),
     {},
     {"C:\\users\\me\\Start Menu\\Programs", "C:\\ProgramData\\Menu;C:\\windows"}},
    {"the user's environment over the machine's, a lone % as it is",
     {{HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\Environment", "Menus",
       REG_SZ, u"C:\\Machine"},
      {HKEY_CURRENT_USER, "Environment", "MENUS", REG_SZ, u"C:\\User"},
      {HKEY_CURRENT_USER, kUserShell, "Programs", REG_EXPAND_SZ, u"%menus%\\100%"}},
     {},
     {"C:\\User\\100%"}},
    {"a variable the machine lacks: the default",
     {{HKEY_CURRENT_USER, kUserShell, "Programs", REG_EXPAND_SZ, u"%USERPROFILE%\\Programs"},
      {HKEY_LOCAL_MACHINE, kShell, "Common Programs", REG_DWORD, u"xx"}},
     {u"%windir%\\Start Menu\\Programs", u"%windir%\\All Users\\Start Menu\\Programs"},
     {"C:\\windows\\Start Menu\\Programs", "C:\\windows\\All Users\\Start Menu\\Programs"}},
    {"no word and no default: none", {}, {u"", u"%Nowhere%\\Programs"}, {}},
};

TEST(ShellFoldersTest, TheRegistryThenTheEnvironmentThenTheDefault) {
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.what);
    // A new machine for each case, so no value or default carries over to the next.
    TestMachine machine;
    for (const Value& value : test.values) Set(machine, value);
    machine.shellFolders.SetDefaults(test.defaults);
    // Compares the whole list, so the order and the absence of extra folders are checked as well.
    EXPECT_EQ(machine.shellFolders.ProgramsFolders(), test.folders);
  }
}

// The shell answers for every program: a 32-bit program on a 64-bit prefix,
// whose view has no Explorer key in HKEY_LOCAL_MACHINE, gets the same folders.
TEST(ShellFoldersTest, TheRegistryIsReadAsStored) {
  TestMachine machine;
  // Gives the 32-bit branch a CurrentVersion key with no Explorer below it. A lookup that went
  // through the 32-bit view would find no Common Programs there.
  AddKey(machine, HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion");
  Set(machine, {HKEY_LOCAL_MACHINE, kShell, "Common Programs", REG_SZ, u"C:\\ProgramData\\Programs"});
  // The view goes in after the value is stored, so the value lies under the plain Software key and
  // only the lookup happens with the view in place.
  machine.registry.SetView(std::make_unique<Wow64RegistryView>(machine.registry));
  EXPECT_EQ(machine.shellFolders.ProgramsFolders(), Folders{"C:\\ProgramData\\Programs"});
}

TEST(ShellFoldersTest, WhatTheRealHivesSay) {
  TempPrefix prefix;
  // The hives are copied into a temporary prefix, so the test works on copies and not on the test
  // data.
  for (const char* hive : {"system.reg", "user.reg"})
    prefix.AddFile(hive, ReadFile(std::string(TEST_DATA_DIR) + "/wine-prefix/" + hive));
  prefix.AddFolder("drive_c");
  // Built only after the hives and drive_c are in place, since the folders expected below come
  // from them.
  WinePrefix wine(prefix.Folder().string());
  EXPECT_EQ(wine.machine().shellFolders.ProgramsFolders(),
            (Folders{"C:\\users\\root\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
                     "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"}));

  // Windows Me names the default user's; the all-users' is the default.
  TempFolder drive;
  // Both files go into the WINDOWS folder of the drive, and the installation is then given the
  // folder above it.
  for (const char* name : {"SYSTEM.DAT", "USER.DAT"})
    drive.AddFile(std::string("WINDOWS/") + name, ReadFile(std::string(TEST_DATA_DIR) + "/win9x/" + name));
  Win9xInstallation me(drive.Folder().string());
  // The two folders come from different sources, so this checks that a default can fill in for one
  // folder while the registry names the other.
  EXPECT_EQ(me.machine().shellFolders.ProgramsFolders(),
            (Folders{"C:\\WINDOWS\\Start Menu\\Programs", "C:\\WINDOWS\\All Users\\Start Menu\\Programs"}));
}

}  // namespace
