#include <gtest/gtest.h>

#include "support/CleanUpReport.h"
#include "PlatformError.h"
#include "support/TempFolder.h"
#include "support/TestMachine.h"

namespace {

constexpr HKEY HKCU = HKEY_CURRENT_USER;
constexpr HKEY HKLM = HKEY_LOCAL_MACHINE;
const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class InstallationRemovalTest : public ::testing::Test {
 protected:
  InstallationRemovalTest() : machine(prefix.DriveC().string()) {
    prefix.AddFolder("drive_c/windows");
    AddKey(machine, HKCU, "Software\\Wine");  // Software never becomes empty
  }

  // An installation record named by a "Quorel App Key" value.
  void Record(const std::string& appKey, const std::string& path,
              const std::string& product, const std::string& startMenu) {
    SetString(machine, HKCU, "Software\\Quorel", "Quorel App Key", appKey);
    SetString(machine, HKCU, "Software\\" + appKey, "Path", path);
    SetString(machine, HKCU, "Software\\" + appKey, "Product Name", product);
    SetString(machine, HKCU, "Software\\" + appKey, "Start Menu Folder", startMenu);
  }

  Lines Run(bool testOnly, bool removeDataFiles = true) {
    return AfterProjects(RunCleanUp(machine, errors, testOnly, removeDataFiles));
  }

  TempPrefix prefix;
  Machine machine;
  ErrorRecorder errors;
};

TEST_F(InstallationRemovalTest, RealRunRemovesFolderStartMenuUninstallEntryAndKeys) {
  Record("QuorelApp1", "C:\\Apps\\Vendor\\Quorel", "Quorel Phone", "Quorel");
  prefix.AddFile("drive_c/Apps/Vendor/Quorel/Quorel.exe");
  prefix.AddFile("drive_c/Apps/Vendor/Quorel/readme.txt");
  prefix.AddFile("drive_c/Apps/Other/keep.txt");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Quorel/Quorel.lnk");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Other.lnk");
  AddKey(machine, HKLM, kUninstall + "Quorel Phone");
  AddKey(machine, HKLM, kUninstall + "Other");
  AddKey(machine, HKLM, "Software\\QuorelApp1");
  SetString(machine, HKLM, "Software\\Microsoft\\Windows\\Help", "Quorel.hlp", "C:\\x\\");

  EXPECT_EQ(Run(false),
            (Lines{"Looking for Folder C:\\Apps\\Vendor\\Quorel\\",
                   "Deleting files:",
                   "    C:\\Apps\\Vendor\\Quorel\\Quorel.exe",
                   "    C:\\Apps\\Vendor\\Quorel\\readme.txt",
                   "Removed Folder C:\\Apps\\Vendor\\Quorel\\",
                   "Removed Folder C:\\Apps\\Vendor\\",
                   "Folder not removed: C:\\Apps\\",
                   "Looking for Folder C:\\windows\\Start Menu\\Programs\\Quorel\\",
                   "Deleting files:",
                   "    C:\\windows\\Start Menu\\Programs\\Quorel\\Quorel.lnk",
                   "Removed Folder C:\\windows\\Start Menu\\Programs\\Quorel\\",
                   "Folder not removed: C:\\windows\\Start Menu\\Programs\\",
                   "Removing key: HKEY_LOCAL_MACHINE\\" + kUninstall + "Quorel Phone",
                   "Removing key: HKEY_CURRENT_USER\\Software\\QuorelApp1",
                   "Removing value: HKEY_CURRENT_USER\\Software\\QuorelQuorel App Key",
                   "Removing key: HKEY_LOCAL_MACHINE\\Software\\QuorelApp1",
                   "Removing key: HKEY_CURRENT_USER\\Software\\Quorel",
                   "Removing value: HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Help\\Quorel.hlp"}));
  EXPECT_FALSE(prefix.Has("drive_c/Apps/Vendor"));
  EXPECT_TRUE(prefix.Has("drive_c/Apps/Other/keep.txt"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/Start Menu/Programs/Other.lnk"));
  EXPECT_TRUE(HasKey(machine, HKLM, kUninstall + "Other"));
  EXPECT_FALSE(HasKey(machine, HKCU, "Software\\Quorel"));
}

TEST_F(InstallationRemovalTest, TestRunListsFilesAndRemovesNothing) {
  Record("QuorelApp1", "C:\\Apps\\Quorel\\", "", "");
  prefix.AddFile("drive_c/Apps/Quorel/a.exe");
  prefix.AddFile("drive_c/Apps/Quorel/b.dat");
  EXPECT_EQ(Run(true), (Lines{"Looking for Folder C:\\Apps\\Quorel\\",
                              "Files to delete:",
                              "    C:\\Apps\\Quorel\\a.exe",
                              "    C:\\Apps\\Quorel\\b.dat",
                              "Folder not removed: C:\\Apps\\Quorel\\",
                              "Key to remove: HKEY_CURRENT_USER\\Software\\QuorelApp1",
                              "Value to remove: HKEY_CURRENT_USER\\Software\\QuorelQuorel App Key",
                              "Key to remove: HKEY_CURRENT_USER\\Software\\Quorel"}));
  EXPECT_TRUE(prefix.Has("drive_c/Apps/Quorel/a.exe"));
}

TEST_F(InstallationRemovalTest, KeptDataFilesAreListedAsRemaining) {
  Record("QuorelApp1", "C:\\Apps\\Quorel", "", "");
  prefix.AddFile("drive_c/Apps/Quorel/a.exe");
  Lines lines = Run(false, false);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
            (Lines{"Looking for Folder C:\\Apps\\Quorel\\", "Files remaning:",
                   "    C:\\Apps\\Quorel\\a.exe", "Folder not removed: C:\\Apps\\Quorel\\"}));
  EXPECT_TRUE(prefix.Has("drive_c/Apps/Quorel/a.exe"));
}

TEST_F(InstallationRemovalTest, SourceFilesOrFoldersGuardTheFolder) {
  for (const char* source : {"src/Main.CPP", "src/old.bpg/readme"}) {
    SCOPED_TRACE(source);
    TempPrefix sourcePrefix;
    Machine sourceMachine(sourcePrefix.DriveC().string());
    AddKey(sourceMachine, HKCU, "Software\\Wine");
    SetString(sourceMachine, HKCU, "Software\\Quorel", "Quorel App Key", "Dev");
    SetString(sourceMachine, HKCU, "Software\\Dev", "Path", "C:\\src");
    sourcePrefix.AddFile(std::string("drive_c/") + source);
    sourcePrefix.AddFile("drive_c/src/app.exe");
    Lines lines = AfterProjects(RunCleanUp(sourceMachine, errors, false));
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
              (Lines{"Looking for Folder C:\\src\\", "Source files found. Folder not deleted.",
                     "Removing key: HKEY_CURRENT_USER\\Software\\Dev"}));
    EXPECT_TRUE(sourcePrefix.Has("drive_c/src/app.exe"));
  }
}

