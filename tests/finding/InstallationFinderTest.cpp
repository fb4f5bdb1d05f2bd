// Finding installations in a home of its own: each prefix manager's places
// and lists, the mount table's Windows 9x drives, one entry an installation;
// and the test runs that count their traces.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "finding/InstallationFinder.h"
#include "running/TraceCount.h"
#include "support/FolderSnapshot.h"
#include "support/DemoMachines.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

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
    inputs_.environment.home = (temporary_.Folder() / "home").string();
    inputs_.mountTable = temporary_.AddFile("mounts", "").string();
  }

  std::string Home(const std::string& path = {}) const {
    return path.empty() ? inputs_.environment.home : inputs_.environment.home + "/" + path;
  }
  // A folder that holds what makes a Wine prefix.
  void AddPrefix(const std::string& path) {
    temporary_.AddFile("home/" + path + "/system.reg", "WINE REGISTRY Version 2\n");
    temporary_.AddFile("home/" + path + "/user.reg", "WINE REGISTRY Version 2\n");
    temporary_.AddFolder("home/" + path + "/drive_c");
  }
  void AddFile(const std::string& path, const std::string& text) { temporary_.AddFile("home/" + path, text); }
  // A file of tests/data/managers, naming this home.
  void AddFixture(const std::string& path, const std::string& fixture) {
    std::string text = ReadFile(std::string(TEST_DATA_DIR) + "/managers/" + fixture);
    for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, Home());
    AddFile(path, text);
  }
  // Lutris' pga.db, made from tests/data/managers/lutris-pga.sql.
  void MakeLutrisDatabase(const std::string& path) {
    temporary_.AddFolder("home/" + std::filesystem::path(path).parent_path().string());
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(Home(path).c_str(), &database), SQLITE_OK);
    const std::string sql = ReadFile(std::string(TEST_DATA_DIR) + "/managers/lutris-pga.sql");
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
  }
  std::vector<std::string> Problems() const {
    std::vector<std::string> problems;
    FindInstallations(inputs_, &problems);
    return problems;
  }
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
      EXPECT_EQ(found[i].request.kind, drive ? &kWin9xDriveKind : &kWinePrefixKind);
      EXPECT_EQ(found[i].request.folder, Home(expected[i].folder));
    }
  }

  TempFolder temporary_;
  FinderInputs inputs_;
};

