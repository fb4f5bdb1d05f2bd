// Fuzzes drive C: with a script of file operations on a small drive whose
// links lead outside it (see FuzzPrefix.h), and checks after each script that
// nothing outside drive_c changed. Path resolution and wildcard matching are checked against
// their stated rules on the way.
//
// Input: one operation per line, its first character naming it, then its
// argument; a second argument follows a tab.
//   e FileExists   d DeleteFile   r RenameFile   c SetCurrentDirectory
//   f FolderExists x RemoveDirectory   s FindFirst/FindNext (mask 63)
//   S FindFirst/FindNext (files only)   m MatchesWildcard(pattern, name)
//   p WindowsPath::Resolve(path, working directory)
//   # code page for the lines that follow (a number; 1252 at the start)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "drive/Drive.h"
#include "text/CaseFolding.h"
#include "FuzzPrefix.h"
#include "PlatformError.h"
#include "Require.h"
#include "drive/WindowsName.h"
#include "drive/WindowsPath.h"
#include "wine/WinePrefix.h"

namespace {

// Wildcard matching by dynamic programming over (pattern prefix, name
// prefix), written independently of the matcher under test.
bool MatchesByTable(std::u16string_view pattern, std::u16string_view name) {
  std::vector<std::vector<bool>> table(pattern.size() + 1,
                                       std::vector<bool>(name.size() + 1, false));
  table[0][0] = true;
  for (size_t p = 1; p <= pattern.size(); ++p) {
    char16_t c = pattern[p - 1];
    for (size_t n = 0; n <= name.size(); ++n) {
      if (c == u'*') {
        table[p][n] = table[p - 1][n] || (n > 0 && table[p][n - 1]);
      } else if (n > 0) {
        bool same = c == u'?' || FoldCase(c) == FoldCase(name[n - 1]);
        table[p][n] = same && table[p - 1][n - 1];
      }
    }
  }
  return table[pattern.size()][name.size()];
}

bool ExpectedMatch(std::u16string_view pattern, std::u16string_view name) {
  if (MatchesByTable(pattern, name)) return true;
  return pattern.ends_with(u".*") &&
         MatchesByTable(pattern.substr(0, pattern.size() - 2), name);
}

void CheckResolve(std::u16string_view text, const WindowsPath& workingDirectory) {
  std::optional<WindowsPath> path = WindowsPath::Resolve(text, workingDirectory);
  if (!path) return;
  for (const std::u16string& component : path->Components()) {
    Require(!component.empty() && component != u"." && component != u"..",
            "a resolved path holds an empty, \".\" or \"..\" component");
    Require(component.find(u'\\') == std::u16string::npos,
            "a resolved component holds a separator");
  }
  // The text of a resolved path names that same path from anywhere.
  std::optional<WindowsPath> again = WindowsPath::Resolve(path->Text(), WindowsPath(u'Q'));
  Require(again && again->Text() == path->Text(), "Text() does not resolve to itself");
  if (!path->IsRoot())
    Require(path->Parent().Text().size() < path->Text().size(), "Parent() is no shorter");
}

void RunLine(Drive& drive, CodePage& codePage, std::string_view line) {
  char op = line[0];
  std::string_view rest = line.substr(1);
  size_t tab = rest.find('\t');
  std::string first(rest.substr(0, tab));
  std::string second(tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1));
  switch (op) {
    case 'e': drive.FileExists(first); break;
    case 'd': drive.DeleteFile(first); break;
    case 'r': drive.RenameFile(first, second); break;
    case 'f': drive.FolderExists(first); break;
    case 'x': drive.RemoveDirectory(first); break;
    case 'c': {
      bool exists = drive.FolderExists(first);
      Require(drive.SetCurrentDirectory(first) == exists,
              "SetCurrentDirectory disagrees with FolderExists");
      std::string current = drive.GetCurrentDir();
      Require(current.size() >= 3 && current[1] == ':' && current[2] == '\\',
              "GetCurrentDir is no absolute drive path");
      Require(current.size() == 3 || current.back() != '\\',
              "GetCurrentDir ends with \"\\\" below the root");
      break;
    }
    case 's':
    case 'S': {
      // The name part: after the last "\", else after a drive "X:".
      std::u16string pattern = codePage.ToUtf16(first);
      size_t slash = pattern.rfind(u'\\');
      size_t nameStart = slash != std::u16string::npos ? slash + 1
                         : pattern.size() >= 2 && pattern[1] == u':' ? 2 : 0;
      std::u16string namePattern = pattern.substr(nameStart);
      TSearchRec record;
      int found = drive.FindFirst(first, op == 's' ? faAnyFile : 0, record);
      for (int count = 0; found == 0 && count < 10000; ++count) {
        std::u16string name = codePage.ToUtf16(record.Name);
        if (name.find(u'?') == std::u16string::npos)
          Require(ExpectedMatch(namePattern, name), "FindNext yields a name the pattern does not match");
        found = drive.FindNext(record);
      }
      drive.FindClose(record);
      break;
    }
    case 'm': {
      std::u16string pattern = codePage.ToUtf16(first);
      std::u16string name = codePage.ToUtf16(second);
      if (pattern.size() * name.size() < 100000)
        Require(MatchesWildcard(pattern, name) == ExpectedMatch(pattern, name),
                "MatchesWildcard disagrees with the wildcard rules");
      break;
    }
    case 'p': {
      std::optional<WindowsPath> base =
          WindowsPath::Resolve(codePage.ToUtf16(second), WindowsPath(u'C'));
      CheckResolve(codePage.ToUtf16(first), base ? *base : WindowsPath(u'C'));
      break;
    }
    case '#':
      try {
        codePage = CodePage(std::atoi(first.c_str()));
      } catch (const PlatformError&) {
      }
      break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzPrefix prefix;
  prefix.Rebuild();
  CodePage codePage(1252);
  Drive drive(prefix.DriveC().string(), codePage, WinePrefix::Folders());
  std::string_view input(reinterpret_cast<const char*>(data), size);
  int lines = 0;
  while (!input.empty() && lines++ < 200) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (!line.empty()) RunLine(drive, codePage, line);
  }
  prefix.CheckOutside();
  return 0;
}
