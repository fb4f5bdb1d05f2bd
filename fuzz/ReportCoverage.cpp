#include "ReportCoverage.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "drive/DriveFolder.h"
#include "text/CaseFolding.h"
#include "engine/ProjectTable.h"
#include "drive/WindowsPath.h"

namespace {

enum class Names { kKey, kValue, kFile, kFolder, kRename };

// The beginnings of the report lines that name something, the longer before
// those they begin with, and how much of each is no part of what it names.
struct LineForm {
  std::string_view start;
  Names names;
  size_t verbLength;
};
constexpr LineForm kLineForms[] = {
    {"    None found", Names::kFile, std::string_view::npos},
    {"    value ", Names::kValue, 10},         {"Removing value: ", Names::kValue, 16},
    {"Value to remove: ", Names::kValue, 17},  {"Removing key: ", Names::kKey, 14},
    {"Key to remove: ", Names::kKey, 15},      {"    Renaming ", Names::kRename, 13},
    {"    Rename ", Names::kRename, 11},       {"Renaming ", Names::kRename, 9},
    {"Rename ", Names::kRename, 7},            {"Deleting file: ", Names::kFile, 15},
    {"File to delete: ", Names::kFile, 16},    {"File remaning: ", Names::kFile, 15},
    {"Looking for Folder ", Names::kFolder, 19}, {"Removed Folder ", Names::kFolder, 15},
    {"    HKEY_", Names::kKey, 4},             {"    ", Names::kFile, 4},
};

class Finder {
 public:
  Finder(Machine& machine, const std::filesystem::path& driveC)
      : machine_(machine),
        drive_(driveC.string()),
        driveRoot_(std::filesystem::canonical(driveC).string()) {}

  // `text` is a root name and a path: "HKEY_CURRENT_USER\Software\Quorel".
  // Returns the key's full path; nothing for a root itself. A link named last
  // is the key removed, not the one it leads to.
  std::optional<std::u16string> Key(std::string_view text) {
    const RegistryKey* key = FindKey(text, Registry::LastLink::kOpen);
    if (key == nullptr || key->Parent() == nullptr) return std::nullopt;
    return PathOf(*key);
  }

  // `text` is a key as for Key() followed directly by a value name; every way
  // of cutting it that names an existing value counts.
  void Values(std::string_view text, ReportCoverage& coverage) {
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      const RegistryKey* key = FindKey(text.substr(0, cut), Registry::LastLink::kFollow);
      if (key == nullptr) continue;
      const RegistryValue* value =
          key->FindValue(machine_.codePage.ToUtf16(text.substr(cut)));
      if (value != nullptr) coverage.values.insert({PathOf(*key), value->name});
    }
  }

  // The host paths, relative to the drive folder, of every entry a Windows
  // path on drive C: can name: the host disk tells letter case apart, so one
  // Windows name may stand for several entries, and which one a lookup finds
  // changes as others are removed. None for the root.
  std::vector<std::string> Entries(std::string_view text) {
    std::optional<WindowsPath> path =
        WindowsPath::Resolve(machine_.codePage.ToUtf16(text), WindowsPath(u'C'));
    std::optional<DriveFolder::Entry> root = drive_.Find({});
    if (!path || !path->IsOnDrive(u'C') || path->IsRoot() || !root) return {};
    std::vector<DriveFolder::Entry> found = {*root};
    for (const std::u16string& component : path->Components()) {
      std::vector<DriveFolder::Entry> next;
      for (const DriveFolder::Entry& folder : found) {
        if (!folder.isFolder) continue;
        for (DriveFolder::Entry& entry : drive_.List(folder, component))
          if (SameName(entry.name, component)) next.push_back(std::move(entry));
      }
      found = std::move(next);
    }
    std::vector<std::string> paths;
    for (const DriveFolder::Entry& entry : found) paths.push_back(entry.path.substr(driveRoot_.size() + 1));
    return paths;
  }

  // "dir\DRVIDX.BIN to dir\DRVIDX.OLD".
  void Rename(std::string_view text, ReportCoverage& coverage) {
    for (const IndexFile& file : IndexFiles) {
      std::string middle = std::string("\\") + file.name + " to ";
      size_t at = text.find(middle);
      if (at == std::string_view::npos ||
          !text.ends_with(std::string("\\") + file.renamedTo))
        continue;
      std::string_view folder = text.substr(0, at);
      for (std::string& source : Entries(std::string(folder) + "\\" + file.name))
        coverage.entries.insert(std::move(source));
      for (const std::string& target : Entries(folder))
        coverage.renameTargets.insert(target + "/" + LowerCase(file.renamedTo));
    }
  }

 private:
  const RegistryKey* FindKey(std::string_view text, Registry::LastLink lastLink) {
    for (auto [name, root] : {std::pair{"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
                              std::pair{"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER}}) {
      if (!text.starts_with(name)) continue;
      std::u16string path = machine_.codePage.ToUtf16(text.substr(std::string_view(name).size()));
      return machine_.registry.Find(*machine_.registry.Root(root), path, lastLink);
    }
    return nullptr;
  }

  std::u16string PathOf(const RegistryKey& key) {
    if (key.Parent() == nullptr)
      return &key == &machine_.registry.LocalMachine() ? u"HKLM" : u"HKCU";
    return PathOf(*key.Parent()) + u'\\' + key.Name();
  }

  Machine& machine_;
  DriveFolder drive_;
  std::string driveRoot_;
};

}  // namespace

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool ReportCoverage::CoversKey(const std::u16string& path) const {
  std::u16string key = path;
  while (!keys.contains(key)) {
    size_t parent = key.rfind(u'\\');
    if (parent == std::u16string::npos) return false;
    key.resize(parent);
  }
  return true;
}

ReportCoverage CoverageOf(const std::vector<std::string>& report, Machine& machine,
                          const std::filesystem::path& driveC) {
  Finder find(machine, driveC);
  ReportCoverage coverage;
  for (const std::string& line : report) {
    for (const LineForm& form : kLineForms) {
      if (!line.starts_with(form.start)) continue;
      if (form.verbLength == std::string_view::npos) break;  // names nothing
      std::string_view text = std::string_view(line).substr(form.verbLength);
      switch (form.names) {
        case Names::kKey:
          if (std::optional<std::u16string> key = find.Key(text)) coverage.keys.insert(*key);
          break;
        case Names::kValue: find.Values(text, coverage); break;
        case Names::kRename: find.Rename(text, coverage); break;
        case Names::kFile:
        case Names::kFolder:
          for (std::string& entry : find.Entries(text)) coverage.entries.insert(std::move(entry));
          break;
      }
      break;
    }
  }
  return coverage;
}