// A home with one prefix in each place and list of each manager, in each of
// their layouts, the lists written as the managers write them: each listed
// once, as its manager's, by the name the manager shows.
TEST_F(FakeHome, EveryManagerInEveryLayout) {
  inputs_.environment.variables["WINEPREFIX"] = Home("my prefix");
  AddPrefix("my prefix");
  AddPrefix(".wine");
  // Bottles: its bottles folder, the folder data.yml names, a bottle of its
  // own elsewhere behind a placeholder.yml, the Flatpak with a bottle of
  // before mid-2021 (bottle.json), and Bottles 1.x.
  AddPrefix(".local/share/bottles/bottles/Cafe-Ubersetzer");
  AddFixture(".local/share/bottles/bottles/Cafe-Ubersetzer/bottle.yml", "bottle-escaped.yml");
  AddFixture(".local/share/bottles/data.yml", "data.yml");
  AddPrefix("Bottles on the big disk/Big");
  AddFixture(".local/share/bottles/bottles/Toms-Games/placeholder.yml", "placeholder.yml");
  AddPrefix("Elsewhere/Toms-Games");
  AddFixture("Elsewhere/Toms-Games/bottle.yml", "bottle-quoted.yml");
  AddPrefix(".var/app/com.usebottles.bottles/data/bottles/bottles/Alte-Flasche");
  AddFixture(".var/app/com.usebottles.bottles/data/bottles/bottles/Alte-Flasche/bottle.json", "bottle.json");
  AddPrefix(".Bottles/Old");
  // Lutris: the prefix a game's file names (escaped, folded), the one above
  // its program when it names none, each named as pga.db says; its Flatpak;
  // then ~/Games.
  MakeLutrisDatabase(".local/share/lutris/pga.db");
  AddPrefix("Games/Café Übersetzer");
  AddFixture(".config/lutris/games/cafe-ubersetzer-1700000000.yml", "lutris-escaped.yml");
  AddPrefix("Games/quorel phone installed by lutris with a name long enough to be folded by the dumper");
  AddFixture(".local/share/lutris/games/quorel-phone-1700000001.yml", "lutris-folded.yml");
  AddPrefix("Games/no prefix key");
  temporary_.AddFile("home/Games/no prefix key/drive_c/Program Files/Quorel/Quorel.exe");
  AddFixture(".config/lutris/games/no-prefix-1700000002.yml", "lutris-exe-only.yml");
  AddPrefix("Flatpak games/flat");
  AddFile(".var/app/net.lutris.Lutris/data/lutris/games/flat-1.yml", "game:\n  prefix: ~/Flatpak games/flat\n");
  AddPrefix("Games/tetris");
  // Steam: libraries from steamapps/ and config/libraryfolders.vdf in both
  // forms, games named by their manifests; its Flatpaks and its Snap; the
  // folders of games without a prefix are passed over.
  AddPrefix(".local/share/Steam/steamapps/compatdata/220/pfx");
  AddFixture(".local/share/Steam/steamapps/appmanifest_220.acf", "appmanifest_220.acf");
  AddFixture(".local/share/Steam/config/libraryfolders.vdf", "libraryfolders.vdf");
  AddPrefix("Steam Library \"2\"/steamapps/compatdata/440/pfx");
  for (const char* empty : {"0", "228980", "999"})
    temporary_.AddFolder("home/.local/share/Steam/steamapps/compatdata/" + std::string(empty));
  const std::string flatpakSteam = ".var/app/com.valvesoftware.Steam/";
  AddPrefix(flatpakSteam + ".local/share/Steam/steamapps/compatdata/20/pfx");
  AddFixture(flatpakSteam + ".local/share/Steam/steamapps/libraryfolders.vdf", "libraryfolders-2020.vdf");
  AddPrefix("Old Steam Library/steamapps/compatdata/10/pfx");
  AddPrefix(flatpakSteam + "data/Steam/steamapps/compatdata/30/pfx");
  AddPrefix("snap/steam/common/.local/share/Steam/steamapps/compatdata/40/pfx");
  // Heroic: a game on Proton (its prefix in pfx) in the Flatpak's
  // GamesConfig; the shared prefix and the folder of prefixes of
  // config.json; the shared prefix of 2022-2026 with a game's inside it.
  AddFixture(".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/Quorel.json", "heroic-game.json");
  AddPrefix("Games/Heroic/Prefixes/Quorel Galaxy/pfx");
  AddFixture(".config/heroic/config.json", "heroic-config.json");
  AddPrefix("Games/Heroic/Prefixes/shared");
  AddPrefix("Games/Heroic/Prefixes/default");
  AddPrefix("Games/Heroic/Prefixes/default/Game B");
  AddPrefix("Games/Heroic/Prefixes/Game A");
  AddPrefix(".PlayOnLinux/wineprefix/Office");
  inputs_.environment.variables["WINE_PREFIXES"] = Home("tricks");
  AddPrefix("tricks/vcrun");
  AddPrefix(".local/share/wineprefixes/vcrun");  // not where WINE_PREFIXES says
  AddPrefix(".cxoffice/Quorel Bottle");
  AddPrefix(".cxgames/Games Bottle");
  AddDrive("media/WIN 98");
  Mount(Home("media/WIN\\04098"), "vfat");

  ExpectFound({
      {"wine", "$WINEPREFIX", "my prefix"},
      {"wine", "~/.wine", ".wine"},
      {"bottles", "Big", "Bottles on the big disk/Big"},
      {"bottles", "Café Übersetzer", ".local/share/bottles/bottles/Cafe-Ubersetzer"},
      {"bottles", "Tom's Games: GOTY", "Elsewhere/Toms-Games"},
      {"bottles", "Alte Flasche", ".var/app/com.usebottles.bottles/data/bottles/bottles/Alte-Flasche"},
      {"bottles", "Old", ".Bottles/Old"},
      {"lutris", "Café Übersetzer", "Games/Café Übersetzer"},
      {"lutris", "no-prefix", "Games/no prefix key"},
      {"lutris", "Quorel Phone: Deluxe",
       "Games/quorel phone installed by lutris with a name long enough to be folded by the dumper"},
      {"lutris", "flat", "Flatpak games/flat"},
      {"lutris", "tetris", "Games/tetris"},
      {"steam", "Half-Life 2 (Steam app 220)", ".local/share/Steam/steamapps/compatdata/220/pfx"},
      {"steam", "Steam app 440", "Steam Library \"2\"/steamapps/compatdata/440/pfx"},
      {"steam", "Steam app 20", flatpakSteam + ".local/share/Steam/steamapps/compatdata/20/pfx"},
      {"steam", "Steam app 10", "Old Steam Library/steamapps/compatdata/10/pfx"},
      {"steam", "Steam app 30", flatpakSteam + "data/Steam/steamapps/compatdata/30/pfx"},
      {"steam", "Steam app 40", "snap/steam/common/.local/share/Steam/steamapps/compatdata/40/pfx"},
      {"heroic", "shared", "Games/Heroic/Prefixes/shared"},
      {"heroic", "Game A", "Games/Heroic/Prefixes/Game A"},
      {"heroic", "Quorel Galaxy", "Games/Heroic/Prefixes/Quorel Galaxy/pfx"},
      {"heroic", "default", "Games/Heroic/Prefixes/default"},
      {"heroic", "Game B", "Games/Heroic/Prefixes/default/Game B"},
      {"playonlinux", "Office", ".PlayOnLinux/wineprefix/Office"},
      {"winetricks", "vcrun", "tricks/vcrun"},
      {"crossover", "Quorel Bottle", ".cxoffice/Quorel Bottle"},
      {"crossover", "Games Bottle", ".cxgames/Games Bottle"},
      {"win9x-drive", "WIN 98", "media/WIN 98"},
  });
  EXPECT_EQ(Problems(), std::vector<std::string>{});
}

