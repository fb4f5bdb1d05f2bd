/*
 * Scans the text line by line, keeping track of whether the current section is [Paths], and
 * returns its first non-empty WinDir value or a fixed default.
 */
#include "win9x/MsdosSys.h"

#include <cctype>

#include "text/CaseFolding.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string WindowsFolderIn(std::string_view text) {
  bool inPaths = false;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = Trimmed(text.substr(0, end));
    // Drops one line-end character, so "\r\n" yields an extra empty line, which has no '=' and is
    // skipped; a last line without one empties the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with('[')) {
      inPaths = SameAsciiText(line, "[Paths]");
      continue;
    }
    const size_t equals = line.find('=');
    if (!inPaths || equals == std::string_view::npos) continue;
    const std::string_view value = Trimmed(line.substr(equals + 1));
    if (SameAsciiText(Trimmed(line.substr(0, equals)), "WinDir") && !value.empty())
      return std::string(value);
  }
  return "C:\\WINDOWS";
}
