#include "finding/InstallationFinder.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "PlatformError.h"
#include "finding/ManagerFiles.h"
#include "image/DiskImage.h"
#include "text/Utf8.h"
#include "win9x/Win9xLayout.h"

namespace fs = std::filesystem;

const char kWhereInstallationsAreFound[] =
    "Where the wizard looks when started without --prefix or --drive, and\n"
    "quorel-clean --list (~/.local/share is $XDG_DATA_HOME where that is set):\n"
    "  Wine         $WINEPREFIX, ~/.wine\n"
    "  Bottles      ~/.local/share/bottles/bottles/*, and as a Flatpak\n"
    "               ~/.var/app/com.usebottles.bottles/data/bottles/bottles/*\n"
    "  Lutris       ~/Games/*, and the prefix of each game in\n"
    "               ~/.config/lutris/games/*.yml, ~/.local/share/lutris/games/*.yml\n"
    "  Steam        steamapps/compatdata/*/pfx of each library that\n"
    "               steamapps/libraryfolders.vdf lists, under ~/.steam/steam\n"
    "               and ~/.local/share/Steam\n"
    "  Heroic       ~/Games/Heroic/Prefixes/*\n"
    "  PlayOnLinux  ~/.PlayOnLinux/wineprefix/*\n"
    "  winetricks   ~/.local/share/wineprefixes/*\n"
    "  CrossOver    ~/.cxoffice/*\n"
    "  Windows 9x   drives C: mounted as vfat or msdos (such as under /media/$USER),\n"
    "               and disk images (.img .vhd .qcow2 .vdi .vmdk) with a FAT partition\n"
    "               in ~/VirtualBox VMs/*, ~/.local/share/libvirt/images,\n"
    "               ~/.local/share/gnome-boxes/images, ~/.local/share/86Box/*,\n"
    "               ~/.pcem/*, ~/.config/dosbox-x/*\n";

namespace {

struct Kind {
  std::string_view id;
  const char* label;
};
constexpr Kind kKinds[] = {
    {"wine", "Wine"},           {"bottles", "Bottles"},         {"lutris", "Lutris"},
    {"steam", "Steam (Proton)"}, {"heroic", "Heroic"},          {"playonlinux", "PlayOnLinux"},
    {"winetricks", "winetricks"}, {"crossover", "CrossOver"},   {"win9x-drive", "Windows 9x drive"},
    {"win9x-image", "Windows 9x disk image"},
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

// The folders in `folder` (links to folders too), sorted by name.
std::vector<fs::path> Subfolders(const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_directory(error)) folders.push_back(it->path());
  std::sort(folders.begin(), folders.end());
  return folders;
}

// The files in `folder` whose names end in `extension`, sorted by name.
std::vector<fs::path> FilesEndingIn(const fs::path& folder, std::string_view extension) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == extension && it->is_regular_file(error))
      files.push_back(it->path());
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

