#include "drive/WindowsPath.h"

#include <gtest/gtest.h>

namespace {

struct ResolveCase {
  std::u16string text;
  std::u16string workingDirectory;
  std::u16string expected;  // empty: the text names no drive
};

TEST(WindowsPath, ResolvesAsWindowsDoes) {
  const ResolveCase cases[] = {
      // Absolute, with the drive letter and components as typed.
      {u"C:\\windows\\INF", u"C:\\", u"C:\\windows\\INF"},
      {u"c:\\Windows\\", u"C:\\x", u"c:\\Windows"},
      {u"C:\\", u"C:\\x", u"C:\\"},
      // Runs of "\" count as one; "." and ".." are resolved in the text.
      {u"C:\\\\windows\\\\.\\INF\\..\\system32\\.", u"C:\\", u"C:\\windows\\system32"},
      {u"C:\\..\\..\\canary.txt", u"C:\\", u"C:\\canary.txt"},
      // Relative to the working directory, never climbing above its root.
      {u"INF", u"C:\\windows", u"C:\\windows\\INF"},
      {u"..\\..\\..\\canary.txt", u"C:\\windows\\INF", u"C:\\canary.txt"},
      {u".", u"C:\\windows", u"C:\\windows"},
      // "\..." starts at the root of the working directory's drive.
      {u"\\windows", u"C:\\Program Files", u"C:\\windows"},
      // Drive-relative forms continue from the working directory on that
      // drive, keeping its spelling, and start at the root of any other.
      {u"c:INF", u"C:\\windows", u"C:\\windows\\INF"},
      {u"C:", u"C:\\windows", u"C:\\windows"},
      {u"D:INF", u"C:\\windows", u"D:\\INF"},
      {u"D:\\canary.txt", u"C:\\", u"D:\\canary.txt"},
      // "/" is no separator.
      {u"C:\\windows/INF", u"C:\\", u"C:\\windows/INF"},
      // Network and device paths and empty text name no drive.
      {u"\\\\server\\share\\x", u"C:\\", u""},
      {u"\\\\?\\C:\\windows", u"C:\\", u""},
      {u"", u"C:\\", u""},
  };
  for (const ResolveCase& c : cases) {
    std::optional<WindowsPath> workingDirectory =
        WindowsPath::Resolve(c.workingDirectory, WindowsPath(u'C'));
    ASSERT_TRUE(workingDirectory);
    std::optional<WindowsPath> path = WindowsPath::Resolve(c.text, *workingDirectory);
    std::u16string text = path ? path->Text() : u"";
    EXPECT_EQ(text, c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(WindowsPath, PartsAndDrive) {
  std::optional<WindowsPath> path = WindowsPath::Resolve(u"c:\\a\\B", WindowsPath(u'C'));
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->IsOnDrive(u'C'));
  EXPECT_FALSE(path->IsOnDrive(u'D'));
  EXPECT_EQ(path->Name(), u"B");
  EXPECT_EQ(path->Parent().Text(), u"c:\\a");
  EXPECT_TRUE(path->Parent().Parent().IsRoot());
}

}  // namespace
