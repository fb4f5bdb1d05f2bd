/*
 * Drives the emulated C: drive with Windows names and checks the outcome on the real files of a
 * temporary Wine prefix. Tests create entries through the prefix, with host paths and UTF-8 names,
 * then reach them through the drive, with backslashes and code page bytes. The fixture's members
 * depend on each other in order: the machine is built on the prefix's drive_c, the drive is a
 * reference into the machine, and the remembered lookups act on that drive. The parameterized
 * tests run with and without those lookups, so both ways must give the same answers. The plain
 * tests at the end cover an empty drive and one without a folder.
 */
#include "support/TestMachine.h"
#include "drive/Drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Machine.h"
#include "support/FolderSnapshot.h"
#include "support/TempFolder.h"
#include "wine/Wow64DriveView.h"

namespace {

namespace fs = std::filesystem;

// Each case runs twice: looking on the disk at every call, and remembering
// lookups as a test run does, which its own changes must make it forget.
class DriveTest : public ::testing::TestWithParam<bool> {
 protected:
  // The prefix must exist before the machine can take its path, and the machine before the
  // reference to its drive can be bound. Members are initialized in the order of their
  // declaration, so that order matters, not the one written here.
  DriveTest() : machine(prefix.DriveC().string()), drive(machine.drive) {
    prefix.AddFile("drive_c/windows/system32/oswalink.vxd");
    prefix.AddFile("drive_c/windows/INF/OSWALINE.INF", "modem inf");
    prefix.AddFile("drive_c/windows/INF/drvidx.bin", "index");
    prefix.AddFolder("drive_c/windows/INF/OTHER");
    // Starts remembering only after the common files are in place. In the other run the optional
    // stays empty.
    if (GetParam()) lookups.emplace(drive);
  }

  // Every name a search yields, in order.
  std::vector<std::string> Search(const std::string& pattern, int attributes = faAnyFile) {
    std::vector<std::string> names;
    TSearchRec record;
    // 0 means that a name was found; any other result ends the loop, be it a failed start or the
    // end of the list. Callers therefore get an empty list for a missing folder as well as for no
    // match.
    for (int found = drive.FindFirst(pattern, attributes, record); found == 0;
         found = drive.FindNext(record))
      names.push_back(record.Name);
    // Also runs when FindFirst found nothing, so every search is closed in the same way.
    drive.FindClose(record);
    return names;
  }

  // Declared first and so destroyed last: the folder is still there while the members below are
  // torn down.
  TempPrefix prefix;
  TestMachine machine;
  Drive& drive;
  // Declared last so that it is destroyed first, while the drive it was given still exists.
  std::optional<RememberedLookups> lookups;
};

INSTANTIATE_TEST_SUITE_P(Lookups, DriveTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Gives the two runs readable names in the test output instead of an
                           // index.
                           return info.param ? "Remembered" : "OnTheDisk";
                         });

using Names = std::vector<std::string>;

TEST_P(DriveTest, FindsNamesWithoutRegardToLetterCase) {
  struct Case {
    std::string name;
    bool isFile;
    bool isFolder;
  };
  // A row with two false values names nothing at all. "C:\windows\INF\OTHER\..\." comes back to
  // INF and so is a folder, and ".." at the root stays at the root.
  const Case cases[] = {
      {"C:\\windows\\INF\\OSWALINE.INF", true, false},
      {"c:\\WINDOWS\\inf\\oswaline.inf", true, false},
      {"windows\\System32\\OSWALINK.VXD", true, false},  // relative to "C:\"
      {"\\windows\\inf\\other", false, true},
      {"C:\\windows\\INF\\", false, true},
      {"C:\\windows\\INF\\OTHER\\..\\.", false, true},
      {"C:\\", false, true},
      {"c:\\", false, true},
      {"C:", false, true},
      {".", false, true},
      {"..", false, true},
      {"C:\\windows/INF", false, false},  // "/" is part of the name
      {"C:\\windows\\INF\\OSWALINE.INF\\x", false, false},
      {"C:\\windows\\INF\\OSWA*.INF", false, false},  // no wildcards in names
      {"C:\\windows\\INF\\missing.inf", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drive.FileExists(c.name), c.isFile) << c.name;
    EXPECT_EQ(drive.FolderExists(c.name), c.isFolder) << c.name;
  }
}

