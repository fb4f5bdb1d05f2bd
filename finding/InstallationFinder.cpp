#include "finding/InstallationFinder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <tuple>

#include "PlatformError.h"
#include "file/WholeFile.h"
#include "finding/ManagerFiles.h"
#include "image/DiskImage.h"
#include "text/Utf8.h"
#include "win9x/Win9xLayout.h"

namespace fs = std::filesystem;

const char kWhereInstallationsAreFound[] =
    "Where the wizard looks when started without --prefix or --drive, and\n"
    "quorel-clean --list (~/.local/share is $XDG_DATA_HOME and ~/.config\n"
    "$XDG_CONFIG_HOME where they are set; FLATPAK is ~/.var/app):\n"
    "  Wine         $WINEPREFIX, ~/.wine\n"
    "  Bottles      ~/.local/share/bottles/bottles/*, the folder that data.yml's\n"
    "               custom_bottles_path names, a bottle elsewhere that a\n"
    "               placeholder.yml names; as a Flatpak the same in\n"
    "               FLATPAK/com.usebottles.bottles/data/bottles; ~/.Bottles/*\n"
    "  Lutris       the prefix (else the prefix above the exe) of each game in\n"
    "               ~/.config/lutris/games/*.yml, ~/.local/share/lutris/games/*.yml,\n"
    "               as a Flatpak the same in\n"
    "               FLATPAK/net.lutris.Lutris/{config,data}/lutris/games;\n"
    "               then ~/Games/*\n"
    "  Steam        steamapps/compatdata/*/pfx of each library that\n"
    "               steamapps/ and config/libraryfolders.vdf list, under\n"
    "               ~/.steam/steam, ~/.local/share/Steam, as a Flatpak\n"
    "               FLATPAK/com.valvesoftware.Steam/{.local/share,data}/Steam,\n"
    "               as a Snap ~/snap/steam/common/.local/share/Steam\n"
    "  Heroic       the winePrefix of each game in\n"
    "               ~/.config/heroic/GamesConfig/*.json and the prefixes of\n"
    "               config.json (as a Flatpak in\n"
    "               FLATPAK/com.heroicgameslauncher.hgl/config/heroic); then\n"
    "               ~/Games/Heroic/Prefixes/* and the prefixes inside them\n"
    "  PlayOnLinux  ~/.PlayOnLinux/wineprefix/*\n"
    "  winetricks   $WINE_PREFIXES/*, else ~/.local/share/wineprefixes/*\n"
    "  CrossOver    ~/.cxoffice/*, ~/.cxgames/*\n"
    "  Windows 9x   drives C: mounted as vfat or msdos (such as under /media/$USER),\n"
    "               and disk images (.img .vhd .qcow2 .vdi .vmdk) with a FAT partition\n"
    "               in ~/VirtualBox VMs/*, ~/.local/share/libvirt/images,\n"
    "               ~/.local/share/gnome-boxes/images, ~/.local/share/86Box/*,\n"
    "               ~/.pcem/*, ~/.config/dosbox-x/*\n"
    "A prefix inside a prefix, and a Proton prefix in a folder's pfx, are listed\n"
    "too.\n";

namespace {

struct Manager {
  std::string_view id;
  const char* label;
};
constexpr Manager kManagers[] = {
    {"wine", "Wine"},           {"bottles", "Bottles"},         {"lutris", "Lutris"},
    {"steam", "Steam (Proton)"}, {"heroic", "Heroic"},          {"playonlinux", "PlayOnLinux"},
    {"winetricks", "winetricks"}, {"crossover", "CrossOver"},
};

// Where emulators and virtual machine managers keep their disks (below the
// home folder), and how deep below them.
struct ImageFolder {
  const char* folder;
  int depth;
};
constexpr ImageFolder kImageFolders[] = {
    {"VirtualBox VMs", 2},  {".local/share/libvirt/images", 1},
    {".local/share/gnome-boxes/images", 1}, {".local/share/86Box", 3},
    {".pcem", 2},  {".config/dosbox-x", 2},
};

bool IsImageName(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".img" || extension == ".vhd" || extension == ".qcow2" ||
         extension == ".vdi" || extension == ".vmdk";
}

bool IsWinePrefix(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / "system.reg", error) &&
         fs::is_regular_file(folder / "user.reg", error) &&
         fs::is_directory(folder / "drive_c", error);
}

