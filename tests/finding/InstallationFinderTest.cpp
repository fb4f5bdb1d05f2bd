// Finding installations in a home of its own: each prefix manager's places
// and lists, the mount table's Windows 9x drives, one entry an installation;
// and the test runs that count their traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "finding/InstallationFinder.h"
#include "running/TraceCount.h"
#include "support/FolderSnapshot.h"
#include "support/DemoMachines.h"
#include "support/TempFolder.h"

namespace {

// What a test expects of one installation found: kind, name, and the folder
// relative to the home.
struct Expected {
  std::string kind;
  std::string name;
  std::string folder;
  std::string user = {};
};

// A home of its own, with an empty mount table beside it.
class FakeHome : public ::testing::Test {
 protected:
  FakeHome() {
    inputs_.home = (temporary_.Folder() / "home").string();
    inputs_.mountTable = temporary_.AddFile("mounts", "").string();
  }

  std::string Home(const std::string& path = {}) const {
    return path.empty() ? inputs_.home : inputs_.home + "/" + path;
  }
  // A folder that holds what makes a Wine prefix.
  void AddPrefix(const std::string& path) {
    temporary_.AddFile("home/" + path + "/system.reg", "WINE REGISTRY Version 2\n");
    temporary_.AddFile("home/" + path + "/user.reg", "WINE REGISTRY Version 2\n");
    temporary_.AddFolder("home/" + path + "/drive_c");
  }
  void AddFile(const std::string& path, const std::string& text) { temporary_.AddFile("home/" + path, text); }
  // A Windows 9x drive C: in `path`, its registry files spelled as given.
  void AddDrive(const std::string& path, const std::string& windows = "WINDOWS") {
    temporary_.AddFile("home/" + path + "/" + windows + "/SYSTEM.DAT", "CREG");
    temporary_.AddFile("home/" + path + "/" + windows + "/USER.DAT", "CREG");
  }
  void Mount(const std::string& mountPoint, const std::string& type) {
    const std::string line = "/dev/sdb1 " + mountPoint + " " + type + " rw,nosuid 0 0\n";
    std::ofstream(inputs_.mountTable, std::ios::app) << line;
  }

  void ExpectFound(const std::vector<Expected>& expected) const {
    const std::vector<FoundInstallation> found = FindInstallations(inputs_);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      SCOPED_TRACE(found[i].folder);
      EXPECT_EQ(found[i].kind, expected[i].kind);
      EXPECT_EQ(found[i].name, expected[i].name);
      EXPECT_EQ(found[i].folder, Home(expected[i].folder));
      EXPECT_EQ(found[i].request.user, expected[i].user);
      const bool drive = expected[i].kind == "win9x-drive";
      EXPECT_EQ(found[i].request.driveFolder, drive ? Home(expected[i].folder) : "");
      EXPECT_EQ(found[i].request.prefixFolder.value_or(""), drive ? "" : Home(expected[i].folder));
    }
  }

  TempFolder temporary_;
  FinderInputs inputs_;
};

TEST_F(FakeHome, EveryManagerInItsPlacesAndLists) {
  inputs_.environment["WINEPREFIX"] = Home("my prefix");
  AddPrefix("my prefix");
  AddPrefix(".wine");
  AddPrefix(".local/share/bottles/bottles/Office");
  AddFile(".local/share/bottles/bottles/Office/bottle.yml", "Name: Office 2003\nArch: win64\n");
  AddPrefix(".var/app/com.usebottles.bottles/data/bottles/bottles/Flat");
  // Lutris: the prefix each game's file names, wherever it is; then ~/Games.
  AddPrefix("lutris prefixes/quorel");
  AddFile(".config/lutris/games/quorel-phone-1700000000.yml",
          "game:\n  exe: x.exe\n  prefix: " + Home("lutris prefixes/quorel") + "\n");
  AddPrefix("elsewhere");
  AddFile(".local/share/lutris/games/other-1.yml", "wine:\n  prefix: ~/elsewhere\n");
  AddPrefix("Games/tetris");
  // Steam: the libraries libraryfolders.vdf lists, with the games' names
  // where their manifests give them.
  AddPrefix(".local/share/Steam/steamapps/compatdata/220/pfx");
  AddFile(".local/share/Steam/steamapps/appmanifest_220.acf", "\"AppState\" { \"name\" \"Half-Life 2\" }");
  AddPrefix("SteamLibrary/steamapps/compatdata/440/pfx");
  AddFile(".local/share/Steam/steamapps/libraryfolders.vdf",
          "\"libraryfolders\" { \"0\" { \"path\" \"" + Home(".local/share/Steam") +
              "\" } \"1\" { \"path\" \"" + Home("SteamLibrary") + "\" } }");
  AddPrefix("Games/Heroic/Prefixes/Game A");
  AddPrefix("Games/Heroic/Prefixes/default/Game B");
  AddPrefix(".PlayOnLinux/wineprefix/Office");
  AddPrefix(".local/share/wineprefixes/vcrun");
  AddPrefix(".cxoffice/Quorel Bottle");
  AddDrive("media/WIN 98");
  Mount(Home("media/WIN\\04098"), "vfat");

  ExpectFound({
      {"wine", "$WINEPREFIX", "my prefix"},
      {"wine", "~/.wine", ".wine"},
      {"bottles", "Office 2003", ".local/share/bottles/bottles/Office"},
      {"bottles", "Flat", ".var/app/com.usebottles.bottles/data/bottles/bottles/Flat"},
      {"lutris", "quorel-phone", "lutris prefixes/quorel"},
      {"lutris", "other", "elsewhere"},
      {"lutris", "tetris", "Games/tetris"},
      {"steam", "Half-Life 2 (Steam app 220)", ".local/share/Steam/steamapps/compatdata/220/pfx"},
      {"steam", "Steam app 440", "SteamLibrary/steamapps/compatdata/440/pfx"},
      {"heroic", "Game A", "Games/Heroic/Prefixes/Game A"},
      {"heroic", "Game B", "Games/Heroic/Prefixes/default/Game B"},
      {"playonlinux", "Office", ".PlayOnLinux/wineprefix/Office"},
      {"winetricks", "vcrun", ".local/share/wineprefixes/vcrun"},
      {"crossover", "Quorel Bottle", ".cxoffice/Quorel Bottle"},
      {"win9x-drive", "WIN 98", "media/WIN 98"},
  });
}

