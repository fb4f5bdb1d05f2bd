// A Windows 9x drive as a machine: where its Windows folder is, and the
// registry files a run may never delete or rename.
#include <gtest/gtest.h>

#include "support/CregTestFiles.h"
#include "PlatformError.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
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