// The folders in `folder` (links to folders too), sorted by name. An entry
// that cannot be followed (a dangling link, a link loop) is none.
std::vector<fs::path> Subfolders(const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code entryError;
    if (it->is_directory(entryError)) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

// The files in `folder` whose names end in `extension`, sorted by name; those
// that are not regular files too, so that the reader names them.
std::vector<fs::path> FilesEndingIn(const fs::path& folder, std::string_view extension) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code entryError;
    if (it->path().extension() == extension && !it->is_directory(entryError)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The users of the Windows 9x drive in `folder`: the names of its user
// profiles (those of the Windows folder's Profiles\<name> that hold a
// USER.DAT), or one empty name, the default user, when it has none; nothing
// when the folder holds no Windows 9x installation.
std::optional<std::vector<std::string>> Win9xUsers(const std::string& folder) {
  std::vector<std::string> users;
  try {
    for (const std::u16string& profile : Win9xLayout::Of(folder).profileFolders)
      users.push_back(ToUtf8(profile));
  } catch (const PlatformError&) {
    return std::nullopt;
  }
  if (users.empty()) users.push_back({});
  return users;
}

// A mount table line's field, whose spaces, tabs, newlines and backslashes
// are written as octal escapes (\040).
std::string Unescaped(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    const bool escape = field[i] == '\\' && i + 4 <= field.size() &&
                        field.find_first_not_of("01234567", i + 1) >= i + 4;
    if (escape) {
      text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// The folders where FAT file systems are mounted, as the table lists them;
// none where there is no table to read (no /proc).
constexpr size_t kMountTableLimit = 1 << 20;
std::vector<std::string> FatMounts(const std::string& mountTable) {
  std::vector<std::string> folders;
  std::string table;
  try {
    table = ReadFileStart(mountTable, kMountTableLimit);
  } catch (const PlatformError&) {
    return folders;
  }
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string device, folder, type;
    if (fields >> device >> folder >> type && (type == "vfat" || type == "msdos"))
      folders.push_back(Unescaped(folder));
  }
  return folders;
}

// A Lutris configuration file's name without its ".yml" and the number
// Lutris adds: "quorel-phone-1690000000.yml" is the game "quorel-phone".
std::string LutrisGameName(const fs::path& file) {
  std::string name = file.stem().string();
  const size_t dash = name.find_last_of('-');
  if (dash != std::string::npos && dash + 1 < name.size() &&
      name.find_first_not_of("0123456789", dash + 1) == std::string::npos)
    name.erase(dash);
  return name;
}

class Finder {
 public:
  explicit Finder(FinderInputs inputs = {}) : inputs_(std::move(inputs)) {}

  // Looks in every place, in the order of the header.
  void AddAll() {
    const Environment& environment = inputs_.environment;
    const fs::path home = environment.home;
    const fs::path data = environment.XdgFolder("XDG_DATA_HOME", ".local/share");
    const fs::path config = environment.XdgFolder("XDG_CONFIG_HOME", ".config");
    const fs::path flatpak = home / ".var/app";

    if (const std::string prefix = environment.Variable("WINEPREFIX"); !prefix.empty())
      AddPrefix("wine", "$WINEPREFIX", prefix);
    AddPrefix("wine", "~/.wine", home / ".wine");

    for (const fs::path& bottles : {data / "bottles", flatpak / "com.usebottles.bottles/data/bottles"})
      AddBottles(bottles);
    AddPrefixesIn("bottles", home / ".Bottles");  // Bottles 1.x

    AddLutris(config / "lutris", data / "lutris");
    AddLutris(flatpak / "net.lutris.Lutris/config/lutris", flatpak / "net.lutris.Lutris/data/lutris");
    AddPrefixesIn("lutris", home / "Games");

    for (const fs::path& steam :
         {home / ".steam/steam", home / ".local/share/Steam",
          flatpak / "com.valvesoftware.Steam/.local/share/Steam", flatpak / "com.valvesoftware.Steam/data/Steam",
          home / "snap/steam/common/.local/share/Steam"})
      AddSteam(steam);

    for (const fs::path& heroic : {config / "heroic", flatpak / "com.heroicgameslauncher.hgl/config/heroic"})
      AddHeroic(heroic);
    // Games' prefixes, and Prefixes/default/<game> inside the shared one.
    AddPrefixesIn("heroic", home / "Games/Heroic/Prefixes", 2);

    AddPrefixesIn("playonlinux", home / ".PlayOnLinux/wineprefix");
    const std::string winetricks = environment.Variable("WINE_PREFIXES");
    AddPrefixesIn("winetricks", winetricks.empty() ? data / "wineprefixes" : fs::path(winetricks));
    AddPrefixesIn("crossover", home / ".cxoffice");
    AddPrefixesIn("crossover", home / ".cxgames");  // CrossOver Games

    for (const std::string& mount : FatMounts(inputs_.mountTable)) AddDrive(mount);
    for (const ImageFolder& images : kImageFolders) AddImagesIn(home / images.folder, images.depth);
  }

  std::vector<FoundInstallation> Found() { return std::move(found_); }
  std::vector<std::string> Problems() { return std::move(problems_); }

  // Lists the prefix in `folder` unless it was listed already; says whether
  // the folder is a prefix.
  bool AddPrefix(const char* kind, const std::string& name, const fs::path& folder) {
    if (!IsWinePrefix(folder)) return false;
    if (FirstTime(folder, {})) {
      found_.push_back({kind, name, folder.string(), {&kWinePrefixKind, folder.string(), {}, {}}, {}, {}});
    }
    return true;
  }

  // The disk images in `folder`, and in its subfolders `depth` deep, whose
  // disk has a FAT partition.
  void AddImagesIn(const fs::path& folder, int depth) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (depth > 1 && it->is_directory(error)) AddImagesIn(it->path(), depth - 1);
      if (it->is_regular_file(error) && IsImageName(it->path())) AddImage(it->path());
    }
  }

  void AddImage(const fs::path& file) {
    try {
      if (!DiskImage(file.string()).HasFatPartition() || !FirstTime(file, {})) return;
    } catch (const PlatformError&) {
      return;
    }
    found_.push_back({kDiskImageKind.jsonName, file.filename().string(), file.string(),
                      {&kDiskImageKind, file.string(), {}, {}}, {}, {}});
  }

  void AddDrive(const std::string& folder) {
    const std::optional<std::vector<std::string>> users = Win9xUsers(folder);
    if (!users) return;
    std::string name = fs::path(folder).filename().string();
    if (name.empty()) name = folder;
    for (const std::string& user : *users) {
      if (!FirstTime(folder, user)) continue;
      found_.push_back({kWin9xDriveKind.jsonName, user.empty() ? name : name + " (" + user + ")",
                        folder, {&kWin9xDriveKind, folder, {}, user}, {}, {}});
    }
  }

 private:
  // A path from a manager's file, with `~` for the home as the managers
  // write it.
  fs::path Expanded(const std::string& path) const {
    if (path == "~" || path.rfind("~/", 0) == 0) return inputs_.environment.home + path.substr(1);
    return path;
  }

  // The same folder is the same file: reached through a link or by another
  // spelling it is still listed once.
  bool FirstTime(const fs::path& folder, const std::string& user) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) return false;
    return seen_.insert({status.st_dev, status.st_ino, user}).second;
  }

  // What `read` answers from the text of the manager's file at `path`; its
  // empty answer when there is no such file, or when it cannot be read or
  // understood, which is a problem named in the list.
  template <class Read>
  auto FromFile(const fs::path& path, Read read) -> decltype(read(std::string_view())) {
    try {
      if (const std::optional<std::string> text = ReadManagerFile(path)) return read(*text);
    } catch (const std::exception& error) {
      problems_.push_back(path.string() + ": " + error.what());
    }
    return {};
  }

  // The prefix in `folder`, the Proton prefix in its `pfx` by the same name,
  // and when the folder is a prefix, those kept inside it.
  bool AddPrefixAndInner(const char* kind, const std::string& name, const fs::path& folder) {
    const bool prefix = AddPrefix(kind, name, folder);
    const bool proton = AddPrefix(kind, name, folder / "pfx");
    if (prefix)
      for (const fs::path& inner : Subfolders(folder)) {
        const std::string innerName = inner.filename().string();
        if (innerName != "drive_c" && innerName != "dosdevices" && innerName != "pfx") {
          AddPrefix(kind, innerName, inner);
          AddPrefix(kind, innerName, inner / "pfx");
        }
      }
    return prefix || proton;
  }

  // The prefixes in the subfolders of `folder`, each named by its folder;
  // with `levels` 2, also those one level further down, in subfolders that
  // are no prefix.
  void AddPrefixesIn(const char* kind, const fs::path& folder, int levels = 1) {
    for (const fs::path& subfolder : Subfolders(folder))
      if (!AddPrefixAndInner(kind, subfolder.filename().string(), subfolder) && levels > 1)
        AddPrefixesIn(kind, subfolder, levels - 1);
  }

  // Bottles' bottles in `base` (its data folder): those in the folder that
  // data.yml names and those in base/bottles; a bottle kept elsewhere leaves
  // a placeholder.yml that names its folder.
  void AddBottles(const fs::path& base) {
    std::vector<fs::path> folders;
    if (const std::optional<std::string> custom = FromFile(base / "data.yml", BottlesCustomPath))
      folders.push_back(Expanded(*custom));
    folders.push_back(base / "bottles");
    for (const fs::path& folder : folders)
      for (fs::path bottle : Subfolders(folder)) {
        const std::string folderName = bottle.filename().string();
        if (const std::optional<std::string> path = FromFile(bottle / "placeholder.yml", BottlePlaceholderPath))
          bottle = Expanded(*path);
        std::optional<std::string> name = FromFile(bottle / "bottle.yml", BottleName);
        if (!name) name = FromFile(bottle / "bottle.json", OldBottleName);
        AddPrefixAndInner("bottles", name.value_or(folderName), bottle);
      }
  }

  // The prefix of each game whose file is in `config`/games or `data`/games,
  // named as Lutris shows it (its pga.db in `data`); a game whose file names
  // no prefix has the one Lutris finds above its program.
  void AddLutris(const fs::path& config, const fs::path& data) {
    std::map<std::string, std::string> names;
    try {
      names = LutrisGameNames(data / "pga.db");
    } catch (const std::exception& error) {
      problems_.push_back((data / "pga.db").string() + ": " + error.what());
    }
    for (const fs::path& games : {config / "games", data / "games"})
      for (const fs::path& file : FilesEndingIn(games, ".yml")) {
        const LutrisGame game = FromFile(file, ReadLutrisGame);
        const auto known = names.find(file.stem().string());
        const std::string name = known != names.end() ? known->second : LutrisGameName(file);
        if (game.prefix)
          AddPrefixAndInner("lutris", name, Expanded(*game.prefix));
        else if (game.exe)
          if (const std::optional<fs::path> prefix = PrefixAbove(Expanded(*game.exe)))
            AddPrefix("lutris", name, *prefix);
      }
  }

  // The prefix that holds a program, as Lutris looks for it: the first
  // folder above it that is a prefix or holds one in `prefix` or `pfx`.
  static std::optional<fs::path> PrefixAbove(const fs::path& program) {
    if (!program.is_absolute()) return std::nullopt;
    for (fs::path folder = program.lexically_normal().parent_path(); folder.has_relative_path();
         folder = folder.parent_path())
      for (const fs::path& candidate : {folder, folder / "prefix", folder / "pfx"})
        if (IsWinePrefix(candidate)) return candidate;
    return std::nullopt;
  }

  // Each Proton prefix of each library of the Steam installation in `steam`.
  void AddSteam(const fs::path& steam) {
    std::vector<fs::path> libraries = {steam};
    for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"})
      for (const std::string& library : FromFile(steam / list, SteamLibraryFolders))
        libraries.push_back(library);
    for (const fs::path& library : libraries)
      for (const fs::path& app : Subfolders(library / "steamapps/compatdata")) {
        const fs::path prefix = app / "pfx";
        if (!IsWinePrefix(prefix)) continue;  // most are empty: read no manifest for them
        const std::string id = app.filename().string();
        const std::optional<std::string> game =
            FromFile(library / "steamapps" / ("appmanifest_" + id + ".acf"), SteamGameName);
        AddPrefix("steam", game ? *game + " (Steam app " + id + ")" : "Steam app " + id, prefix);
      }
  }

  // The prefixes that Heroic's settings in `heroic` name: each game's, its
  // shared prefix, and those in the folder it makes them in.
  void AddHeroic(const fs::path& heroic) {
    for (const fs::path& file : FilesEndingIn(heroic / "GamesConfig", ".json"))
      for (const std::string& prefix : FromFile(file, HeroicGamePrefixes)) {
        const fs::path folder = Expanded(prefix);
        AddPrefixAndInner("heroic", folder.filename().string(), folder);
      }
    const HeroicSettings settings = FromFile(heroic / "config.json", ReadHeroicSettings);
    if (settings.sharedPrefix) {
      const fs::path shared = Expanded(*settings.sharedPrefix);
      AddPrefixAndInner("heroic", shared.filename().string(), shared);
    }
    for (const std::string& setting : settings.prefixFolders) {
      const fs::path folder = Expanded(setting);
      if (!AddPrefixAndInner("heroic", folder.filename().string(), folder)) AddPrefixesIn("heroic", folder, 2);
    }
  }

  const FinderInputs inputs_;
  std::set<std::tuple<dev_t, ino_t, std::string>> seen_;
  std::vector<FoundInstallation> found_;
  std::vector<std::string> problems_;
};

}  // namespace

std::vector<FoundInstallation> FindInstallations(const FinderInputs& inputs,
                                                 std::vector<std::string>* problems) {
  Finder finder(inputs);
  finder.AddAll();
  if (problems != nullptr) *problems = finder.Problems();
  return finder.Found();
}

std::vector<FoundInstallation> InstallationsIn(const std::string& folder) {
  Finder finder;
  std::error_code error;
  if (fs::is_regular_file(folder, error)) {
    finder.AddImage(folder);
    return finder.Found();
  }
  finder.AddPrefix("wine", fs::path(folder).filename().string(), folder);
  finder.AddDrive(folder);
  return finder.Found();
}

std::string KindLabel(std::string_view kind) {
  for (const Manager& manager : kManagers)
    if (manager.id == kind) return manager.label;
  for (const MachineKind* machine : MachineKinds())
    if (machine->jsonName == kind) return machine->label;
  return std::string(kind);
}