TEST_P(DriveTest, ExactSpellingWinsThenListingOrder) {
  prefix.AddFile("drive_c/case/Readme.txt", "mixed");
  prefix.AddFile("drive_c/case/README.TXT", "upper");
  prefix.AddFile("drive_c/case/readme.txt", "lower");
  // All three names match without regard to letter case, and each is listed in its own spelling.
  // The deletions below rely on this order.
  EXPECT_EQ(Search("C:\\case\\*.txt"), (Names{"README.TXT", "Readme.txt", "readme.txt"}));

  // Readme.txt is second in the listing, so deleting it shows that the exact spelling is preferred
  // over the first match.
  EXPECT_TRUE(drive.DeleteFile("C:\\case\\Readme.txt"));
  EXPECT_FALSE(prefix.Has("drive_c/case/Readme.txt"));
  // No exact spelling: the first in listing order.
  EXPECT_TRUE(drive.DeleteFile("C:\\case\\readme.TXT"));
  // "readme.TXT" is spelled like neither remaining file. README.TXT is listed before readme.txt,
  // so it is the one to go.
  EXPECT_FALSE(prefix.Has("drive_c/case/README.TXT"));
  EXPECT_EQ(prefix.Content("drive_c/case/readme.txt"), "lower");
}

TEST_P(DriveTest, WildcardsMatchFilesAndFoldersOfTheSourcePatterns) {
  // Maps a pattern to the one name it must find. Several names differ from their pattern in letter
  // case, such as main.CPP for *.cpp.
  const std::map<std::string, std::string> expected = {
      {"*.cpp", "main.CPP"}, {"*.h", "Unit1.h"},    {"*.hpp", "util.hpp"},
      {"*.dfm", "Form1.DFM"}, {"*.bpr", "App.bpr"}, {"*.bpg", "Group.bpg"},
  };
  // Each name exists as a file below src and as a folder below dirs, so the same pattern is tried
  // on both kinds.
  for (const auto& [pattern, name] : expected) {
    prefix.AddFile("drive_c/src/" + name);
    prefix.AddFolder("drive_c/dirs/" + name);
  }
  prefix.AddFile("drive_c/src/Makefile");
  // Near misses: *.cpp must not take notes.cppx, and *.h must not take a.hh below.
  prefix.AddFile("drive_c/src/notes.cppx");
  prefix.AddFile("drive_c/src/a.hh");

  for (const auto& [pattern, name] : expected) {
    EXPECT_EQ(Search("C:\\src\\" + pattern), Names{name}) << pattern;
    EXPECT_EQ(Search("C:\\dirs\\" + pattern), Names{name}) << pattern;
  }
  // The order ignores letter case: a.hh comes before App.bpr, and main.CPP before Makefile because
  // "mai" sorts before "mak".
  const Names everything = {".",         "..",       "a.hh",       "App.bpr",
                            "Form1.DFM", "Group.bpg", "main.CPP",  "Makefile",
                            "notes.cppx", "Unit1.h",  "util.hpp"};
  EXPECT_EQ(Search("C:\\src\\*.*"), everything);
  EXPECT_EQ(Search("c:\\SRC\\*"), everything);
  // Without the folder bit: no folders, "." and "..".
  EXPECT_EQ(Search("C:\\dirs\\*.*", 0x21), Names{});
  // Of the eleven names only "." and ".." are folders, so nine files remain.
  EXPECT_EQ(Search("C:\\src\\*.*", 0x21).size(), everything.size() - 2);
  // Relative patterns search the working directory.
  ASSERT_TRUE(drive.SetCurrentDirectory("C:\\src"));
  EXPECT_EQ(Search("*.cpp"), Names{"main.CPP"});
  EXPECT_EQ(Search("C:*.bpg"), Names{"Group.bpg"});
  // Climbs from C:\src to the root and back down. The M matches both main.CPP and Makefile.
  EXPECT_EQ(Search("..\\src\\M*"), (Names{"main.CPP", "Makefile"}));
}

