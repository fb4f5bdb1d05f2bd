/*
 * Works out the Start Menu's Programs folders from the registry, with a small set of environment
 * variables to expand what it finds. ProgramsFolders builds that set anew at each call, from the
 * Windows folder, then the machine's keys, then the user's. The order matters, because a text is
 * expanded only by variables set before it and a later one replaces an earlier one. The lambda at
 * its end then tries three sources for each folder and converts the answer to the machine's code
 * page.
 */
#include "ShellFolders.h"

#include <optional>
#include <string_view>
#include <utility>

#include "text/CaseFolding.h"

namespace {

constexpr std::u16string_view kExplorer = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";

// Environment variables by name, a later one replacing one of the same name.
class Environment {
 public:
  const std::u16string* Find(std::u16string_view name) const {
    for (const auto& [known, text] : variables_)
      if (SameName(known, name)) return &text;
    return nullptr;
  }

  void Set(std::u16string_view name, std::u16string text) {
    for (auto& [known, old] : variables_) {
      if (SameName(known, name)) {
        old = std::move(text);
        return;
      }
    }
    variables_.emplace_back(name, std::move(text));
  }

  // `text` with each %NAME% replaced, as ExpandEnvironmentStrings does; a
  // "%" without a closing one stays. Nothing when a name is not set.
  std::optional<std::u16string> Expand(std::u16string_view text) const {
    std::u16string expanded;
    size_t at = 0;
    while (at < text.size()) {
      size_t open = text.find(u'%', at);
      size_t close = open == std::u16string_view::npos ? open : text.find(u'%', open + 1);
      // Leaves the loop when no "%" is left or the last one has no partner, so "100%" comes out
      // unchanged.
      if (close == std::u16string_view::npos) break;
      expanded += text.substr(at, open - at);
      const std::u16string* value = Find(text.substr(open + 1, close - open - 1));
      if (value == nullptr) return std::nullopt;
      // The value goes in as it is and is not searched for "%" again. With windir set to
      // C:\WINDOWS, "%windir%\Start Menu" becomes "C:\WINDOWS\Start Menu".
      expanded += *value;
      at = close + 1;
    }
    expanded += text.substr(at);
    return expanded;
  }

 private:
  std::vector<std::pair<std::u16string, std::u16string>> variables_;
};

// The text of a string value; nothing for another type, or no value.
std::optional<std::u16string> StringOf(const RegistryKey* key, std::u16string_view name) {
  // A null key counts as a missing value, so the result of Registry::Find can be passed straight
  // in.
  const RegistryValue* value = key != nullptr ? key->FindValue(name) : nullptr;
  if (value == nullptr || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
    return std::nullopt;
  return StringText(value->data);
}

// Sets each string value of `key` as a variable, expanded by those set so far.
void SetEach(Environment& environment, const RegistryKey* key) {
  if (key == nullptr) return;
  for (size_t i = 0; i < key->ValueCount(); ++i) {
    const RegistryValue& value = key->ValueAt(i);
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) continue;
    // Expanded before it is set, so a value that names its own variable gets the earlier text. One
    // that names an unset variable is skipped and leaves an earlier setting in place.
    if (std::optional<std::u16string> text = environment.Expand(StringText(value.data)))
      environment.Set(value.name, std::move(*text));
  }
}

}  // namespace

std::vector<std::string> ShellFolders::ProgramsFolders() const {
  Registry& registry = registry_;
  Environment environment;
  char windows[261];
  const unsigned length = drive_.GetWindowsDirectory(windows, sizeof windows);
  // A longer answer means the path did not fit and the buffer was not filled; the three variables
  // then stay unset.
  if (length < sizeof windows) {
    const std::u16string folder = codePage_.ToUtf16(std::string_view(windows, length));
    environment.Set(u"SystemRoot", folder);
    environment.Set(u"windir", folder);
    // The first two characters are the drive: "C:" from "C:\WINDOWS".
    environment.Set(u"SystemDrive", folder.substr(0, 2));
  }
  SetEach(environment, registry.Find(registry.LocalMachine(),
                                     u"System\\CurrentControlSet\\Control\\Session Manager\\Environment"));
  const RegistryKey* profiles = registry.Find(
      registry.LocalMachine(), u"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList");
  if (std::optional<std::u16string> data = StringOf(profiles, u"ProgramData")) {
    if (std::optional<std::u16string> folder = environment.Expand(*data)) {
      environment.Set(u"ALLUSERSPROFILE", *folder);
      environment.Set(u"ProgramData", *folder);
    }
  }
  if (std::optional<std::u16string> data = StringOf(profiles, u"Public"))
    if (std::optional<std::u16string> folder = environment.Expand(*data))
      environment.Set(u"PUBLIC", *folder);
  SetEach(environment, registry.Find(registry.CurrentUser(), u"Environment"));
  SetEach(environment, registry.Find(registry.CurrentUser(), u"Volatile Environment"));

  std::vector<std::string> folders;
  auto add = [&](RegistryKey& root, std::u16string_view name, const std::u16string& fallback) {
    const std::u16string explorer(kExplorer);
    std::optional<std::u16string> folder =
        StringOf(registry.Find(root, explorer + u"Shell Folders"), name);
    // An empty text counts as missing here and below, so it falls through to the next source.
    if (!folder || folder->empty()) {
      folder = StringOf(registry.Find(root, explorer + u"User Shell Folders"), name);
      // A failed expansion leaves nothing, which lets the default below take its turn.
      if (folder) folder = environment.Expand(*folder);
    }
    if ((!folder || folder->empty()) && !fallback.empty()) folder = environment.Expand(fallback);
    if (folder && !folder->empty()) folders.push_back(codePage_.FromUtf16(*folder));
  };
  add(registry.CurrentUser(), u"Programs", defaults_.programs);
  add(registry.LocalMachine(), u"Common Programs", defaults_.commonPrograms);
  return folders;
}
