// The prefix managers' own files as they write them, and files and text
// they do not.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "finding/ManagerFiles.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

// A file of tests/data/managers with the home it names put in place.
std::string Fixture(const std::string& name, const std::string& home = "/home/ann") {
  std::string text = ReadFile(std::string(TEST_DATA_DIR) + "/managers/" + name);
  for (size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home);
  return text;
}

TEST(ManagerFiles, Steam) {
  EXPECT_EQ(SteamLibraryFolders(Fixture("libraryfolders.vdf")),
            (std::vector<std::string>{"/home/ann/.local/share/Steam", "/home/ann/Steam Library \"2\""}));
  EXPECT_EQ(SteamLibraryFolders(Fixture("libraryfolders-2020.vdf")),
            std::vector<std::string>{"/home/ann/Old Steam Library"});
  EXPECT_EQ(SteamGameName(Fixture("appmanifest_220.acf")), "Half-Life 2");
  // Keys of other shapes are no library and no name.
  EXPECT_TRUE(SteamLibraryFolders("\"libraryfolders\" { \"0\" { \"label\" \"x\" } \"1\" \"relative\" }").empty());
  EXPECT_EQ(SteamGameName("\"AppState\" { \"appid\" \"220\" \"name\" \"\" }"), std::nullopt);
  EXPECT_EQ(SteamGameName("\"Other\" { \"name\" \"x\" }"), std::nullopt);
  EXPECT_THROW(SteamLibraryFolders("\"libraryfolders\" {"), std::exception);
}