TEST_P(DriveTest, SearchResults) {
  TSearchRec record;
  // The results are Windows error codes: 3 for a path that does not exist, 2 when the folder
  // exists but nothing matches, and 18 when a search has no more names.
  EXPECT_EQ(drive.FindFirst("C:\\missing\\*.*", faAnyFile, record), 3);
  EXPECT_EQ(drive.FindFirst("C:\\windows\\INF\\*.xyz", faAnyFile, record), 2);
  // The pattern ends in a backslash and so has no name to look for. The folder exists, yet the
  // search finds nothing.
  EXPECT_EQ(drive.FindFirst("C:\\windows\\INF\\", faAnyFile, record), 2);
  ASSERT_EQ(drive.FindFirst("C:\\windows\\INF\\*.inf", faAnyFile, record), 0);
  EXPECT_EQ(record.Name, "OSWALINE.INF");
  EXPECT_EQ(drive.FindNext(record), 18);
  drive.FindClose(record);
  // The root has no "." and "..".
  EXPECT_EQ(Search("C:\\*.*"), Names{"windows"});
}

TEST_P(DriveTest, WorkingDirectoryKeepsTheTextAsGiven) {
  EXPECT_EQ(drive.GetCurrentDir(), "C:\\");
  // The steps build on each other: each starts in the directory left by the one before, so moving
  // or removing a row changes what the later ones mean.
  struct Step {
    std::string path;
    bool succeeds;
    std::string current;  // GetCurrentDir afterwards
  };
  // "..\SYSTEM32" from C:\windows\INF keeps the typed capitals, though the folder on disk is
  // system32. Five ".." from three folders deep stop at the root. After "c:\WINDOWS\.\\inf" the
  // drive letter stays small, and "C:.." keeps it so, because a drive-relative path continues the
  // stored text.
  const Step steps[] = {
      {"C:\\windows\\", true, "C:\\windows"},
      {"INF", true, "C:\\windows\\INF"},
      {"..\\SYSTEM32", true, "C:\\windows\\SYSTEM32"},
      {"\\Windows\\inf\\Other\\", true, "C:\\Windows\\inf\\Other"},
      {"..\\..\\..\\..\\..", true, "C:\\"},
      {"c:\\WINDOWS\\.\\\\inf", true, "c:\\WINDOWS\\inf"},
      {"C:..", true, "c:\\WINDOWS"},  // drive-relative: from the working directory
      {"C:", true, "c:\\WINDOWS"},
      // Failures leave the working directory as it was.
      {"C:\\missing", false, "c:\\WINDOWS"},
      {"INF\\OSWALINE.INF", false, "c:\\WINDOWS"},
      {"D:\\", false, "c:\\WINDOWS"},
      {"d:windows", false, "c:\\WINDOWS"},
      {"\\\\server\\share", false, "c:\\WINDOWS"},
      {"C:\\windows/INF", false, "c:\\WINDOWS"},
      {"", false, "c:\\WINDOWS"},
      {"C:\\", true, "C:\\"},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(drive.SetCurrentDirectory(step.path), step.succeeds) << step.path;
    // Checked after failures too, where the directory must be the one from the last step that
    // succeeded.
    EXPECT_EQ(drive.GetCurrentDir(), step.current) << step.path;
  }
}

