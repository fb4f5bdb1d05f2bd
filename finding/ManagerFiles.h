// What the prefix managers' own files say about their prefixes, each read
// with a parser made for its format: YAML (Bottles, Lutris) through
// yaml-cpp, JSON (Heroic, Bottles before mid-2021) through nlohmann-json,
// Steam's KeyValues through ReadVdf, Lutris' game database through SQLite.
// Names are decoded as the manager wrote them (PyYAML's quotes and escapes,
// folded lines). Each reader takes a file's text and answers what it finds;
// text that is not of the file's format throws std::exception, whose what()
// says why; a setting that is missing or of another type is not there.
#ifndef QUOREL_FINDING_MANAGER_FILES_H_
#define QUOREL_FINDING_MANAGER_FILES_H_

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A manager's file that is there but cannot be read as one.
class ManagerFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a manager's file; nothing when there is no such file (nor a
// link to one). These files are small: one larger than kManagerFileLimit is
// not read. Opens without blocking: a FIFO or a device throws
// ManagerFileError ("not a regular file"), as does an unreadable file.
inline constexpr size_t kManagerFileLimit = 1 << 20;
std::optional<std::string> ReadManagerFile(const std::string& path);

// Steam: the library folders that libraryfolders.vdf lists (each library's
// "path"; in the older form, the value of each numbered entry), and the
// "name" of the game in an appmanifest_<appid>.acf.
std::vector<std::string> SteamLibraryFolders(std::string_view vdf);
std::optional<std::string> SteamGameName(std::string_view acf);

// Lutris: a game's configuration file names its prefix (`game: prefix:`,
// in older files `wine: prefix:`), else its program (`game: exe:`), from
// which Lutris finds the prefix by looking up the folders.
struct LutrisGame {
  std::optional<std::string> prefix;
  std::optional<std::string> exe;
};
LutrisGame ReadLutrisGame(std::string_view yml);
// The name Lutris shows for each game of its pga.db, by the name of its
// configuration file without ".yml" (the `configpath` column). Opens the
// database read-only and never waits for a lock: Lutris may be running.
// Throws ManagerFileError when it is not such a database.
std::map<std::string, std::string> LutrisGameNames(const std::string& pgaDb);

// Bottles: the bottle's `Name` in its bottle.yml (bottle.json before
// mid-2021); the `Path:` of the placeholder.yml it leaves in its bottles
// folder for a bottle kept elsewhere; and data.yml's `custom_bottles_path`,
// the folder the user chose for new bottles.
std::optional<std::string> BottleName(std::string_view yml);
std::optional<std::string> OldBottleName(std::string_view json);
std::optional<std::string> BottlePlaceholderPath(std::string_view yml);
std::optional<std::string> BottlesCustomPath(std::string_view yml);

// Heroic: the prefixes named in a game's GamesConfig/<app>.json
// (`winePrefix` of each game in it), and from config.json's
// `defaultSettings` the folder in which new games' prefixes are made
// (`defaultWinePrefixDir`, before that `defaultWinePrefix`) and the shared
// prefix (`winePrefix`).
std::vector<std::string> HeroicGamePrefixes(std::string_view json);
struct HeroicSettings {
  std::vector<std::string> prefixFolders;
  std::optional<std::string> sharedPrefix;
};
HeroicSettings ReadHeroicSettings(std::string_view json);

#endif  // QUOREL_FINDING_MANAGER_FILES_H_