TEST_F(InstallationRemovalTest, AFolderWithASubfolderStays) {
  Record("QuorelApp1", "C:\\Apps\\Quorel", "", "");
  prefix.AddFile("drive_c/Apps/Quorel/a.exe");
  prefix.AddFile("drive_c/Apps/Quorel/Data/user.db");
  Lines lines = Run(false);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
            (Lines{"Looking for Folder C:\\Apps\\Quorel\\", "Deleting files:",
                   "    C:\\Apps\\Quorel\\a.exe", "Folder not removed: C:\\Apps\\Quorel\\"}));
  EXPECT_TRUE(prefix.Has("drive_c/Apps/Quorel/Data/user.db"));
}

TEST_F(InstallationRemovalTest, PathsThatNameNoFolderOfTheirOwnAreIgnored) {
  // Folders every program shares, however spelled, relative paths, and Start
  // Menu names that lead to Start Menu\Programs itself or out of it: nothing
  // is reported or removed for them, and the rest of the removal goes on.
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Keep.lnk");
  prefix.AddFile("drive_c/windows/Start Menu/Keep.lnk");
  prefix.AddFile("drive_c/windows/win.ini");
  prefix.AddFile("drive_c/windows/system32/driver.sys");
  prefix.AddFile("drive_c/root.txt");
  const char* const paths[] = {
      "C:\\", "windows", "C:windows",
      // Drive roots that pass the five-character rule.
      "C:\\.\\", "C:\\..\\..\\", "C:\\windows\\..\\", "C:\\\\\\", "C:\\\\\\\\",
      // The Windows folder and the system folder.
      "c:\\WINDOWS", "C:\\windows\\.\\", "C:\\Program Files\\..\\windows",
      "C:\\windows\\system32", "C:\\Windows\\System32\\..\\system32\\"};
  const char* const startMenus[] = {
      "..", "..\\..", "Quorel\\..\\..", "\\windows", "C:\\windows",
      // Start Menu\Programs itself.
      ".", ".\\", ".\\.\\", "\\", "\\\\", "Quorel\\..", "Quorel\\..\\.", "..\\Programs"};
  for (const char* path : paths) {
    for (const char* startMenu : startMenus) {
      SCOPED_TRACE(std::string(path) + " / " + startMenu);
      Record("QuorelApp1", path, "Quorel Phone", startMenu);
      AddKey(machine, HKLM, kUninstall + "Quorel Phone");
      EXPECT_EQ(Run(false),
                (Lines{"Removing key: HKEY_LOCAL_MACHINE\\" + kUninstall + "Quorel Phone",
                       "Removing key: HKEY_CURRENT_USER\\Software\\QuorelApp1",
                       "Removing value: HKEY_CURRENT_USER\\Software\\QuorelQuorel App Key",
                       "Removing key: HKEY_CURRENT_USER\\Software\\Quorel"}));
    }
  }
  EXPECT_TRUE(prefix.Has("drive_c/windows/Start Menu/Programs/Keep.lnk"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/Start Menu/Keep.lnk"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/win.ini"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/system32/driver.sys"));
  EXPECT_TRUE(prefix.Has("drive_c/root.txt"));
}

// A folder of its own is reported as the record spells it, "." and ".."
// included (a Start Menu folder takes no "..").
TEST_F(InstallationRemovalTest, APathThroughDotsKeepsItsSpelling) {
  Record("QuorelApp1", "C:\\Apps\\.\\Quorel\\..\\Quorel", "", "Quorel\\.\\");
  prefix.AddFile("drive_c/Apps/Quorel/a.exe");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Quorel/Quorel.lnk");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Keep.lnk");
  Lines lines = Run(false);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 11),
            (Lines{"Looking for Folder C:\\Apps\\.\\Quorel\\..\\Quorel\\",
                   "Deleting files:",
                   "    C:\\Apps\\Quorel\\a.exe",
                   "Removed Folder C:\\Apps\\.\\Quorel\\..\\Quorel\\",
                   "Removed Folder C:\\Apps\\.\\Quorel\\..\\",
                   "Folder not removed: C:\\Apps\\.\\Quorel\\",
                   "Looking for Folder C:\\windows\\Start Menu\\Programs\\Quorel\\.\\",
                   "Deleting files:",
                   "    C:\\windows\\Start Menu\\Programs\\Quorel\\Quorel.lnk",
                   "Removed Folder C:\\windows\\Start Menu\\Programs\\Quorel\\.\\",
                   "Folder not removed: C:\\windows\\Start Menu\\Programs\\Quorel\\"}));
  EXPECT_FALSE(prefix.Has("drive_c/Apps"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/Start Menu/Programs/Keep.lnk"));
}

TEST_F(InstallationRemovalTest, AppKeyValuesAndMissingKeys) {
  // Only names holding "Quorel App Key" in that letter case count; a missing
  // application key still has its value and machine-wide key removed.
  SetString(machine, HKCU, "Software\\Quorel", "quorel app key", "Lower");
  SetString(machine, HKCU, "Software\\Quorel", "Old Quorel App Key 2", "Gone");
  AddKey(machine, HKCU, "Software\\Lower");
  AddKey(machine, HKLM, "Software\\Gone");
  EXPECT_EQ(Run(false),
            (Lines{"Removing value: HKEY_CURRENT_USER\\Software\\QuorelOld Quorel App Key 2",
                   "Removing key: HKEY_LOCAL_MACHINE\\Software\\Gone",
                   "Removing key: HKEY_CURRENT_USER\\Software\\Quorel"}));
  EXPECT_TRUE(HasKey(machine, HKCU, "Software\\Lower"));
}

TEST_F(InstallationRemovalTest, MarkedVendorKeys) {
  SetString(machine, HKCU, "Software\\Druma Soft", "Quorel Application", "1");
  SetString(machine, HKCU, "Software\\Druma Soft\\Settings", "x", "1");
  SetString(machine, HKCU, "Software\\Ostrel", "Quorel Application", "1");
  SetString(machine, HKCU, "Software\\Ostrel", "Path", "C:\\Ostrel");
  prefix.AddFile("drive_c/Ostrel/o.exe");
  EXPECT_EQ(Run(false), (Lines{"Removing key: HKEY_CURRENT_USER\\Software\\Druma Soft",
                               "Looking for Folder C:\\Ostrel\\",
                               "Deleting files:",
                               "    C:\\Ostrel\\o.exe",
                               "Removed Folder C:\\Ostrel\\",
                               "Folder not removed: C:\\",
                               "Removing key: HKEY_CURRENT_USER\\Software\\Ostrel"}));
}

TEST_F(InstallationRemovalTest, ANonStringPathEndsTheRun) {
  SetString(machine, HKCU, "Software\\Ostrel Blue Pike\\Wavecrest", "v", "1");
  SetString(machine, HKCU, "Software\\Quorel", "Quorel App Key", "QuorelApp1");
  SetDword(machine, HKCU, "Software\\QuorelApp1", "Path", 1);
  try {
    RunCleanUp(machine, errors, false);
    ADD_FAILURE() << "the run went on";
  } catch (const PlatformError& error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'Path'");
  }
  EXPECT_FALSE(HasKey(machine, HKCU, "Software\\Ostrel Blue Pike"));
  EXPECT_TRUE(HasKey(machine, HKCU, "Software\\QuorelApp1"));
}

}  // namespace
