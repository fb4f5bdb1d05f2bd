// The prefix managers' own files as they write them, and text they do not.
#include <gtest/gtest.h>

#include "finding/ManagerFiles.h"

namespace {

TEST(ManagerFiles, SteamLibraryFolders) {
  // Today's form: each library's "path", among apps whose ids are numbers too.
  const char kNewForm[] = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/ann/.local/share/Steam"
		"label"		""
		"apps"
		{
			"228980"		"1234"
			"220"		"5678"
		}
	}
	"1"
	{
		"path"		"/mnt/games/Steam \"Library\""
		"contentid"		"42"
	}
}
)";
  EXPECT_EQ(SteamLibraryFolders(kNewForm),
            (std::vector<std::string>{"/home/ann/.local/share/Steam", "/mnt/games/Steam \"Library\""}));
  // The older form: numbered entries whose values are the folders.
  const char kOldForm[] = "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1690000000\"\n"
                          "\t\"ContentStatsID\"\t\"-4\"\n\t\"1\"\t\"/media/disk/SteamLibrary\"\n}\n";
  EXPECT_EQ(SteamLibraryFolders(kOldForm), std::vector<std::string>{"/media/disk/SteamLibrary"});
  for (const char* text : {"", "{", "\"path\"", "\"path\" {", "// \"path\" \"/x\"\n"})
    EXPECT_TRUE(SteamLibraryFolders(text).empty()) << text;
}

TEST(ManagerFiles, SteamGameName) {
  EXPECT_EQ(SteamGameName("\"AppState\"\n{\n\t\"appid\"\t\t\"220\"\n\t\"Universe\"\t\t\"1\"\n"
                          "\t\"name\"\t\t\"Half-Life 2\"\n\t\"StateFlags\"\t\t\"4\"\n}\n"),
            "Half-Life 2");
  EXPECT_EQ(SteamGameName("\"AppState\" { \"appid\" \"220\" }"), std::nullopt);
  EXPECT_EQ(SteamGameName("\"AppState\" { \"name\" \"\" }"), std::nullopt);
}

TEST(ManagerFiles, LutrisGamePrefix) {
  struct Case {
    const char* yml;
    std::optional<std::string> prefix;
  };
  const Case cases[] = {
      {"game:\n  exe: /home/ann/Games/q/drive_c/Q.exe\n  prefix: /home/ann/Games/q\nsystem: {}\n"
       "wine:\n  version: lutris-7.2\n",
       "/home/ann/Games/q"},
      {"wine:\n  prefix: '/home/ann/Games/my game'\n", "/home/ann/Games/my game"},
      {"game:\r\n  prefix: \"~/Games/q\"\r\n", "~/Games/q"},
      // A prefix of another section, or none, names no game's prefix.
      {"system:\n  prefix: /wrong\ngame:\n  exe: /x\n", std::nullopt},
      {"prefix: /top-level\n", std::nullopt},
      {"game:\n  prefix:\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LutrisGamePrefix(c.yml), c.prefix) << c.yml;
}

TEST(ManagerFiles, BottleName) {
  EXPECT_EQ(BottleName("Arch: win64\nName: Office 2003\nPath: Office\n"), "Office 2003");
  EXPECT_EQ(BottleName("Environment: Custom\nName: 'Quorel'\n"), "Quorel");
  // A Name inside a mapping is a program's or a setting's.
  EXPECT_EQ(BottleName("External_Programs:\n  abc:\n    Name: Notepad\n"), std::nullopt);
}

}  // namespace