// An installation reached several ways is listed once, as first found.
TEST_F(FakeHome, EachInstallationOnce) {
  AddPrefix(".wine");
  inputs_.environment["WINEPREFIX"] = Home(".wine/");
  AddPrefix("Games/quorel");
  AddFile(".config/lutris/games/quorel-1.yml", "game:\n  prefix: " + Home("Games/quorel") + "\n");
  AddFile(".local/share/lutris/games/quorel-2.yml", "game:\n  prefix: " + Home("Games/quorel") + "\n");
  // ~/.steam/steam is Steam's link to its folder, which lists itself.
  AddPrefix(".local/share/Steam/steamapps/compatdata/220/pfx");
  AddFile(".local/share/Steam/steamapps/libraryfolders.vdf",
          "\"libraryfolders\" { \"0\" { \"path\" \"" + Home(".local/share/Steam") + "\" } }");
  temporary_.AddLink("home/.steam/steam", Home(".local/share/Steam"));
  AddDrive("media/C");
  Mount(Home("media/C"), "vfat");
  Mount(Home("media/C"), "msdos");

  ExpectFound({
      {"wine", "$WINEPREFIX", ".wine/"},
      {"lutris", "quorel", "Games/quorel"},
      {"steam", "Steam app 220", ".steam/steam/steamapps/compatdata/220/pfx"},
      {"win9x-drive", "C", "media/C"},
  });
}

// What is not an installation, or not where the finder looks, is not listed.
TEST_F(FakeHome, OnlyInstallations) {
  temporary_.AddFile("home/.wine/system.reg");  // no user.reg, no drive_c
  temporary_.AddFolder("home/.local/share/bottles/bottles/Empty");
  temporary_.AddFolder("home/.local/share/Steam/steamapps/compatdata/999");
  AddPrefix(".local/share/Steam/steamapps/compatdata/998");  // not in pfx
  AddFile(".config/lutris/games/gone-1.yml", "game:\n  prefix: " + Home("gone") + "\n");
  AddPrefix("Games/deep/down");
  // The variables of XDG move ~/.local/share and ~/.config; a relative one
  // is ignored, as the XDG rules say.
  inputs_.environment["XDG_DATA_HOME"] = Home("data");
  AddPrefix(".local/share/wineprefixes/hidden");
  AddPrefix("data/wineprefixes/shown");
  inputs_.environment["XDG_CONFIG_HOME"] = "relative/config";
  AddPrefix("lutris prefix");
  AddFile(".config/lutris/games/kept-1.yml", "game:\n  prefix: " + Home("lutris prefix") + "\n");
  // Drives: only FAT mounts, and only with Windows 9x's registry files.
  AddDrive("ext4 drive");
  Mount(Home("ext4 drive"), "ext4");
  temporary_.AddFile("home/efi/EFI/BOOT/BOOTX64.EFI");
  Mount(Home("efi"), "vfat");
  Mount(Home("not mounted anywhere"), "vfat");
  // Windows where MSDOS.SYS puts it, in any letter case; not elsewhere.
  AddDrive("se", "win98se");
  AddFile("se/msdos.sys", "[Paths]\r\nWinDir=C:\\WIN98SE\r\nWinBootDir=C:\\WIN98SE\r\n");
  Mount(Home("se"), "vfat");
  AddDrive("moved");
  AddFile("moved/MSDOS.SYS", "[Paths]\r\nWinDir=C:\\ELSEWHERE\r\n");
  Mount(Home("moved"), "vfat");

  ExpectFound({
      {"lutris", "kept", "lutris prefix"},
      {"winetricks", "shown", "data/wineprefixes/shown"},
      {"win9x-drive", "se", "se"},
  });
}