// The folders where FAT file systems are mounted, as the table lists them.
std::vector<std::string> FatMounts(const std::string& mountTable) {
  std::vector<std::string> folders;
  const std::optional<std::string> text = ReadSmallFile(mountTable);
  if (!text) return folders;
  std::istringstream lines(*text);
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
    const fs::path home = inputs_.home;
    const fs::path data = FolderVariable("XDG_DATA_HOME", home / ".local/share");
    const fs::path config = FolderVariable("XDG_CONFIG_HOME", home / ".config");

    if (const std::string prefix = Variable("WINEPREFIX"); !prefix.empty())
      AddPrefix("wine", "$WINEPREFIX", prefix);
    AddPrefix("wine", "~/.wine", home / ".wine");

    for (const fs::path& bottles :
         {data / "bottles/bottles", home / ".var/app/com.usebottles.bottles/data/bottles/bottles"})
      for (const fs::path& bottle : Subfolders(bottles)) {
        const std::optional<std::string> yml = ReadSmallFile(bottle / "bottle.yml");
        const std::optional<std::string> name = yml ? BottleName(*yml) : std::nullopt;
        AddPrefix("bottles", name.value_or(bottle.filename().string()), bottle);
      }

    for (const fs::path& games : {config / "lutris/games", data / "lutris/games"})
      for (const fs::path& file : FilesEndingIn(games, ".yml")) {
        const std::optional<std::string> yml = ReadSmallFile(file);
        if (const std::optional<std::string> prefix = yml ? LutrisGamePrefix(*yml) : std::nullopt)
          AddPrefix("lutris", LutrisGameName(file), Expanded(*prefix));
      }
    AddPrefixesIn("lutris", home / "Games");

    for (const fs::path& steam : {home / ".steam/steam", home / ".local/share/Steam"}) AddSteam(steam);

    for (const fs::path& folder : Subfolders(home / "Games/Heroic/Prefixes")) {
      // Heroic puts newer prefixes one level down, in Prefixes/default.
      if (IsWinePrefix(folder))
        AddPrefix("heroic", folder.filename().string(), folder);
      else
        AddPrefixesIn("heroic", folder);
    }
    AddPrefixesIn("playonlinux", home / ".PlayOnLinux/wineprefix");
    AddPrefixesIn("winetricks", data / "wineprefixes");
    AddPrefixesIn("crossover", home / ".cxoffice");

    for (const std::string& mount : FatMounts(inputs_.mountTable)) AddDrive(mount);
    for (const ImageFolder& images : kImageFolders) AddImagesIn(home / images.folder, images.depth);
  }

  std::vector<FoundInstallation> Found() { return std::move(found_); }

  void AddPrefix(const char* kind, const std::string& name, const fs::path& folder) {
    if (!IsWinePrefix(folder) || !FirstTime(folder, {})) return;
    FoundInstallation installation{kind, name, folder.string(), {}, {}, {}};
    installation.request.prefixFolder = folder.string();
    found_.push_back(std::move(installation));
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
    FoundInstallation installation{"win9x-image", file.filename().string(), file.string(), {}, {}, {}};
    installation.request.imageFile = file.string();
    found_.push_back(std::move(installation));
  }

  void AddDrive(const std::string& folder) {
    const std::optional<std::vector<std::string>> users = Win9xUsers(folder);
    if (!users) return;
    std::string name = fs::path(folder).filename().string();
    if (name.empty()) name = folder;
    for (const std::string& user : *users) {
      if (!FirstTime(folder, user)) continue;
      FoundInstallation installation{"win9x-drive", user.empty() ? name : name + " (" + user + ")",
                                     folder, {}, {}, {}};
      installation.request.driveFolder = folder;
      installation.request.user = user;
      found_.push_back(std::move(installation));
    }
  }

 private:
  std::string Variable(const std::string& name) const {
    const auto it = inputs_.environment.find(name);
    return it == inputs_.environment.end() ? std::string() : it->second;
  }
  // An XDG folder variable; one that is not an absolute path is ignored.
  fs::path FolderVariable(const std::string& name, const fs::path& otherwise) const {
    const std::string value = Variable(name);
    return !value.empty() && value[0] == '/' ? fs::path(value) : otherwise;
  }
  fs::path Expanded(const std::string& path) const {
    if (path == "~" || path.rfind("~/", 0) == 0) return inputs_.home + path.substr(1);
    return path;
  }

  bool FirstTime(const fs::path& folder, const std::string& user) {
    std::error_code error;
    fs::path real = fs::canonical(folder, error);
    if (error) real = folder.lexically_normal();
    return seen_.insert(real.string() + '\0' + user).second;
  }

  void AddPrefixesIn(const char* kind, const fs::path& folder) {
    for (const fs::path& prefix : Subfolders(folder))
      AddPrefix(kind, prefix.filename().string(), prefix);
  }

  // Each Proton prefix of each library of the Steam installation in `steam`.
  void AddSteam(const fs::path& steam) {
    std::vector<fs::path> libraries = {steam};
    for (const char* list : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"})
      if (const std::optional<std::string> vdf = ReadSmallFile(steam / list))
        for (const std::string& library : SteamLibraryFolders(*vdf)) libraries.push_back(library);
    for (const fs::path& library : libraries)
      for (const fs::path& app : Subfolders(library / "steamapps/compatdata")) {
        const std::string id = app.filename().string();
        const std::optional<std::string> acf =
            ReadSmallFile(library / "steamapps" / ("appmanifest_" + id + ".acf"));
        const std::optional<std::string> game = acf ? SteamGameName(*acf) : std::nullopt;
        AddPrefix("steam", game ? *game + " (Steam app " + id + ")" : "Steam app " + id,
                  app / "pfx");
      }
  }

  const FinderInputs inputs_;
  std::set<std::string> seen_;
  std::vector<FoundInstallation> found_;
};

}  // namespace

FinderInputs ThisProcessInputs() {
  FinderInputs inputs;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : "";
  }
  inputs.home = home;
  for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
    if (const char* value = std::getenv(name)) inputs.environment[name] = value;
  return inputs;
}

std::vector<FoundInstallation> FindInstallations(const FinderInputs& inputs) {
  Finder finder(inputs);
  finder.AddAll();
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
  for (const Kind& known : kKinds)
    if (known.id == kind) return known.label;
  return std::string(kind);
}