TEST_P(DriveTest, RelativeNamesActInTheWorkingDirectory) {
  ASSERT_TRUE(drive.SetCurrentDirectory("C:\\windows\\INF\\"));
  EXPECT_TRUE(drive.FileExists("oswaline.inf"));
  // This file exists, but in system32. A relative name looks only in the working directory.
  EXPECT_FALSE(drive.FileExists("oswalink.vxd"));
  // The old name is found without regard to letter case; the new one is created in the working
  // directory just as typed.
  EXPECT_TRUE(drive.RenameFile("DRVIDX.BIN", "DRVIDX.OLD"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/INF/DRVIDX.OLD"));
  EXPECT_TRUE(drive.DeleteFile("OSWALINE.INF"));
  EXPECT_FALSE(prefix.Has("drive_c/windows/INF/OSWALINE.INF"));
  EXPECT_FALSE(drive.DeleteFile("OTHER"));  // a folder is no file
  EXPECT_TRUE(prefix.Has("drive_c/windows/INF/OTHER"));
}

TEST_P(DriveTest, RenameNeverReplacesAnExistingName) {
  prefix.AddFile("drive_c/windows/INF/DRVIDX.OLD", "old index");
  prefix.AddFile("drive_c/windows/INF/drvdata.old", "old data");
  prefix.AddFile("drive_c/windows/INF/drvdata.bin", "data");

  // The first target exists in exactly this spelling, the second only as drvdata.old. Both count
  // as taken, although the host's file system may allow names that differ only in letter case.
  EXPECT_FALSE(drive.RenameFile("C:\\windows\\INF\\drvidx.bin", "C:\\windows\\INF\\DRVIDX.OLD"));
  EXPECT_FALSE(drive.RenameFile("C:\\windows\\INF\\DRVDATA.BIN", "C:\\windows\\INF\\DRVDATA.OLD"));
  // Checks the contents on both sides, since a refused rename must leave source and target as they
  // were.
  EXPECT_EQ(prefix.Content("drive_c/windows/INF/drvidx.bin"), "index");
  EXPECT_EQ(prefix.Content("drive_c/windows/INF/DRVIDX.OLD"), "old index");
  EXPECT_EQ(prefix.Content("drive_c/windows/INF/drvdata.bin"), "data");
  EXPECT_EQ(prefix.Content("drive_c/windows/INF/drvdata.old"), "old data");

  // A change of letter case only is the same entry, and allowed.
  EXPECT_TRUE(drive.RenameFile("C:\\windows\\INF\\drvidx.bin", "C:\\windows\\INF\\DrvIdx.Bin"));
  EXPECT_EQ(prefix.Content("drive_c/windows/INF/DrvIdx.Bin"), "index");
  // The new name is spelled as the caller spells it; files and folders move.
  EXPECT_TRUE(drive.RenameFile("C:\\windows\\INF\\DRVIDX.BIN", "c:\\WINDOWS\\system32\\Moved.Bin"));
  EXPECT_EQ(prefix.Content("drive_c/windows/system32/Moved.Bin"), "index");
  EXPECT_TRUE(drive.RenameFile("C:\\windows\\INF\\OTHER", "C:\\windows\\INF\\Another"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/INF/Another"));

  // Each target fails for its own reason: a missing parent folder, a "/" or a "*" in the new name,
  // the root itself, and a parent that is a file.
  for (const char* target : {"C:\\missing\\x", "C:\\windows\\a/b", "C:\\windows\\a*b",
                             "C:\\", "C:\\windows\\INF\\OSWALINE.INF\\x"})
    EXPECT_FALSE(drive.RenameFile("C:\\windows\\INF\\drvdata.bin", target)) << target;
  // A source that does not exist and the root as a source are refused, even with a free target.
  EXPECT_FALSE(drive.RenameFile("C:\\windows\\INF\\missing.bin", "C:\\x"));
  EXPECT_FALSE(drive.RenameFile("C:\\", "C:\\x"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/INF/drvdata.bin"));
}

TEST_P(DriveTest, RemoveDirectoryTakesOnlyEmptyFoldersBelowTheRoot) {
  prefix.AddFolder("drive_c/empty");
  EXPECT_FALSE(drive.RemoveDirectory("C:\\windows\\INF"));  // holds entries
  EXPECT_FALSE(drive.RemoveDirectory("C:\\windows\\INF\\OSWALINE.INF"));
  EXPECT_FALSE(drive.RemoveDirectory("C:\\"));
  // This path resolves to the root, so it must be refused just like the plain "C:\" above.
  EXPECT_FALSE(drive.RemoveDirectory("C:\\windows\\.."));
  EXPECT_FALSE(drive.RemoveDirectory("C:"));
  EXPECT_FALSE(drive.RemoveDirectory("C:\\missing"));
  EXPECT_TRUE(prefix.Has("drive_c/windows/INF"));

  // A trailing backslash and another letter case still name the empty folder OTHER.
  EXPECT_TRUE(drive.RemoveDirectory("C:\\windows\\INF\\Other\\"));
  EXPECT_FALSE(prefix.Has("drive_c/windows/INF/OTHER"));

  // The working directory may go; it stays the working directory in name.
  ASSERT_TRUE(drive.SetCurrentDirectory("C:\\Empty"));
  EXPECT_TRUE(drive.RemoveDirectory("C:\\empty"));
  EXPECT_FALSE(prefix.Has("drive_c/empty"));
  // The working directory is kept as text, so it outlives its folder and keeps the capital letter
  // it was set with.
  EXPECT_EQ(drive.GetCurrentDir(), "C:\\Empty");
  EXPECT_FALSE(drive.FolderExists("."));
  // ".." is resolved in the text: C:\Empty becomes C:\, which exists. That is why a program can
  // leave a directory that is already gone, though "." is no longer a folder.
  EXPECT_TRUE(drive.SetCurrentDirectory(".."));
  EXPECT_EQ(drive.GetCurrentDir(), "C:\\");
}

TEST_P(DriveTest, NamesInTheMachinesCodePage) {
  prefix.AddFile("drive_c/M\u00fcller/Gr\u00fc\u00dfe.txt", "umlaut");
  prefix.AddFile("drive_c/M\u00fcller/\u65e5\u672c.txt");   // not in page 1252
  prefix.AddFile("drive_c/M\u00fcller/bad\xff.txt");        // not UTF-8
  prefix.AddFile("drive_c/M\u00fcller/\u0414\u043e\u043c.txt");  // Cyrillic

  // In page 1252 the byte fc is the small u umlaut and dc the capital one. The literal is split
  // before "e.txt" because e is a hexadecimal digit and would otherwise become part of the escape.
  EXPECT_TRUE(drive.FileExists("C:\\M\xfcller\\Gr\xfc\xdf" "e.txt"));
  EXPECT_TRUE(drive.FileExists("C:\\M\xdcLLER\\GR\xdc\xdf" "E.TXT"));
  EXPECT_EQ(Search("C:\\M\xfcller\\*.txt"),
            (Names{"bad?.txt", "Gr\xfc\xdf" "e.txt", "???.txt", "??.txt"}));
  // A "?" in a listed name only stands in for a lost character. Passing such a name back must not
  // reach the file, neither as a wildcard nor as a literal match.
  EXPECT_FALSE(drive.FileExists("C:\\M\xfcller\\??.txt"));
  EXPECT_FALSE(drive.FileExists("C:\\M\xfcller\\bad?.txt"));
  // In page 1252 the byte ff is a real letter, so this names a different file from the one on
  // disk, whose name holds ff as an invalid UTF-8 byte.
  EXPECT_FALSE(drive.DeleteFile("C:\\M\xfcller\\bad\xff.txt"));

  EXPECT_TRUE(drive.RenameFile("C:\\M\xfcller\\Gr\xfc\xdf" "e.txt", "C:\\M\xfcller\\\xe9t\xe9.txt"));
  // The new name arrives in page 1252 and must be written to disk in UTF-8.
  EXPECT_EQ(prefix.Content("drive_c/M\u00fcller/\u00e9t\u00e9.txt"), "umlaut");
  ASSERT_TRUE(drive.SetCurrentDirectory("C:\\m\xfcller"));
  EXPECT_EQ(drive.GetCurrentDir(), "C:\\m\xfcller");

  // The drive reads the machine's code page as it is at each call.
  machine.codePage = CodePage(1251);
  // In page 1251 these three bytes spell the Cyrillic name created above. The name is relative, so
  // this also shows that the working directory still leads to its folder after the change of page.
  EXPECT_TRUE(drive.FileExists("\xc4\xee\xec.txt"));
  // Page 1251 has no u umlaut, so the answer shows a "?". Only the text handed out is affected, as
  // the lookup above shows.
  EXPECT_EQ(drive.GetCurrentDir(), "C:\\m?ller");
}

TEST_P(DriveTest, LinksInsideTheDriveAreFollowedButActOnThemselves) {
  prefix.AddFolder("drive_c/windows/empty");
  prefix.AddLink("drive_c/inside.lnk", "windows/INF/OSWALINE.INF");
  // This link has an absolute target and the other two relative ones. All of them stay inside
  // drive_c, which is what counts.
  prefix.AddLink("drive_c/infdir", prefix.DriveC() / "windows" / "INF");
  prefix.AddLink("drive_c/emptydir", "windows/empty");

  EXPECT_TRUE(drive.FileExists("C:\\INSIDE.LNK"));
  EXPECT_TRUE(drive.FolderExists("C:\\infdir"));
  EXPECT_TRUE(drive.FileExists("C:\\infdir\\oswaline.inf"));
  EXPECT_EQ(Search("C:\\infdir\\*.inf"), Names{"OSWALINE.INF"});
  ASSERT_TRUE(drive.SetCurrentDirectory("C:\\infdir\\"));
  // The working directory keeps the name of the link and is not replaced by the folder it leads
  // to.
  EXPECT_EQ(drive.GetCurrentDir(), "C:\\infdir");

  EXPECT_TRUE(drive.DeleteFile("C:\\inside.lnk"));
  EXPECT_FALSE(prefix.Has("drive_c/inside.lnk"));
  // Deleting removed the link alone; the file it led to keeps its content.
  EXPECT_EQ(prefix.Content("drive_c/windows/INF/OSWALINE.INF"), "modem inf");

  // Whether a linked folder may be removed depends on what it shows: INF has entries, so even the
  // link must stay.
  EXPECT_FALSE(drive.RemoveDirectory("C:\\infdir"));  // shows a folder with entries
  EXPECT_TRUE(prefix.Has("drive_c/infdir"));
  EXPECT_TRUE(drive.RemoveDirectory("C:\\emptydir"));
  EXPECT_FALSE(prefix.Has("drive_c/emptydir"));
  // For the empty folder only the link is taken away, and the folder behind it remains.
  EXPECT_TRUE(prefix.Has("drive_c/windows/empty"));
}

// Guards judge where a path leads on disk, whatever its spelling, the view
// of the machine's program or links on the way.
TEST_P(DriveTest, PlacesAreJudgedOnDisk) {
  prefix.AddFile("drive_c/windows/syswow64/kernel32.dll");
  prefix.AddFile("drive_c/Apps/Quorel/Quorel.exe");
  prefix.AddLink("drive_c/Apps/System", prefix.DriveC() / "windows" / "system32");
  prefix.AddLink("drive_c/Apps/Root", prefix.DriveC());
  // The two answers exclude each other: an entry is the same as itself but does not lie inside
  // itself.
  struct Case {
    const char* path;
    const char* other;
    bool same;
    bool inside;
  };
  // A path that leads to nothing gives false for both questions, even "C:\Missing" against the
  // root. C:\Apps\System is the same entry as system32 and lies inside C:\windows because its link
  // is followed first.
  const Case cases[] = {
      {"C:\\WINDOWS\\.\\System32\\", "c:\\windows\\system32", true, false},
      {"C:\\Apps\\System", "C:\\windows\\system32", true, false},
      {"C:\\Apps\\System", "C:\\windows", false, true},
      {"C:\\Apps\\Root", "C:\\", true, false},
      {"C:\\Apps\\Root\\Apps", "C:\\Apps\\Root", false, true},
      {"C:\\Apps\\Quorel\\Quorel.exe", "C:\\apps", false, true},
      {"C:\\Apps\\Quorel", "C:\\windows", false, false},
      {"C:\\windows", "C:\\windows\\system32", false, false},
      {"C:\\windows\\sysnative", "C:\\windows", false, false},  // no such folder as stored
      {"C:\\Missing", "C:\\", false, false},
      {"C:\\", "C:\\", true, false},
      {"D:\\windows", "C:\\", false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.path) + " / " + test.other);
    EXPECT_EQ(drive.IsSameEntry(test.path, test.other), test.same);
    EXPECT_EQ(drive.LiesInside(test.path, test.other), test.inside);
  }

  // As a 32-bit program on a 64-bit prefix names them.
  drive.SetView(std::make_unique<Wow64DriveView>());
  // With the view, system32 stands for syswow64. kernel32.dll exists only in syswow64, so both
  // spellings reach the same file.
  EXPECT_TRUE(drive.IsSameEntry("C:\\windows\\system32\\kernel32.dll", "C:\\windows\\syswow64\\kernel32.dll"));
  // With the view, sysnative leads to the real system32, which is also where the link Apps\System
  // points. Without the view the table above expects no such folder.
  EXPECT_TRUE(drive.IsSameEntry("C:\\windows\\sysnative", "C:\\Apps\\System"));
  EXPECT_TRUE(drive.LiesInside("C:\\windows\\Sysnative\\..\\syswow64", "C:\\windows"));
}

// Everything outside drive_c: what must never change.
FolderSnapshot OutsideTheDrive(const TempPrefix& prefix) {
  // Takes the whole prefix and then drops the drive's part, so files that newly appear outside the
  // drive show up in a comparison as well.
  FolderSnapshot all = Snapshot(prefix.Folder());
  // This compares the start of the text, so an entry placed beside the drive must not have a name
  // beginning with drive_c, or a change to it would go unseen.
  std::erase_if(all, [](const auto& entry) { return entry.first.starts_with("drive_c"); });
  return all;
}

TEST_P(DriveTest, NothingOutsideTheDriveIsEverTouched) {
  prefix.AddFile("canary.txt", "canary");
  prefix.AddFile("home/Documents/secret.txt", "secret");
  prefix.AddFolder("home/Empty");
  prefix.AddLink("drive_c/canary.lnk", prefix.Folder() / "canary.txt");
  prefix.AddLink("drive_c/users/me/Documents", "../../../home/Documents");
  prefix.AddLink("drive_c/users/me/Empty", "../../../home/Empty");
  prefix.AddLink("drive_c/escape", "..");
  prefix.AddLink("drive_c/dangling", "nowhere");
  prefix.AddFile("drive_c/windows/..\\..\\canary.txt");  // no Windows name
  // Taken after all the setup and before the first call on the drive, so that any later difference
  // comes from the drive's own work.
  const auto before = OutsideTheDrive(prefix);

  // The host's real path to the canary, tried as it is, with backslashes, after "C:" and after the
  // "\\?\" prefix.
  std::string hostCanary = (prefix.Folder() / "canary.txt").string();
  std::string hostBackslashed = hostCanary;
  std::replace(hostBackslashed.begin(), hostBackslashed.end(), '/', '\\');
  // Some of these do not leave the drive at all: "C:\..\canary.txt" resolves to C:\canary.txt,
  // which does not exist at first. The others go through links that lead out, other drives,
  // network and device paths, or host paths.
  const std::string attempts[] = {
      "C:\\..\\canary.txt",
      "C:\\windows\\..\\..\\..\\canary.txt",
      "..\\..\\..\\..\\canary.txt",
      "C:\\canary.lnk",
      "C:\\escape\\canary.txt",
      "C:\\escape",
      "C:\\users\\me\\Documents\\secret.txt",
      "C:\\users\\me\\Documents",
      "C:\\users\\me\\Empty",
      "C:\\dangling",
      "C:\\windows\\..\\..\\canary.txt",
      "D:\\canary.txt",
      "D:canary.txt",
      "Z:\\",
      "\\\\localhost\\C$\\canary.txt",
      "\\\\?\\" + hostBackslashed,
      hostCanary,
      hostBackslashed,
      "C:" + hostBackslashed,
  };
  // canary.lnk and escape lead out of the drive and dangling leads nowhere, so a listing leaves
  // them out. The same holds for both links below users\me.
  EXPECT_EQ(Search("C:\\*.*"), (Names{"users", "windows"}));
  EXPECT_EQ(Search("C:\\users\\me\\*.*"), (Names{".", ".."}));
  // The file whose name contains backslashes is missing here, since such a name would read as a
  // path.
  EXPECT_EQ(Search("C:\\windows\\*.*"), (Names{".", "..", "INF", "system32"}));

  // Starts three folders deep, so the attempt with four ".." tries to climb past the root.
  ASSERT_TRUE(drive.SetCurrentDirectory("C:\\windows\\INF\\OTHER"));
  for (const std::string& attempt : attempts) {
    EXPECT_FALSE(drive.FileExists(attempt)) << attempt;
    EXPECT_FALSE(drive.FolderExists(attempt)) << attempt;
    EXPECT_FALSE(drive.DeleteFile(attempt)) << attempt;
    EXPECT_FALSE(drive.RemoveDirectory(attempt)) << attempt;
    EXPECT_FALSE(drive.SetCurrentDirectory(attempt)) << attempt;
    // The target is an ordinary free name, so a refusal can only be due to the source.
    EXPECT_FALSE(drive.RenameFile(attempt, "C:\\taken")) << attempt;
    EXPECT_EQ(Search(attempt + "\\*.*"), Names{}) << attempt;
  }
  // Moving a file to each of them lands inside the drive or nowhere.
  int bait = 0;
  // Each attempt gets its own bait, because an earlier one may have been moved. The result of the
  // rename is not checked: C:\canary.txt is a valid target inside the drive, so some moves may
  // succeed.
  for (const std::string& attempt : attempts) {
    std::string name = "bait" + std::to_string(++bait) + ".txt";
    prefix.AddFile("drive_c/" + name);
    drive.RenameFile("C:\\" + name, attempt);
  }
  // Covers all the calls above at once, both the direct attempts and the moves.
  EXPECT_EQ(OutsideTheDrive(prefix), before);
  // The links that lead out must themselves survive the attempts to delete, remove, rename or
  // overwrite them.
  for (const char* link : {"drive_c/canary.lnk", "drive_c/users/me/Documents", "drive_c/escape"})
    EXPECT_TRUE(prefix.Has(link)) << link;
}

TEST(EmptyDrive, KeepsItsRoot) {
  TempPrefix prefix;
  TestMachine machine(prefix.DriveC().string());
  EXPECT_TRUE(machine.drive.FolderExists("C:\\"));
  TSearchRec record;
  // The root has no "." and "..", so an empty one gives 2, for no match, rather than 3.
  EXPECT_EQ(machine.drive.FindFirst("C:\\*.*", faAnyFile, record), 2);
  EXPECT_FALSE(machine.drive.RemoveDirectory("C:\\"));
  EXPECT_FALSE(machine.drive.RemoveDirectory("C:\\windows\\.."));
  EXPECT_TRUE(prefix.Has("drive_c"));
}

TEST(DriveWithoutFolder, HasNothingButAnswersItsFolders) {
  TestMachine machine;
  Drive& drive = machine.drive;
  EXPECT_FALSE(drive.FolderExists("C:\\"));
  EXPECT_FALSE(drive.FileExists("C:\\x"));
  EXPECT_FALSE(drive.SetCurrentDirectory("C:\\"));
  // The working directory starts as the root even though that folder does not exist and cannot be
  // set.
  EXPECT_EQ(drive.GetCurrentDir(), "C:\\");
  TSearchRec record;
  EXPECT_NE(drive.FindFirst("C:\\*.*", faAnyFile, record), 0);
  char buffer[260];
  // The folder's name is answered without a folder on disk. The result 10 is the length of
  // "C:\windows" without its closing null.
  EXPECT_EQ(drive.GetWindowsDirectory(buffer, 260), 10u);
  EXPECT_STREQ(buffer, "C:\\windows");
}

TEST(DriveWithoutFolder, DirectoryAnswersFollowWindowsBufferRules) {
  CodePage codePage(1252);
  Drive drive("", codePage, WinePrefix::Folders());
  // On success the result is the length without the closing null; when the buffer is too small, it
  // is the size needed with the null, and nothing is written.
  struct Case {
    bool system;
    unsigned size;
    unsigned result;
    std::string written;
  };
  // "C:\windows" has 10 characters and needs 11. Size 11 therefore gives 10, while size 10 gives
  // 11 and leaves the buffer alone. The system folder has 19 characters, so size 19 is one too
  // small and gives 20.
  const Case cases[] = {
      {false, 260, 10, "C:\\windows"},  {false, 11, 10, "C:\\windows"},
      {false, 10, 11, "untouched"},     {false, 0, 11, "untouched"},
      {true, 260, 19, "C:\\windows\\system32"}, {true, 19, 20, "untouched"},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that a write into a buffer that is too small would be noticed.
    char buffer[260] = "untouched";
    unsigned result = c.system ? drive.GetSystemDirectory(buffer, c.size)
                               : drive.GetWindowsDirectory(buffer, c.size);
    EXPECT_EQ(result, c.result) << c.size;
    EXPECT_EQ(std::string(buffer), c.written) << c.size;
  }
}

}  // namespace
