/*
 * Pulls a few settings out of the text that game managers write, by scanning for the wanted key
 * instead of parsing the whole structure. The two Steam readers cut the text into tokens and look
 * at neighbouring quoted strings; the Lutris and Bottles readers walk lines and remember only the
 * last top-level key. Both walks hand their pairs to a callback that keeps what it wants, and text
 * that fits no pattern is passed over without an error.
 */
#include "finding/ManagerFiles.h"

#include <cctype>

#include "file/WholeFile.h"

namespace {

constexpr size_t kSmallFileLimit = 1 << 20;

// A quoted string or a brace of Valve's KeyValues text (.vdf, .acf); inside
// quotes a backslash escapes the next character.
struct VdfToken {
  std::string text;
  bool quoted;
};

// A bare word yields no token, as its characters match no branch. A quoted string left open runs
// to the end of the text and still counts. Quoted text is consumed whole, so the slashes in "a//b"
// start no comment and the braces in "{x}" are no tokens.
std::vector<VdfToken> VdfTokens(std::string_view text) {
  std::vector<VdfToken> tokens;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{' || c == '}') {
      tokens.push_back({std::string(1, c), false});
    } else if (c == '"') {
      std::string value;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
      }
      tokens.push_back({value, true});
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    }
  }
  return tokens;
}

// The key-value pairs of the text, at any depth: a quoted token followed by
// a quoted token.
template <class Visit>
void ForEachVdfPair(std::string_view text, Visit visit) {
  const std::vector<VdfToken> tokens = VdfTokens(text);
  // A key that opens a block has a brace after it, so the walk moves on by one token. After a pair
  // it moves by two, or the value would be taken for the next key: "a" "b" "c" "d" gives (a, b)
  // and (c, d), not (b, c). Comparing i + 1 with the size also keeps an empty list from wrapping
  // below zero.
  for (size_t i = 0; i + 1 < tokens.size(); ++i)
    if (tokens[i].quoted && tokens[i + 1].quoted) {
      visit(tokens[i].text, tokens[i + 1].text);
      ++i;
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r") + 1 - start);
}

// A YAML scalar as these files write it: plain, or in single or double quotes.
std::string YamlScalar(std::string_view text) {
  text = Trimmed(text);
  // The length check keeps a lone quote character, which is its own front and back, from being cut
  // as a pair.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
      text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  return std::string(text);
}

// Calls visit(section, key, value) for each `key: value` line of a YAML
// file's mappings, `section` being the top-level key it lies under ("" for a
// top-level line).
template <class Visit>
void ForEachYamlLine(std::string_view text, Visit visit) {
  std::string section;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t colon = line.find(':');
    if (Trimmed(line).empty() || Trimmed(line).front() == '#' || colon == std::string_view::npos)
      continue;
    const bool topLevel = line.front() != ' ' && line.front() != '\t';
    const std::string_view key = Trimmed(line.substr(0, colon));
    const std::string_view value = line.substr(colon + 1);
    // `game:` sets the section and is itself visited as ("", "game", ""); an indented `prefix: /a`
    // after it is visited as ("game", "prefix", " /a"). The value keeps its blanks, so visitors
    // pass it through YamlScalar.
    if (topLevel) section = std::string(key);
    visit(topLevel ? std::string_view() : std::string_view(section), key, value);
  }
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::string text = ReadFileStart(path, kSmallFileLimit);
  if (text.empty()) return std::nullopt;  // unreadable, or nothing in it to read
  return text;
}

std::vector<std::string> SteamLibraryFolders(std::string_view vdf) {
  std::vector<std::string> folders;
  ForEachVdfPair(vdf, [&](const std::string& key, const std::string& value) {
    // The leading slash tells an older entry such as "1" "/mnt/games" from numbered pairs that are
    // no folders, such as "220" "5678" under "apps".
    if (EqualsIgnoringCase(key, "path") || (IsNumber(key) && !value.empty() && value[0] == '/'))
      folders.push_back(value);
  });
  return folders;
}

std::optional<std::string> SteamGameName(std::string_view acf) {
  std::optional<std::string> name;
  ForEachVdfPair(acf, [&](const std::string& key, const std::string& value) {
    if (!name && EqualsIgnoringCase(key, "name") && !value.empty()) name = value;
  });
  return name;
}

std::optional<std::string> LutrisGamePrefix(std::string_view yml) {
  std::optional<std::string> prefix;
  ForEachYamlLine(yml, [&](std::string_view section, std::string_view key, std::string_view value) {
    if (!prefix && (section == "game" || section == "wine") && key == "prefix" &&
        !YamlScalar(value).empty())
      prefix = YamlScalar(value);
  });
  return prefix;
}

std::optional<std::string> BottleName(std::string_view yml) {
  std::optional<std::string> name;
  ForEachYamlLine(yml, [&](std::string_view section, std::string_view key, std::string_view value) {
    if (!name && section.empty() && key == "Name" && !YamlScalar(value).empty())
      name = YamlScalar(value);
  });
  return name;
}