TEST(ManagerFiles, LutrisGame) {
  struct Case {
    std::string yml;
    std::optional<std::string> prefix;
    std::optional<std::string> exe;
  };
  const Case cases[] = {
      {Fixture("lutris-escaped.yml"), "/home/ann/Games/Café Übersetzer",
       "/home/ann/Games/Café Übersetzer/drive_c/Program Files/Quorel/Quorel.exe"},
      {Fixture("lutris-folded.yml"),
       "/home/ann/Games/quorel phone installed by lutris with a name long enough to be folded by the dumper",
       "drive_c/Quorel/Quorel.exe"},
      {Fixture("lutris-exe-only.yml"), std::nullopt,
       "/home/ann/Games/no prefix key/drive_c/Program Files/Quorel/Quorel.exe"},
      {"wine:\n  prefix: ~/Games/old\n", "~/Games/old", std::nullopt},
      // A prefix of another section, at the top, empty or not text is none.
      {"system:\n  prefix: /wrong\nprefix: /top\ngame:\n  prefix:\n  exe: [1, 2]\n", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"just text", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const LutrisGame game = ReadLutrisGame(c.yml);
    EXPECT_EQ(game.prefix, c.prefix) << c.yml;
    EXPECT_EQ(game.exe, c.exe) << c.yml;
  }
  EXPECT_THROW(ReadLutrisGame("game:\n  prefix: {\n"), std::exception);
  EXPECT_THROW(ReadLutrisGame("game: [\n"), std::exception);
}

TEST(ManagerFiles, LutrisDatabase) {
  TempFolder folder;
  const std::string db = (folder.Folder() / "pga.db").string();
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &database), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(database, Fixture("lutris-pga.sql").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // Lutris running holds a write lock: the names are still read, at once.
  ASSERT_EQ(sqlite3_exec(database, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::map<std::string, std::string> expected = {
      {"cafe-ubersetzer-1700000000", "Café Übersetzer"}, {"quorel-phone-1700000001", "Quorel Phone: Deluxe"}};
  EXPECT_EQ(LutrisGameNames(db), expected);
  sqlite3_close(database);
  // A folder name that means something in a URI is a name.
  const std::filesystem::path odd = folder.Folder() / "a?b#c%20d";
  std::filesystem::create_directories(odd);
  std::filesystem::copy_file(db, odd / "pga.db");
  EXPECT_EQ(LutrisGameNames((odd / "pga.db").string()), expected);

  EXPECT_TRUE(LutrisGameNames((folder.Folder() / "missing.db").string()).empty());
  EXPECT_THROW(LutrisGameNames(folder.AddFile("text.db", "not a database, just text").string()), ManagerFileError);
  ASSERT_EQ(sqlite3_open((folder.Folder() / "other.db").c_str(), &database), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(database, "CREATE TABLE other (x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(database);
  EXPECT_THROW(LutrisGameNames((folder.Folder() / "other.db").string()), ManagerFileError);
  ASSERT_EQ(mkfifo((folder.Folder() / "fifo.db").c_str(), 0600), 0);
  EXPECT_THROW(LutrisGameNames((folder.Folder() / "fifo.db").string()), ManagerFileError);
}

TEST(ManagerFiles, Bottles) {
  EXPECT_EQ(BottleName(Fixture("bottle-escaped.yml")), "Café Übersetzer");
  EXPECT_EQ(BottleName(Fixture("bottle-quoted.yml")), "Tom's Games: GOTY");
  EXPECT_EQ(OldBottleName(Fixture("bottle.json")), "Alte Flasche");
  EXPECT_EQ(BottlePlaceholderPath(Fixture("placeholder.yml")), "/home/ann/Elsewhere/Toms-Games");
  EXPECT_EQ(BottlesCustomPath(Fixture("data.yml")), "/home/ann/Bottles on the big disk");
  // A Name inside a mapping is a program's or a setting's.
  EXPECT_EQ(BottleName("External_Programs:\n  abc:\n    Name: Notepad\n"), std::nullopt);
  EXPECT_EQ(BottlesCustomPath("custom_bottles_path: null\n"), std::nullopt);
  EXPECT_EQ(OldBottleName("[\"Name\"]"), std::nullopt);
  EXPECT_THROW(BottleName("Name: [unclosed\n"), std::exception);
  EXPECT_THROW(OldBottleName("{\"Name\": "), std::exception);
}

TEST(ManagerFiles, Heroic) {
  EXPECT_EQ(HeroicGamePrefixes(Fixture("heroic-game.json")),
            std::vector<std::string>{"~/Games/Heroic/Prefixes/Quorel Galaxy"});
  const HeroicSettings today = ReadHeroicSettings(Fixture("heroic-config.json"));
  EXPECT_EQ(today.prefixFolders, std::vector<std::string>{"/home/ann/Games/Heroic/Prefixes"});
  EXPECT_EQ(today.sharedPrefix, "/home/ann/Games/Heroic/Prefixes/shared");
  const HeroicSettings in2022 = ReadHeroicSettings(Fixture("heroic-config-2022.json"));
  EXPECT_EQ(in2022.prefixFolders, std::vector<std::string>{"~/Games/Heroic/Prefixes"});
  EXPECT_EQ(in2022.sharedPrefix, "~/Games/Heroic/Prefixes/default");
  EXPECT_TRUE(ReadHeroicSettings("{\"defaultSettings\": 3}").prefixFolders.empty());
  EXPECT_TRUE(HeroicGamePrefixes("[]").empty());
  EXPECT_THROW(HeroicGamePrefixes("{\"Quorel\": {"), std::exception);
}

// Only a regular file of a manager's size is read, and nothing waits.
TEST(ManagerFiles, ReadManagerFile) {
  TempFolder folder;
  const std::filesystem::path home = folder.Folder();
  EXPECT_EQ(ReadManagerFile(folder.AddFile("bottle.yml", "Name: x\n").string()), "Name: x\n");
  EXPECT_EQ(ReadManagerFile(folder.AddFile("empty.yml", "").string()), "");
  EXPECT_EQ(ReadManagerFile((home / "missing.yml").string()), std::nullopt);
  EXPECT_EQ(ReadManagerFile((home / "empty.yml/below").string()), std::nullopt);
  folder.AddLink("dangling.yml", home / "nowhere");
  EXPECT_EQ(ReadManagerFile((home / "dangling.yml").string()), std::nullopt);

  struct Case {
    std::string path;
    const char* error;
  };
  ASSERT_EQ(mkfifo((home / "fifo.yml").c_str(), 0600), 0);
  folder.AddLink("loop.yml", home / "loop.yml");
  std::ofstream(home / "huge.vdf") << std::string(kManagerFileLimit + 1, ' ');
  folder.AddFolder("folder.yml");
  const Case cases[] = {
      {(home / "fifo.yml").string(), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {(home / "loop.yml").string(), "Too many levels of symbolic links"},
      {(home / "huge.vdf").string(), "larger than 1 MB"},
      {(home / "folder.yml").string(), "not a regular file"},
  };
  for (const Case& c : cases) {
    try {
      ReadManagerFile(c.path);
      ADD_FAILURE() << c.path;
    } catch (const ManagerFileError& error) {
      EXPECT_STREQ(error.what(), c.error) << c.path;
    }
  }
}

}  // namespace
