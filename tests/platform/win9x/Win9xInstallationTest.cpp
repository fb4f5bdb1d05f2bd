// A Windows 9x drive as a machine: where its Windows folder is, and the
// registry files a run may never delete or rename.
#include <gtest/gtest.h>

#include "support/CregTestFiles.h"
#include "PlatformError.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "win9x/CregFile.h"
#include "win9x/MsdosSys.h"
#include "win9x/Win9xInstallation.h"

namespace {

// The Windows Me hives in `windows` of a temporary drive.
void AddWindows(TempFolder& drive, const std::string& windows) {
  for (const char* name : {"SYSTEM.DAT", "USER.DAT"})
    drive.AddFile(windows + "/" + name, ReadFile(Win9xDataPath(name)));
}

std::string Answer(unsigned (Drive::*ask)(char*, unsigned) const, const Drive& drive) {
  char buffer[261];
  const unsigned length = (drive.*ask)(buffer, sizeof buffer);
  return std::string(buffer, length);
}

struct WindowsFolderCase {
  const char* msdosSys;  // null: none
  const char* folderOnDisk;
  const char* windows;  // what GetWindowsDirectory answers
};

const WindowsFolderCase kWindowsFolders[] = {
    {nullptr, "WINDOWS", "C:\\WINDOWS"},
    {nullptr, "windows", "C:\\WINDOWS"},
    {"[Paths]\r\nWinDir=C:\\WIN98\r\nWinBootDir=C:\\WIN98\r\n", "Win98", "C:\\WIN98"},
    {"[Options]\r\nWinDir=C:\\NOTHERE\r\n[paths]\r\n  windir = c:\\os\\win\\ \r\n", "OS/WIN", "c:\\os\\win"},
    {"[Paths]\r\nUninstallDir=C:\\\r\n", "WINDOWS", "C:\\WINDOWS"},
    {"\x01\x02 MS-DOS binary", "WINDOWS", "C:\\WINDOWS"},
};

TEST(Win9xInstallationTest, TheWindowsFolderIsTheOneMsdosSysNames) {
  for (const WindowsFolderCase& test : kWindowsFolders) {
    SCOPED_TRACE(test.windows);
    TempFolder drive;
    if (test.msdosSys != nullptr) drive.AddFile("MSDOS.SYS", test.msdosSys);
    AddWindows(drive, test.folderOnDisk);
    Win9xInstallation installation(drive.Folder().string());
    const Drive& c = installation.machine().drive;
    EXPECT_EQ(Answer(&Drive::GetWindowsDirectory, c), test.windows);
    EXPECT_EQ(Answer(&Drive::GetSystemDirectory, c), std::string(test.windows) + "\\SYSTEM");
  }
}

TEST(Win9xInstallationTest, MsdosSysIsReadAsWindowsReadsIt) {
  EXPECT_EQ(WindowsFolderIn(""), "C:\\WINDOWS");
  EXPECT_EQ(WindowsFolderIn("[Paths]\nWinDir=D:\\W"), "D:\\W");
  EXPECT_EQ(WindowsFolderIn("[Paths]\r\nWinDir=\r\n"), "C:\\WINDOWS");
  EXPECT_EQ(WindowsFolderIn("WinDir=C:\\OUTSIDE\r\n[Paths]\r\n"), "C:\\WINDOWS");
  EXPECT_EQ(WindowsFolderIn("[Paths]\r\nWinDirectory=C:\\X\r\nWINDIR=C:\\Y"), "C:\\Y");
}

TEST(Win9xInstallationTest, TheRegistryFilesAreNeverDeletedOrRenamed) {
  TempFolder drive;
  AddWindows(drive, "WINDOWS");
  drive.AddFile("WINDOWS/CLASSES.DAT", "classes");
  drive.AddFile("WINDOWS/WIN.INI", "ini");
  Win9xInstallation installation(drive.Folder().string());
  Drive& c = installation.machine().drive;

  ASSERT_TRUE(c.SetCurrentDirectory("C:\\WINDOWS"));
  for (const char* name : {"system.dat", "C:\\WINDOWS\\USER.DAT", "Classes.Dat", "..\\windows\\user.dat"}) {
    EXPECT_TRUE(c.FileExists(name)) << name;
    EXPECT_FALSE(c.DeleteFile(name)) << name;
    EXPECT_FALSE(c.RenameFile(name, "C:\\WINDOWS\\OLD.DAT")) << name;
  }
  EXPECT_FALSE(c.RenameFile("C:\\WINDOWS", "C:\\OLDWIN"));
  for (const char* name : {"SYSTEM.DAT", "USER.DAT", "CLASSES.DAT"})
    EXPECT_TRUE(drive.Has(std::string("WINDOWS/") + name)) << name;
  // Anything else goes as on any drive.
  EXPECT_TRUE(c.DeleteFile("win.ini"));
  EXPECT_FALSE(drive.Has("WINDOWS/WIN.INI"));
}

// A profile's USER.DAT whose one top-level key is not named like the user is
// read through that key. Without a folder in ProfileList the profile is the
// Windows folder's Profiles\<name>, and where its Shell Folders say nothing
// its Start Menu is the profile's own.
TEST(Win9xInstallationTest, AProfilesOnlyTopKeyIsTheUser) {
  TempFolder drive;
  AddWindows(drive, "WINDOWS");
  CregImage user = LoadCregFile(Win9xDataPath("USER.DAT"));
  user.DeleteKey(user.FindSubKey(CregImage::kRoot, "Software"));
  const CregImage::KeyIndex shell =
      FindKey(user, ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
  for (size_t i = user.ValueCount(shell); i-- > 0;)
    if (user.Value(shell, i).name == "Programs") user.DeleteValue(shell, i);
  std::vector<TreePart> added;
  AddKeyPath(user, ".DEFAULT\\Software\\Carol's", added);
  drive.AddFolder("WINDOWS/Profiles/Carol");
  SaveCregFile(user, (drive.Folder() / "WINDOWS/Profiles/Carol/USER.DAT").string());

  Win9xInstallation installation(drive.Folder().string(), "carol");
  Machine& machine = installation.machine();
  EXPECT_NE(machine.registry.Find(machine.registry.CurrentUser(), u"Software\\Carol's"), nullptr);
  EXPECT_EQ(machine.shellFolders.ProgramsFolders(),
            (std::vector<std::string>{"C:\\WINDOWS\\Profiles\\Carol\\Start Menu\\Programs",
                                      "C:\\WINDOWS\\All Users\\Start Menu\\Programs"}));
  // The profile's file is as much in use as the others.
  EXPECT_FALSE(machine.drive.DeleteFile("C:\\WINDOWS\\PROFILES\\CAROL\\USER.DAT"));
}

TEST(Win9xInstallationTest, AnotherRealRunOnTheDriveIsRefused) {
  TempFolder drive;
  AddWindows(drive, "WINDOWS");
  Win9xInstallation first(drive.Folder().string());
  Win9xInstallation second(drive.Folder().string());
  first.ClaimForRealRun();
  first.ClaimForRealRun();
  EXPECT_THROW(second.ClaimForRealRun(), PlatformError);
}

}  // namespace