// A drive whose users have profiles is listed once for each of them.
TEST_F(FakeHome, DriveWithProfiles) {
  AddDrive("media/ME");
  AddFile("media/ME/WINDOWS/Profiles/Anna/USER.DAT", "CREG");
  AddFile("media/ME/WINDOWS/Profiles/Ben/user.dat", "CREG");
  temporary_.AddFolder("home/media/ME/WINDOWS/Profiles/All Users");  // no USER.DAT
  Mount(Home("media/ME"), "vfat");
  ExpectFound({
      {"win9x-drive", "ME (Anna)", "media/ME", "Anna"},
      {"win9x-drive", "ME (Ben)", "media/ME", "Ben"},
  });
}

TEST_F(FakeHome, NothingFound) {
  temporary_.AddFolder("home");
  ExpectFound({});
  inputs_.mountTable = Home("no such table");
  ExpectFound({});
}

// A folder the user chose: a prefix, a drive, or nothing.
TEST_F(FakeHome, InstallationsInAFolder) {
  AddPrefix("chosen prefix");
  std::vector<FoundInstallation> found = InstallationsIn(Home("chosen prefix"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, "wine");
  EXPECT_EQ(found[0].name, "chosen prefix");
  EXPECT_EQ(found[0].request.prefixFolder, Home("chosen prefix"));

  AddDrive("chosen drive");
  found = InstallationsIn(Home("chosen drive"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, "win9x-drive");
  EXPECT_EQ(found[0].request.driveFolder, Home("chosen drive"));

  temporary_.AddFolder("home/Documents");
  EXPECT_TRUE(InstallationsIn(Home("Documents")).empty());
  EXPECT_TRUE(InstallationsIn(Home("missing")).empty());
}

// Counting makes a test run of each, on two threads: the traces of those
// that can be cleaned, why for the others, and nothing changed.
TEST_F(FakeHome, CountTracesByTestRuns) {
  temporary_.AddFolder("home/.wine");
  MakeDemoPrefix(Home(".wine"));
  temporary_.AddFolder("home/.local/share/wineprefixes/fresh");
  for (const char* hive : {"system.reg", "user.reg"})
    std::filesystem::copy_file(std::string(TEST_DATA_DIR) + "/wine-prefix/" + hive,
                               Home(".local/share/wineprefixes/fresh/") + hive);
  temporary_.AddFolder("home/.local/share/wineprefixes/fresh/drive_c");
  AddPrefix(".local/share/wineprefixes/broken");  // hives without a header line
  AddFile(".local/share/wineprefixes/broken/system.reg", "not a hive\n");
  temporary_.AddFolder("home/media/demo");
  MakeDemoDrive(Home("media/demo"));
  Mount(Home("media/demo"), "vfat");
  temporary_.AddFolder("home/media/profiles");
  MakeDemoDrive(Home("media/profiles"));
  std::filesystem::create_directories(Home("media/profiles/WINDOWS/Profiles/Anna"));
  std::filesystem::copy_file(Home("media/profiles/WINDOWS/USER.DAT"),
                             Home("media/profiles/WINDOWS/Profiles/Anna/USER.DAT"));
  Mount(Home("media/profiles"), "vfat");

  const FolderSnapshot before = Snapshot(Home());
  std::vector<FoundInstallation> found = FindInstallations(inputs_);
  CountTraces(found);
  EXPECT_EQ(Snapshot(Home()), before);

  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].traces, 66u);  // the lines of demo-test-run.txt that name a trace
  EXPECT_EQ(found[1].name, "broken");
  EXPECT_EQ(found[1].traces, std::nullopt);
  EXPECT_NE(found[1].problem.find("system.reg"), std::string::npos) << found[1].problem;
  EXPECT_EQ(found[2].traces, 0u);
  EXPECT_EQ(found[2].problem, "");
  EXPECT_EQ(found[3].traces, 51u);  // those of win9x-demo-test-run.txt
  EXPECT_EQ(found[4].name, "profiles (Anna)");
  EXPECT_EQ(found[4].traces, std::nullopt);
  // Its USER.DAT is the default user's copy, with no key named like the user.
  EXPECT_NE(found[4].problem.find("no key \"Anna\""), std::string::npos) << found[4].problem;
}

}  // namespace
