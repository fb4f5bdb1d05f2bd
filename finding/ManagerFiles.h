// What the prefix managers' own files say about their prefixes: the Steam
// libraries and games' names, where a Lutris game's prefix is, and a Bottles
// bottle's name. Each reader takes a file's text and answers what it finds,
// or nothing; it never throws on text it does not understand.
#ifndef QUOREL_FINDING_MANAGER_FILES_H_
#define QUOREL_FINDING_MANAGER_FILES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of the file at `path`, or nothing when it cannot be read or is
// empty. Reads at most 1 MB: these files are small, and a huge one is not
// theirs.
std::optional<std::string> ReadSmallFile(const std::string& path);

// The library folders that Steam's libraryfolders.vdf lists: the "path" of
// each library, and in the older form the value of each numbered entry.
std::vector<std::string> SteamLibraryFolders(std::string_view vdf);
// The "name" of the game in an appmanifest_<appid>.acf of Steam's.
std::optional<std::string> SteamGameName(std::string_view acf);

// The prefix a Lutris game's configuration file names (`prefix:` in its
// `game:` or `wine:` section).
std::optional<std::string> LutrisGamePrefix(std::string_view yml);
// The top-level `Name:` of a Bottles bottle.yml.
std::optional<std::string> BottleName(std::string_view yml);

#endif  // QUOREL_FINDING_MANAGER_FILES_H_
