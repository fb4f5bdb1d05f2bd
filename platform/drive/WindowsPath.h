// WindowsPath is an absolute path on a Windows drive, made from the text a
// program passes the way Windows makes one:
// - "\" is the only separator, and a run of them counts as one;
// - "X:\..." is absolute on drive X; "\..." starts at the root of the working
//   directory's drive; "X:..." without a "\" and any other text continue from
//   the working directory when it is on drive X (or has no drive given), else
//   from the root of drive X;
// - "." and ".." components are resolved in the text, never above the root;
// - components, and the drive letter, keep the caller's spelling.
// Nothing here looks at a disk.
#ifndef QUOREL_PLATFORM_DRIVE_WINDOWS_PATH_H_
#define QUOREL_PLATFORM_DRIVE_WINDOWS_PATH_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WindowsPath {
 public:
  // The root of drive `letter`.
  explicit WindowsPath(char16_t letter);

  // `text` made absolute against `workingDirectory`. Nothing for empty text
  // and for network and device paths ("\\server\share", "\\?\C:\"), which
  // name no drive.
  static std::optional<WindowsPath> Resolve(std::u16string_view text,
                                            const WindowsPath& workingDirectory);

  // Whether the drive letter is `letter`, in either case.
  bool IsOnDrive(char16_t letter) const;
  bool IsRoot() const { return components_.empty(); }
  const std::vector<std::u16string>& Components() const { return components_; }
  // The folder that holds this path, and its last component; only for a path
  // that is no root.
  WindowsPath Parent() const;
  const std::u16string& Name() const { return components_.back(); }

  // "C:\a\b", with a trailing "\" only at the root: "C:\".
  std::u16string Text() const;

 private:
  char16_t letter_;
  std::vector<std::u16string> components_;
};

#endif  // QUOREL_PLATFORM_DRIVE_WINDOWS_PATH_H_
