/*
 * Runs the whole clean-up on a simulated machine and compares its report, line by line, with an
 * expected list, then looks at what is left on the drive and in the registry. The drive is a
 * temporary folder; the registry belongs to the test machine. A test first writes an installation
 * record, files and keys, then calls the run, then checks both the lines and the remains. The
 * lists are ordered, so they also fix the sequence of the removal: program folder, Start Menu
 * folders, uninstall entry, application key, its value, machine-wide key, vendor key, help entry.
 * State persists between runs within one test, so a real run must come after a test run that needs
 * the same files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/CleanUpReport.h"
#include "PlatformError.h"
#include "support/TempFolder.h"
#include "support/TestMachine.h"
#include "wine/Wow64DriveView.h"

namespace {

constexpr HKEY HKCU = HKEY_CURRENT_USER;
constexpr HKEY HKLM = HKEY_LOCAL_MACHINE;
// Ends in a backslash so that a product name can be appended as the name of the subkey.
const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// GoogleTest builds a new fixture for each test, so drive, registry and recorded errors start
// afresh there, but not between two runs inside one test.
class InstallationRemovalTest : public ::testing::Test {
 protected:
  InstallationRemovalTest() : machine(prefix.DriveC().string()) {
    prefix.AddFolder("drive_c/windows");
    AddKey(machine, HKCU, "Software\\Wine");  // Software never becomes empty
  }

  // An installation record named by a "Quorel App Key" value.
  void Record(const std::string& appKey, const std::string& path,
              const std::string& product, const std::string& startMenu) {
    // The data of this value is the link to the record: with "QuorelApp1" the run goes on to read
    // Software\QuorelApp1. The other three values are written even when empty, and an empty one
    // stands for a record without that part: no folder is looked for and no uninstall entry is
    // named. A real run removes what is written here, so a test that runs again has to call this
    // again.
    SetString(machine, HKCU, "Software\\Quorel", "Quorel App Key", appKey);
    SetString(machine, HKCU, "Software\\" + appKey, "Path", path);
    SetString(machine, HKCU, "Software\\" + appKey, "Product Name", product);
    SetString(machine, HKCU, "Software\\" + appKey, "Start Menu Folder", startMenu);
  }

  // AfterProjects cuts the report down to what follows the project sections, so index 0 of the
  // result is the first line about an installation. Tests that compare a range from begin() rely
  // on this.
  Lines Run(bool testOnly, bool removeDataFiles = true) {
    return AfterProjects(RunCleanUp(machine, errors, testOnly, removeDataFiles));
  }

  // Has to stay above machine: members are constructed in the order of declaration, and machine is
  // given the path of this folder's drive.
  TempPrefix prefix;
  TestMachine machine;
  ErrorRecorder errors;
};

// The recorded path has no final backslash, yet the report adds one. After the folder itself the
// run climbs: Vendor held nothing else and goes too, while Apps still holds Other, so the climb
// ends there with a "not removed" line. The same happens below Start Menu\Programs, where
// Other.lnk remains.
TEST_F(InstallationRemovalTest, RealRunRemovesFolderStartMenuUninstallEntryAndKeys) {
  Record("QuorelApp1", "C:\\Apps\\Vendor\\Quorel", "Quorel Phone", "Quorel");
  prefix.AddFile("drive_c/Apps/Vendor/Quorel/Quorel.exe");
  prefix.AddFile("drive_c/Apps/Vendor/Quorel/readme.txt");
  prefix.AddFile("drive_c/Apps/Other/keep.txt");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Quorel/Quorel.lnk");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Other.lnk");
  // The uninstall entry is found by the record's product name. The neighbouring entry shares the
  // parent key but not the name, and must survive.
  AddKey(machine, HKLM, kUninstall + "Quorel Phone");
  AddKey(machine, HKLM, kUninstall + "Other");
  // The machine-wide key has the same name as the application key, taken from the data of the
  // "Quorel App Key" value.
  AddKey(machine, HKLM, "Software\\QuorelApp1");
  // Nothing in the record points to this value; the run looks for it by itself and reports it
  // last.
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

// A test run uses other headings ("Files to delete:", "Key to remove:") but walks the same steps.
// The files are still there, so the folder counts as not removed and there is no climb to Apps.
// The path is recorded with its final backslash here and must not get a second one. Without a
// machine-wide key or a help value there are no lines for them.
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

// With removeDataFiles off, a real run leaves the file in place and lists it under a heading of
// its own; the folder then still holds something and stays.
TEST_F(InstallationRemovalTest, KeptDataFilesAreListedAsRemaining) {
  Record("QuorelApp1", "C:\\Apps\\Quorel", "", "");
  prefix.AddFile("drive_c/Apps/Quorel/a.exe");
  Lines lines = Run(false, false);
  // The registry lines that follow are left out of the comparison, as this test is about the
  // folder.
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
            (Lines{"Looking for Folder C:\\Apps\\Quorel\\", "Files remaning:",
                   "    C:\\Apps\\Quorel\\a.exe", "Folder not removed: C:\\Apps\\Quorel\\"}));
  EXPECT_TRUE(prefix.Has("drive_c/Apps/Quorel/a.exe"));
}

// One source file is enough to keep the entire folder, app.exe included, but the registry part of
// the removal still goes on.
TEST_F(InstallationRemovalTest, SourceFilesOrFoldersGuardTheFolder) {
  // The first case is a source file with its extension in capitals, so letter case must not
  // matter. In the second it is a folder whose name has the source extension, while the file
  // inside is an ordinary one.
  for (const char* source : {"src/Main.CPP", "src/old.bpg/readme"}) {
    SCOPED_TRACE(source);
    // Each case needs its own drive and registry: the real run removes the record, and Main.CPP
    // from the first case would go on guarding the folder in the second.
    TempPrefix sourcePrefix;
    TestMachine sourceMachine(sourcePrefix.DriveC().string());
    // Repeats by hand what the fixture's constructor does for its own machine, since this machine
    // does not pass through it.
    AddKey(sourceMachine, HKCU, "Software\\Wine");
    SetString(sourceMachine, HKCU, "Software\\Quorel", "Quorel App Key", "Dev");
    SetString(sourceMachine, HKCU, "Software\\Dev", "Path", "C:\\src");
    sourcePrefix.AddFile(std::string("drive_c/") + source);
    sourcePrefix.AddFile("drive_c/src/app.exe");
    Lines lines = AfterProjects(RunCleanUp(sourceMachine, errors, false));
    // The key line straight after the notice shows that no file list and no "Removed Folder" line
    // came between them.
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
  // Folders every program shares, however spelled or reached, relative
  // paths, and Start Menu names that lead to Start Menu\Programs itself, out
  // of it or into another program's folder: nothing is reported or removed
  // for them, and the rest of the removal goes on. The program sees the drive
  // as a 32-bit program sees a 64-bit prefix.
  machine.drive.SetView(std::make_unique<Wow64DriveView>());
  // These files are witnesses: there is one in each folder that a wrongly accepted path could lead
  // to, and the end of the test checks that they are still there.
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Keep.lnk");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Accessories/Notepad.lnk");
  prefix.AddFile("drive_c/windows/Start Menu/Keep.lnk");
  prefix.AddFile("drive_c/windows/win.ini");
  prefix.AddFile("drive_c/windows/system32/driver.sys");
  prefix.AddFile("drive_c/windows/syswow64/driver32.sys");
  prefix.AddFile("drive_c/windows/Fonts/font.ttf");
  prefix.AddFile("drive_c/windows/inf/machine.inf");
  // The spelling C:\Apps\System gives no hint of a system folder, so the run has to judge the
  // folder a path reaches and not its text. The link to the drive's root below does the same for
  // C:\.
  prefix.AddLink("drive_c/Apps/System", prefix.DriveC() / "windows" / "system32");
  prefix.AddLink("drive_c/Apps/Root", prefix.DriveC());
  prefix.AddFile("drive_c/root.txt");
  // The first three are the root and two relative paths: "windows" has no drive, and "C:windows"
  // has a drive but no backslash after it.
  const char* const paths[] = {
      "C:\\", "windows", "C:windows",
      // Drive roots that pass the five-character rule.
      "C:\\.\\", "C:\\..\\..\\", "C:\\windows\\..\\", "C:\\\\\\", "C:\\\\\\\\", "C:\\Apps\\Root",
      // The Windows folder and the folders in it, as any program names them.
      "c:\\WINDOWS", "C:\\windows\\.\\", "C:\\Program Files\\..\\windows",
      "C:\\windows\\system32", "C:\\Windows\\System32\\..\\system32\\", "C:\\windows\\sysnative",
      "C:\\windows\\SysWOW64", "C:\\windows\\Fonts", "C:\\windows\\INF\\", "C:\\Apps\\System"};
  // These are appended to Start Menu\Programs. From there ".." is Start Menu, "..\.." is the
  // Windows folder, and "Quorel\..\.." is Start Menu again, as the first ".." only cancels Quorel.
  // The others in this first group start from a root or a drive instead.
  const char* const startMenus[] = {
      "..", "..\\..", "Quorel\\..\\..", "\\windows", "C:\\windows",
      // Another program's folder.
      "\\Accessories", "Quorel\\..\\Accessories", "\\\\Accessories", "C:Accessories",
      // Start Menu\Programs itself.
      ".", ".\\", ".\\.\\", "\\", "\\\\", "Quorel\\..", "Quorel\\..\\.", "..\\Programs"};
  // Pairs every path with every Start Menu name, so a folder accepted in one of the two places
  // shows up whatever the other one holds.
  for (const char* path : paths) {
    for (const char* startMenu : startMenus) {
      SCOPED_TRACE(std::string(path) + " / " + startMenu);
      // The previous round was a real run that removed the record and the uninstall entry, so both
      // are written again.
      Record("QuorelApp1", path, "Quorel Phone", startMenu);
      AddKey(machine, HKLM, kUninstall + "Quorel Phone");
      // Just the registry lines are left: a "Looking for Folder" line for either name would make
      // the lists differ.
      EXPECT_EQ(Run(false),
                (Lines{"Removing key: HKEY_LOCAL_MACHINE\\" + kUninstall + "Quorel Phone",
                       "Removing key: HKEY_CURRENT_USER\\Software\\QuorelApp1",
                       "Removing value: HKEY_CURRENT_USER\\Software\\QuorelQuorel App Key",
                       "Removing key: HKEY_CURRENT_USER\\Software\\Quorel"}));
    }
  }
  // One check after all rounds is enough, because they share the drive and no round puts a deleted
  // file back.
  for (const char* kept : {"windows/Start Menu/Programs/Keep.lnk", "windows/Start Menu/Programs/Accessories/Notepad.lnk",
                           "windows/Start Menu/Keep.lnk", "windows/win.ini", "windows/system32/driver.sys",
                           "windows/syswow64/driver32.sys", "windows/Fonts/font.ttf", "windows/inf/machine.inf",
                           "root.txt"})
    EXPECT_TRUE(prefix.Has(std::string("drive_c/") + kept)) << kept;
}

// A folder of its own is reported as the record spells it, "." and ".."
// included (a Start Menu folder takes no "..").
TEST_F(InstallationRemovalTest, APathThroughDotsKeepsItsSpelling) {
  // The path leads to C:\Apps\Quorel, a folder of the program's own, so unlike the ignored paths
  // it is accepted in spite of its dots.
  Record("QuorelApp1", "C:\\Apps\\.\\Quorel\\..\\Quorel", "", "Quorel\\.\\");
  prefix.AddFile("drive_c/Apps/Quorel/a.exe");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Quorel/Quorel.lnk");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Keep.lnk");
  Lines lines = Run(false);
  // The climb cuts one name at a time off the text. "C:\Apps\.\Quorel\..\Quorel\" is the program
  // folder and goes. "C:\Apps\.\Quorel\..\" is then Apps itself, now empty, and goes too.
  // "C:\Apps\.\Quorel\" names a folder that is already gone, hence "not removed". The Start Menu
  // climb ends alike: after "Quorel\.\" the next text, "Quorel\", is the folder just removed. File
  // lines, in contrast, carry the resolved path without dots.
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
  // Apps held nothing but Quorel, so the step through ".." has removed it as well.
  EXPECT_FALSE(prefix.Has("drive_c/Apps"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/Start Menu/Programs/Keep.lnk"));
}

// Used under both roots: the user's key holds "Programs", the machine's key "Common Programs".
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The copy's Start Menu folder is looked for in the user's, the all-users'
// and the Windows folder's Programs folder, in that order; the climb through
// emptied folders ends at each Programs folder, which stays.
TEST_F(InstallationRemovalTest, StartMenuFoldersWhereverTheShellKeepsThem) {
  // With an empty path the report starts directly with the first Start Menu folder. The Start Menu
  // name has two levels, which gives the climb a Vendor folder to consider.
  Record("QuorelApp1", "", "", "Vendor\\Quorel");
  // One value is written without a final backslash and the next one with it; both must yield paths
  // with a single backslash before Vendor.
  SetString(machine, HKCU, kShellFolders, "Programs", "C:\\users\\me\\Start Menu\\Programs");
  SetString(machine, HKLM, kShellFolders, "Common Programs", "C:\\ProgramData\\Start Menu\\Programs\\");
  prefix.AddFile("drive_c/users/me/Start Menu/Programs/Vendor/Quorel/Quorel.lnk");
  // Keeps the user's Vendor folder from becoming empty, so that climb ends at Vendor. In the other
  // two places Vendor goes, and the climb ends one level higher.
  prefix.AddFile("drive_c/users/me/Start Menu/Programs/Vendor/Other.lnk");
  prefix.AddFile("drive_c/ProgramData/Start Menu/Programs/Vendor/Quorel/Quorel Lite.lnk");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Vendor/Quorel/Old.lnk");
  const std::string user = "C:\\users\\me\\Start Menu\\Programs\\";
  const std::string common = "C:\\ProgramData\\Start Menu\\Programs\\";
  const std::string windows = "C:\\windows\\Start Menu\\Programs\\";
  Lines lines = Run(false);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 17),
            (Lines{"Looking for Folder " + user + "Vendor\\Quorel\\",
                   "Deleting files:",
                   "    " + user + "Vendor\\Quorel\\Quorel.lnk",
                   "Removed Folder " + user + "Vendor\\Quorel\\",
                   "Folder not removed: " + user + "Vendor\\",
                   "Looking for Folder " + common + "Vendor\\Quorel\\",
                   "Deleting files:",
                   "    " + common + "Vendor\\Quorel\\Quorel Lite.lnk",
                   "Removed Folder " + common + "Vendor\\Quorel\\",
                   "Removed Folder " + common + "Vendor\\",
                   "Folder not removed: " + common,
                   "Looking for Folder " + windows + "Vendor\\Quorel\\",
                   "Deleting files:",
                   "    " + windows + "Vendor\\Quorel\\Old.lnk",
                   "Removed Folder " + windows + "Vendor\\Quorel\\",
                   "Removed Folder " + windows + "Vendor\\",
                   "Folder not removed: " + windows}));
  EXPECT_TRUE(prefix.Has("drive_c/users/me/Start Menu/Programs/Vendor/Other.lnk"));
  // This Programs folder and the one below are empty by now and would be removed by an ordinary
  // climb, so their presence shows that the climb has a fixed upper end.
  EXPECT_TRUE(prefix.Has("drive_c/ProgramData/Start Menu/Programs"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/Start Menu/Programs"));
}

// A Programs folder reached twice, by another spelling or through a link,
// is looked in once, where it came first; one that does not exist, never.
TEST_F(InstallationRemovalTest, EachProgramsFolderOnce) {
  // Three ways lead to the same folder here: the user's value with other letter case and a "\.\",
  // the machine's value through a link, and the Windows folder's own Programs folder.
  Record("QuorelApp1", "", "", "Quorel");
  SetString(machine, HKCU, kShellFolders, "Programs", "c:\\WINDOWS\\.\\start menu\\programs");
  SetString(machine, HKLM, kShellFolders, "Common Programs", "C:\\ProgramData\\Programs");
  prefix.AddLink("drive_c/ProgramData/Programs", prefix.DriveC() / "windows/Start Menu/Programs");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Quorel/Quorel.lnk");
  // The first way found decides the spelling of the folder lines. The file line has the same
  // letter case but drops the "\.\". As this is a test run, record and shortcut are still there
  // for the second half.
  EXPECT_EQ(Run(true), (Lines{"Looking for Folder c:\\WINDOWS\\.\\start menu\\programs\\Quorel\\",
                              "Files to delete:",
                              "    c:\\WINDOWS\\start menu\\programs\\Quorel\\Quorel.lnk",
                              "Folder not removed: c:\\WINDOWS\\.\\start menu\\programs\\Quorel\\",
                              "Key to remove: HKEY_CURRENT_USER\\Software\\QuorelApp1",
                              "Value to remove: HKEY_CURRENT_USER\\Software\\QuorelQuorel App Key",
                              "Key to remove: HKEY_CURRENT_USER\\Software\\Quorel"}));

  // Replaces the link by a folder that does not exist. Its parent does, because of the file added
  // next, so what is missing is Programs alone.
  SetString(machine, HKLM, kShellFolders, "Common Programs", "C:\\Missing\\Programs");
  prefix.AddFile("drive_c/Missing/Quorel/Quorel.lnk");
  EXPECT_EQ(Run(true)[0], "Looking for Folder c:\\WINDOWS\\.\\start menu\\programs\\Quorel\\");
  EXPECT_EQ(Run(true)[4], "Key to remove: HKEY_CURRENT_USER\\Software\\QuorelApp1");
}

// Stands in for the desktop menu outside the machine: an entry per shortcut,
// and one record per question.
class FakeDesktopMenu : public DesktopMenu {
 public:
  // Keeps the question and makes up one path per shortcut from its last name:
  // "C:\...\Quorel\Help.lnk" gives "/home/me/Help.lnk.desktop". A shortcut without a backslash is
  // used whole, since npos + 1 is 0.
  Entries EntriesFor(const std::vector<std::string>& shortcuts) override {
    asked.push_back(shortcuts);
    Entries entries;
    for (const std::string& shortcut : shortcuts)
      entries.paths.push_back("/home/me/" + shortcut.substr(shortcut.rfind('\\') + 1) + ".desktop");
    // One record per answer, however many shortcuts it covers, and none when there are no entries.
    // The pair is a key and a value name, which the report prints as a value line.
    if (!entries.paths.empty()) entries.records.push_back({u"Software\\Wine\\MenuFiles", u"\\\\?\\unix\\me"});
    return entries;
  }
  std::vector<std::string> RecordedShortcutsIn(const std::string&) override { return {}; }
  // Notes the paths and deletes nothing, so a test can tell by the count whether the run got as
  // far as a removal.
  std::map<std::string, std::string> Remove(const Entries& entries) override {
    removed.push_back(entries.paths);
    return {};
  }
  bool KeepsFilesIn(const std::string&) const override { return false; }

  // One inner list per call, so the outer size is the number of questions, or of removals for the
  // list below.
  std::vector<std::vector<std::string>> asked;
  std::vector<std::vector<std::string>> removed;
};

// The desktop menu is asked about the shortcuts that each Start Menu folder
// loses, and what it answers comes as a group after that folder's lines; a
// real run then has it removed.
TEST_F(InstallationRemovalTest, MenuEntriesOfTheShortcutsARunRemoves) {
  Record("QuorelApp1", "C:\\Apps\\Quorel", "", "Quorel");
  prefix.AddFile("drive_c/Apps/Quorel/Quorel.exe");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Quorel/Help.lnk");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Quorel/Quorel.lnk");
  // Lies in a subfolder, which the run does not enter. It must be missing from the question to the
  // menu, and it keeps the Quorel folder from being removed.
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Quorel/Tools/Setup.lnk");
  const std::string folder = "C:\\windows\\Start Menu\\Programs\\Quorel\\";
  // The test run has to come first, as the real run deletes the shortcuts and the record.
  for (bool testOnly : {true, false}) {
    SCOPED_TRACE(testOnly);
    // A new fake for each round starts its counts at zero. The reference is taken before the move
    // and stays usable because the machine then keeps the object alive.
    auto owned = std::make_unique<FakeDesktopMenu>();
    FakeDesktopMenu& menu = *owned;
    machine.desktopMenu = std::move(owned);
    Lines lines = Run(testOnly);
    auto start = std::find(lines.begin(), lines.end(), "Looking for Folder " + folder);
    // Ends the test when the heading is not found or too few lines follow it, before the range
    // below is read.
    ASSERT_LE(start + 9, lines.end());
    // The menu group follows the folder's own lines directly. In its value line a backslash joins
    // key and value name, and as the name itself begins with two, three stand in a row.
    EXPECT_EQ(Lines(start, start + 9),
              (Lines{"Looking for Folder " + folder,
                     testOnly ? "Files to delete:" : "Deleting files:",
                     "    " + folder + "Help.lnk",
                     "    " + folder + "Quorel.lnk",
                     "Folder not removed: " + folder,
                     testOnly ? "Menu entries to remove:" : "Removing menu entries:",
                     "    /home/me/Help.lnk.desktop",
                     "    /home/me/Quorel.lnk.desktop",
                     std::string(testOnly ? "Value to remove: " : "Removing value: ") +
                         "HKEY_CURRENT_USER\\Software\\Wine\\MenuFiles\\\\\\?\\unix\\me"}));
    // Both shortcuts come in one question, with full paths and in the order of the report.
    EXPECT_EQ(menu.asked, (std::vector<std::vector<std::string>>{{folder + "Help.lnk", folder + "Quorel.lnk"}}));
    EXPECT_EQ(menu.removed.size(), testOnly ? 0u : 1u);
  }

  // Shortcuts that stay ask for nothing.
  auto owned = std::make_unique<FakeDesktopMenu>();
  // The real run above removed the record, so it is written again, now without a program folder.
  // Data files are to be kept this time, so Kept.lnk stays on the drive and the menu has nothing
  // to be asked about.
  FakeDesktopMenu& menu = *owned;
  machine.desktopMenu = std::move(owned);
  Record("QuorelApp1", "", "", "Quorel");
  prefix.AddFile("drive_c/windows/Start Menu/Programs/Quorel/Kept.lnk");
  Run(false, false);
  EXPECT_TRUE(menu.asked.empty());
  EXPECT_TRUE(prefix.Has("drive_c/windows/Start Menu/Programs/Quorel/Kept.lnk"));
}

TEST_F(InstallationRemovalTest, AppKeyValuesAndMissingKeys) {
  // Only names holding "Quorel App Key" in that letter case count; a missing
  // application key still has its value and machine-wide key removed.
  SetString(machine, HKCU, "Software\\Quorel", "quorel app key", "Lower");
  // The phrase may stand anywhere in the value's name. The data, "Gone", names a key that exists
  // under the machine's root but not the user's, so there is a value line and no line for an
  // application key.
  SetString(machine, HKCU, "Software\\Quorel", "Old Quorel App Key 2", "Gone");
  AddKey(machine, HKCU, "Software\\Lower");
  AddKey(machine, HKLM, "Software\\Gone");
  EXPECT_EQ(Run(false),
            (Lines{"Removing value: HKEY_CURRENT_USER\\Software\\QuorelOld Quorel App Key 2",
                   "Removing key: HKEY_LOCAL_MACHINE\\Software\\Gone",
                   "Removing key: HKEY_CURRENT_USER\\Software\\Quorel"}));
  // The value naming this key was not recognised, so the key stays, although the vendor key that
  // held the value is removed.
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

// A number where text is expected throws out of the run, and what was done up to then is not
// undone: the first key is already gone, while the application key with the bad value is still
// there.
TEST_F(InstallationRemovalTest, ANonStringPathEndsTheRun) {
  SetString(machine, HKCU, "Software\\Ostrel Blue Pike\\Wavecrest", "v", "1");
  SetString(machine, HKCU, "Software\\Quorel", "Quorel App Key", "QuorelApp1");
  SetDword(machine, HKCU, "Software\\QuorelApp1", "Path", 1);
  try {
    RunCleanUp(machine, errors, false);
    // Reached only when nothing was thrown.
    ADD_FAILURE() << "the run went on";
  } catch (const PlatformError& error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'Path'");
  }
  EXPECT_FALSE(HasKey(machine, HKCU, "Software\\Ostrel Blue Pike"));
  EXPECT_TRUE(HasKey(machine, HKCU, "Software\\QuorelApp1"));
}

}  // namespace
