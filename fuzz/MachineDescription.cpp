/*
 * Applies a description to a machine in one pass, telling each line's kind by its first
 * characters. The current key, the count of file lines and the machine's code page carry over from
 * line to line, so order matters. A key line picks where SetValue writes until the next key line,
 * while a file line goes through HostPath to become a path on the host disk.
 */
#include "MachineDescription.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "PlatformError.h"
#include "support/TestMachine.h"
#include "text/Utf8.h"
#include "drive/WindowsName.h"

namespace fs = std::filesystem;

namespace {

// Bounds that keep one input cheap to set up.
constexpr int kMaxFiles = 64;
constexpr size_t kMaxDepth = 12;

// Reads a quoted text that starts at `text[at]` == '"', decoding \\ and \";
// `at` ends after the closing quote (or at the end when there is none).
std::string Unquote(std::string_view text, size_t& at) {
  std::string result;
  // A backslash before any other character, or at the very end, stays as it is: \n remains two
  // characters.
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] == '\\' && at + 1 < text.size() &&
        (text[at + 1] == '\\' || text[at + 1] == '"'))
      ++at;
    result += text[at];
  }
  if (at < text.size()) ++at;
  return result;
}

// "01,ab,ff": pairs of hex digits; anything else is skipped.
std::string HexBytes(std::string_view text) {
  std::string bytes;
  for (size_t at = 0; at < text.size(); ++at) {
    if (!std::isxdigit(static_cast<unsigned char>(text[at]))) continue;
    // A digit with no second digit beside it makes a byte alone: "1,ab" gives 01 and ab, "abc"
    // gives ab and 0c.
    size_t end = at + 1 < text.size() &&
                         std::isxdigit(static_cast<unsigned char>(text[at + 1]))
                     ? at + 2
                     : at + 1;
    bytes += static_cast<char>(std::strtoul(std::string(text.substr(at, end - at)).c_str(),
                                            nullptr, 16));
    // The loop's own step then lands on the first character not yet used.
    at = end - 1;
  }
  return bytes;
}

void SetValue(Machine& machine, RegistryKey& key, std::string_view name,
              std::string_view data) {
  uint32_t type = REG_NONE;
  std::string bytes;
  if (data.starts_with('"')) {
    size_t at = 0;
    type = REG_SZ;
    bytes = StringData(machine.codePage.ToUtf16(Unquote(data, at)));
  } else if (data.starts_with("dword:")) {
    type = REG_DWORD;
    uint32_t number = static_cast<uint32_t>(
        std::strtoul(std::string(data.substr(6)).c_str(), nullptr, 16));
    // Lowest byte first, as Windows stores a REG_DWORD: "dword:1a" becomes 1a 00 00 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(number >> (8 * i));
  } else if (data.starts_with("hex:")) {
    type = REG_BINARY;
    bytes = HexBytes(data.substr(4));
  } else if (data.starts_with("hex(")) {
    size_t close = data.find("):");
    // With no end to the type there is no telling where the data begins, so no value is set. In
    // "hex(7):41,00" `close` is 5: the type is the one character from 4, and the data starts at 7.
    if (close == std::string_view::npos) return;
    type = static_cast<uint32_t>(
        std::strtoul(std::string(data.substr(4, close - 4)).c_str(), nullptr, 16));
    bytes = HexBytes(data.substr(close + 2));
  } else {
    // Data of no known form is still stored, as its raw bytes under REG_NONE.
    bytes = data;
  }
  key.SetValue(machine.codePage.ToUtf16(name), type, std::move(bytes));
}

// The host path below `driveC` of a Windows path on drive C:, or nothing when
// a component is no Windows name or the path is too deep.
std::optional<fs::path> HostPath(const Machine& machine, std::string_view text,
                                 const fs::path& driveC) {
  std::u16string path = machine.codePage.ToUtf16(text);
  if (path.size() >= 2 && path[1] == u':') path.erase(0, 2);
  fs::path host = driveC;
  size_t depth = 0;
  for (size_t start = 0; start < path.size();) {
    // The last component has no "\" after it; the minimum turns npos into the end of the path.
    size_t end = std::min(path.find(u'\\', start), path.size());
    std::u16string_view name = std::u16string_view(path).substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    // Empty components were skipped before this, so doubled backslashes do not use up depth. The
    // twelfth name is still taken and the thirteenth refuses the whole path.
    if (!IsWindowsName(name) || ++depth > kMaxDepth) return std::nullopt;
    host /= ToUtf8(name);
  }
  return host;
}

void MakeFileOrFolder(const Machine& machine, std::string_view text,
                      const fs::path& driveC) {
  std::optional<fs::path> host = HostPath(machine, text, driveC);
  // A path with no component, such as "C:\", comes back as the drive folder itself, and there is
  // nothing to make.
  if (!host || *host == driveC) return;
  std::error_code error;
  // Asked of the text, because HostPath drops the empty component after a final "\".
  if (text.ends_with('\\')) {
    fs::create_directories(*host, error);
    return;
  }
  fs::create_directories(host->parent_path(), error);
  // The file holds its own description path, so files described by different paths differ in
  // content. Failures to make it are passed over.
  if (!error) std::ofstream(*host, std::ios::binary) << text;
}

}  // namespace

void BuildMachine(std::string_view text, Machine& machine, const fs::path& driveC,
                  bool makeFiles) {
  RegistryKey* key = nullptr;
  int files = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline leaves `text` empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    if (line.starts_with('[')) {
      // Cut at the last "]", so a key name may hold one: "[A]x]" gives "A]x". With no "]" the rest
      // of the line is taken.
      std::string_view path = line.substr(1, line.rfind(']') - 1);
      HKEY root = 0;
      for (auto [name, number] : {std::pair{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                                  std::pair{"HKEY_CURRENT_USER", HKEY_CURRENT_USER}}) {
        if (path.starts_with(name)) {
          root = number;
          path.remove_prefix(std::string_view(name).size());
        }
      }
      // An unknown root clears the key, or its values would land in the key before it.
      key = root != 0 ? &AddKey(machine, root, path) : nullptr;
    } else if (line.starts_with('"') || line.starts_with("@=")) {
      size_t at = 1;  // after "@"
      std::string name;
      if (line.starts_with('"')) {
        at = 0;
        name = Unquote(line, at);
      }
      // A name without its closing quote leaves `at` at the end of the line, and the line is
      // dropped.
      if (key != nullptr && at < line.size() && line[at] == '=')
        SetValue(machine, *key, name, line.substr(at + 1));
    } else if (line.starts_with('+')) {
      // Counts file lines, including those whose path is then refused.
      if (makeFiles && files++ < kMaxFiles) MakeFileOrFolder(machine, line.substr(1), driveC);
    } else if (line.starts_with("ACP=")) {
      try {
        // If the constructor throws, the assignment is not reached and the earlier code page stays
        // in force.
        machine.codePage = CodePage(std::atoi(std::string(line.substr(4)).c_str()));
      } catch (const PlatformError&) {
      }
    }
  }
}
