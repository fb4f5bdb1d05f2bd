#include "finding/ManagerFiles.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "finding/VdfReader.h"

using json = nlohmann::json;

namespace {

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() { close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The file at `path` opened for reading after checking, on the open file,
// that it is a regular file (a FIFO opened without O_NONBLOCK would wait for
// a writer), with its size; null when there is none.
std::unique_ptr<OpenFile> OpenRegularFile(const std::string& path, off_t* size) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return nullptr;
    throw ManagerFileError(std::strerror(errno));
  }
  auto file = std::make_unique<OpenFile>(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) throw ManagerFileError(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) throw ManagerFileError("not a regular file");
  *size = status.st_size;
  return file;
}

// A scalar's text; nothing for null, a list or a mapping.
std::optional<std::string> YamlText(const YAML::Node& node) {
  if (!node.IsScalar() || node.Scalar().empty()) return std::nullopt;
  return node.Scalar();
}

YAML::Node YamlMapping(std::string_view yml) {
  const YAML::Node document = YAML::Load(std::string(yml));
  return document.IsMap() ? document : YAML::Node(YAML::NodeType::Map);
}

// The value of `key` in a mapping; null when the node is no mapping or has
// no such key. (yaml-cpp answers a missing key with a node that throws when
// asked its type.)
YAML::Node YamlMember(const YAML::Node& mapping, const char* key) {
  if (!mapping.IsMap()) return {};
  const YAML::Node value = mapping[key];
  return value.IsDefined() ? value : YAML::Node();
}

// A string member of a JSON object; nothing when it is missing or not text.
std::optional<std::string> JsonText(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto member = object.find(key);
  if (member == object.end() || !member->is_string() || member->get<std::string>().empty())
    return std::nullopt;
  return member->get<std::string>();
}

bool IsNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A file name as an SQLite URI's path: every byte but unreserved ones and
// '/' percent-encoded, so that '?', '#' and '%' in a folder's name stay
// part of it.
std::string UriPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::strchr("/-._~", c) != nullptr) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri;
}

struct DatabaseCloser {
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

std::optional<std::string> ReadManagerFile(const std::string& path) {
  off_t size = 0;
  const std::unique_ptr<OpenFile> file = OpenRegularFile(path, &size);
  if (!file) return std::nullopt;
  if (size > static_cast<off_t>(kManagerFileLimit))
    throw ManagerFileError("larger than " + std::to_string(kManagerFileLimit >> 20) + " MB");
  std::string text(kManagerFileLimit + 1, '\0');
  size_t length = 0;
  while (length < text.size()) {
    const ssize_t got = read(file->fd(), text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw ManagerFileError(std::strerror(errno));
    if (got == 0) break;
    length += static_cast<size_t>(got);
  }
  if (length > kManagerFileLimit)  // it grew while it was read
    throw ManagerFileError("larger than " + std::to_string(kManagerFileLimit >> 20) + " MB");
  text.resize(length);
  return text;
}

std::vector<std::string> SteamLibraryFolders(std::string_view vdf) {
  std::vector<std::string> folders;
  const VdfBlock document = ReadVdf(vdf);
  for (const VdfEntry& list : document.entries) {
    if (!list.isBlock) continue;
    for (const VdfEntry& library : list.block.entries) {
      if (library.isBlock) {
        if (const VdfEntry* path = library.block.Find("path"); path && !path->isBlock && !path->value.empty())
          folders.push_back(path->value);
      } else if (IsNumber(library.key) && !library.value.empty() && library.value[0] == '/') {
        folders.push_back(library.value);
      }
    }
  }
  return folders;
}

std::optional<std::string> SteamGameName(std::string_view acf) {
  const VdfBlock document = ReadVdf(acf);
  const VdfEntry* app = document.Find("AppState");
  if (app == nullptr || !app->isBlock) return std::nullopt;
  const VdfEntry* name = app->block.Find("name");
  if (name == nullptr || name->isBlock || name->value.empty()) return std::nullopt;
  return name->value;
}

LutrisGame ReadLutrisGame(std::string_view yml) {
  const YAML::Node document = YamlMapping(yml);
  LutrisGame game;
  for (const char* section : {"game", "wine"}) {
    const YAML::Node settings = YamlMember(document, section);
    if (!game.prefix) game.prefix = YamlText(YamlMember(settings, "prefix"));
    if (!game.exe && std::string_view(section) == "game") game.exe = YamlText(YamlMember(settings, "exe"));
  }
  return game;
}

std::map<std::string, std::string> LutrisGameNames(const std::string& pgaDb) {
  off_t size = 0;
  if (!OpenRegularFile(pgaDb, &size)) return {};
  // immutable: no locks taken or waited for, no journal looked at.
  sqlite3* opened = nullptr;
  const int status = sqlite3_open_v2(("file:" + UriPath(pgaDb) + "?mode=ro&immutable=1").c_str(), &opened,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  std::unique_ptr<sqlite3, DatabaseCloser> database(opened);
  if (status != SQLITE_OK)
    throw ManagerFileError(opened != nullptr ? sqlite3_errmsg(opened) : sqlite3_errstr(status));
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(opened, "SELECT configpath, name FROM games", -1, &prepared, nullptr) != SQLITE_OK)
    throw ManagerFileError(sqlite3_errmsg(opened));
  std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(prepared);
  std::map<std::string, std::string> names;
  int step;
  while ((step = sqlite3_step(prepared)) == SQLITE_ROW) {
    const auto* configpath = reinterpret_cast<const char*>(sqlite3_column_text(prepared, 0));
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(prepared, 1));
    if (configpath != nullptr && name != nullptr && *name != '\0') names.emplace(configpath, name);
  }
  if (step != SQLITE_DONE) throw ManagerFileError(sqlite3_errmsg(opened));
  return names;
}

std::optional<std::string> BottleName(std::string_view yml) { return YamlText(YamlMember(YamlMapping(yml), "Name")); }

std::optional<std::string> OldBottleName(std::string_view text) { return JsonText(json::parse(text), "Name"); }

std::optional<std::string> BottlePlaceholderPath(std::string_view yml) {
  return YamlText(YamlMember(YamlMapping(yml), "Path"));
}

std::optional<std::string> BottlesCustomPath(std::string_view yml) {
  return YamlText(YamlMember(YamlMapping(yml), "custom_bottles_path"));
}

std::vector<std::string> HeroicGamePrefixes(std::string_view text) {
  std::vector<std::string> prefixes;
  const json document = json::parse(text);
  if (!document.is_object()) return prefixes;
  for (const auto& [app, settings] : document.items())
    if (std::optional<std::string> prefix = JsonText(settings, "winePrefix")) prefixes.push_back(*prefix);
  return prefixes;
}

HeroicSettings ReadHeroicSettings(std::string_view text) {
  HeroicSettings settings;
  const json document = json::parse(text);
  if (!document.is_object() || !document.contains("defaultSettings")) return settings;
  const json& defaults = document["defaultSettings"];
  for (const char* key : {"defaultWinePrefixDir", "defaultWinePrefix"})
    if (std::optional<std::string> folder = JsonText(defaults, key)) settings.prefixFolders.push_back(*folder);
  settings.sharedPrefix = JsonText(defaults, "winePrefix");
  return settings;
}