// What real homes hold besides prefixes: links that lead nowhere or round
// in a loop, folders of games without prefixes, and managers' files that are
// FIFOs, too large or not of their format. Each bad file is passed over and
// named; nothing waits, and what can be found is found.
TEST_F(FakeHome, HomesAsTheyAre) {
  const std::string compatdata = ".local/share/Steam/steamapps/compatdata/";
  for (int app = 0; app < 300; ++app) temporary_.AddFolder("home/" + compatdata + std::to_string(100000 + app));
  AddPrefix(compatdata + "220/pfx");
  AddFile(".local/share/Steam/steamapps/appmanifest_220.acf", "\"AppState\" { \"name\" ");
  temporary_.AddLink("home/" + compatdata + "loop", Home(compatdata + "loop"));
  temporary_.AddLink("home/" + compatdata + "dangling", Home("nowhere"));
  temporary_.AddLink("home/.wine", Home(".wine"));
  std::ofstream(Home(".local/share/Steam/steamapps/libraryfolders.vdf")) << std::string(3 << 20, '"');
  AddPrefix("Games/quorel");
  // A FIFO where a folder belongs holds no file: nothing to name.
  ASSERT_EQ(mkfifo(Home(".local/share/Steam/config").c_str(), 0600), 0);
  temporary_.AddFolder("home/.config/lutris/games");
  ASSERT_EQ(mkfifo(Home(".config/lutris/games/fifo-1.yml").c_str(), 0600), 0);
  AddFile(".config/lutris/games/quorel-1.yml", "game:\n  prefix: ~/Games/quorel\n");
  AddFile(".config/lutris/games/tabs-2.yml", "game:\n\tprefix: x\n");
  AddFile(".local/share/lutris/pga.db", "not a database");
  AddPrefix(".local/share/bottles/bottles/Office");
  AddFile(".local/share/bottles/bottles/Office/bottle.yml", "Name: [\n");
  AddFile(".local/share/bottles/data.yml", "custom_bottles_path: {\n");
  AddFile(".config/heroic/config.json", "{\"defaultSettings\": {\"winePrefix\": ");
  temporary_.AddLink("home/.config/heroic/GamesConfig/loop.json", Home(".config/heroic/GamesConfig/loop.json"));

  std::vector<std::string> problems;
  const std::vector<FoundInstallation> found = FindInstallations(inputs_, &problems);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "Office");
  EXPECT_EQ(found[1].name, "quorel");
  EXPECT_EQ(found[2].name, "Steam app 220");
  const std::string expected[] = {
      ".local/share/bottles/data.yml: yaml-cpp: error at line",
      ".local/share/bottles/bottles/Office/bottle.yml: yaml-cpp: error at line",
      ".local/share/lutris/pga.db: file is not a database",
      ".config/lutris/games/fifo-1.yml: not a regular file",
      ".config/lutris/games/tabs-2.yml: yaml-cpp: error at line",
      ".local/share/Steam/steamapps/libraryfolders.vdf: larger than 1 MB",
      ".local/share/Steam/steamapps/appmanifest_220.acf: line 1: the key \"name\" has no value",
      ".config/heroic/GamesConfig/loop.json: Too many levels of symbolic links",
      ".config/heroic/config.json: [json.exception.parse_error.101]",
  };
  ASSERT_EQ(problems.size(), std::size(expected)) << testing::PrintToString(problems);
  for (size_t i = 0; i < problems.size(); ++i)
    EXPECT_EQ(problems[i].rfind(Home(expected[i]), 0), 0u) << problems[i];
}

// An installation reached several ways is listed once, as first found.
TEST_F(FakeHome, EachInstallationOnce) {
  AddPrefix(".wine");
  inputs_.environment.variables["WINEPREFIX"] = Home(".wine/");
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
  inputs_.environment.variables["XDG_DATA_HOME"] = Home("data");
  AddPrefix(".local/share/wineprefixes/hidden");
  AddPrefix("data/wineprefixes/shown");
  inputs_.environment.variables["XDG_CONFIG_HOME"] = "relative/config";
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
  EXPECT_EQ(found[0].request.kind, &kWinePrefixKind);
  EXPECT_EQ(found[0].request.folder, Home("chosen prefix"));

  AddDrive("chosen drive");
  found = InstallationsIn(Home("chosen drive"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, "win9x-drive");
  EXPECT_EQ(found[0].request.kind, &kWin9xDriveKind);
  EXPECT_EQ(found[0].request.folder, Home("chosen drive"));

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
  CountTraces(found, DemoEnvironment(Home(".wine")));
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
