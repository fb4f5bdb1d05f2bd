/*
 * Turns path text into a drive letter and a list of components, and back. It works on the text
 * alone, so ".." after a link gives the folder that holds the link, not the parent of its target.
 */
#include "drive/WindowsPath.h"

#include "text/CaseFolding.h"

WindowsPath::WindowsPath(char16_t letter) : letter_(letter) {}

std::optional<WindowsPath> WindowsPath::Resolve(std::u16string_view text,
                                                const WindowsPath& workingDirectory) {
  if (text.empty() || text.starts_with(u"\\\\")) return std::nullopt;

  WindowsPath path = workingDirectory;
  if (text.size() >= 2 && text[1] == u':') {
    char16_t letter = text[0];
    text.remove_prefix(2);
    // From "C:\windows", "C:INF" gives "C:\windows\INF", but "D:INF" gives "D:\INF". A bare "C:"
    // leaves no text and gives the working directory itself.
    if (text.starts_with(u'\\') || !workingDirectory.IsOnDrive(letter))
      path = WindowsPath(letter);
  } else if (text.starts_with(u'\\')) {
    path = WindowsPath(workingDirectory.letter_);
  }

  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\\', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view component = text.substr(start, end - start);
    if (component == u"..") {
      // At the root ".." is dropped, so "C:\a\..\..\b" gives "C:\b".
      if (!path.IsRoot()) path.components_.pop_back();
    } else if (!component.empty() && component != u".") {
      path.components_.emplace_back(component);
    }
    start = end + 1;
  }
  return path;
}

bool WindowsPath::IsOnDrive(char16_t letter) const {
  return FoldCase(letter_) == FoldCase(letter);
}

WindowsPath WindowsPath::Parent() const {
  WindowsPath parent = *this;
  parent.components_.pop_back();
  return parent;
}

std::u16string WindowsPath::Text() const {
  std::u16string text{letter_, u':'};
  for (const std::u16string& component : components_) text += u'\\' + component;
  if (IsRoot()) text += u'\\';
  return text;
}
