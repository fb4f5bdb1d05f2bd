// Drive C: of a 64-bit prefix as a 32-bit program sees it.
#include <gtest/gtest.h>

#include "drive/Drive.h"
#include "support/TempFolder.h"
#include "wine/WinePrefix.h"
#include "wine/Wow64DriveView.h"

namespace {

struct RedirectCase {
  std::u16string_view path;
  std::u16string_view stored;  // components joined by "\"
};

// The expected text keeps the letter case the program typed, except that a replaced system32 is
// spelled syswow64: c:\WINDOWS\System32\x\y.dll gives WINDOWS\syswow64\x\y.dll.
TEST(Wow64DriveViewTest, NamesBelowTheWindowsFolderLeadWhereWineRedirectsThem) {
  const RedirectCase cases[] = {
      {u"C:\\windows\\system32", u"windows\\syswow64"},
      {u"C:\\windows\\system32\\OSWALINK.VXD", u"windows\\syswow64\\OSWALINK.VXD"},
      {u"c:\\WINDOWS\\System32\\x\\y.dll", u"WINDOWS\\syswow64\\x\\y.dll"},
      {u"C:\\windows\\system32\\drivers\\x.sys", u"windows\\syswow64\\drivers\\x.sys"},
      {u"C:\\windows\\system32\\DriverStore\\x", u"windows\\syswow64\\DriverStore\\x"},
      // The folders 32-bit programs share with 64-bit ones.
      {u"C:\\windows\\system32\\catroot\\x", u"windows\\system32\\catroot\\x"},
      {u"C:\\windows\\system32\\catroot2", u"windows\\system32\\catroot2"},
      {u"C:\\windows\\system32\\driversstore\\x", u"windows\\system32\\driversstore\\x"},
      {u"C:\\windows\\system32\\drivers\\etc\\hosts", u"windows\\system32\\drivers\\etc\\hosts"},
      {u"C:\\windows\\system32\\LogFiles", u"windows\\system32\\LogFiles"},
      {u"C:\\windows\\system32\\spool\\x", u"windows\\system32\\spool\\x"},
      {u"C:\\windows\\system32\\catroot3", u"windows\\syswow64\\catroot3"},
      // The 64-bit folder under its 32-bit name, and regedit.
      {u"C:\\windows\\sysnative\\x.dll", u"windows\\system32\\x.dll"},
      {u"C:\\windows\\regedit.exe", u"windows\\syswow64\\regedit.exe"},
      // Nothing else.
      {u"C:\\windows\\system32x\\a", u"windows\\system32x\\a"},
      {u"C:\\windows\\syswow64\\a", u"windows\\syswow64\\a"},
      {u"C:\\windows", u"windows"},
      {u"C:\\system32\\a", u"system32\\a"},
      {u"C:\\Program Files\\a", u"Program Files\\a"},
      {u"C:\\windows\\inf\\system32", u"windows\\inf\\system32"},
  };
  Wow64DriveView view;
  for (const RedirectCase& c : cases) {
    // Copying the UTF-16 units into a std::string narrows each one, which keeps the text readable
    // only while the paths are ASCII.
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    std::u16string stored;
    // Resolve's result is dereferenced at once, so a path added to the table must be one that it
    // accepts. The separator goes before each component but the first.
    for (const std::u16string& component :
         view.Components(*WindowsPath::Resolve(c.path, WindowsPath(u'C'))))
      stored += (stored.empty() ? u"" : u"\\") + component;
    EXPECT_TRUE(stored == c.stored) << std::string(stored.begin(), stored.end());
  }
}

TEST(Wow64DriveViewTest, TheProgramWorksInItsSystemFolderByItsOwnName) {
  TempPrefix prefix;
  // OSWALINK.VXD lies in both folders with different text and each DLL in just one, so the checks
  // below can tell which folder a call reached.
  prefix.AddFile("drive_c/windows/system32/OSWALINK.VXD", "64-bit");
  prefix.AddFile("drive_c/windows/system32/kernel32.dll");
  prefix.AddFile("drive_c/windows/syswow64/OSWALINK.VXD", "32-bit");
  prefix.AddFile("drive_c/windows/syswow64/only32.dll");
  CodePage codePage(1252);
  Drive drive(prefix.DriveC().string(), codePage, WinePrefix::Folders());
  drive.SetView(std::make_unique<Wow64DriveView>());

  char buffer[260];
  // The buffer is not initialized, so the test stops here if nothing was written to it.
  ASSERT_GT(drive.GetSystemDirectory(buffer, sizeof(buffer)), 0u);
  EXPECT_STREQ(buffer, "C:\\windows\\system32");
  // The trailing backslash is accepted, and the current folder reads back without it.
  ASSERT_TRUE(drive.SetCurrentDirectory(std::string(buffer) + "\\"));
  EXPECT_EQ(drive.GetCurrentDir(), "C:\\windows\\system32");

  TSearchRec record;
  std::vector<std::string> listed;
  // Zero means that the record holds an entry; any other result ends the listing. The bare pattern
  // is looked up in the current folder set above.
  for (int found = drive.FindFirst("*.*", faAnyFile, record); found == 0; found = drive.FindNext(record))
    listed.push_back(record.Name);
  // The order counts too: only32.dll comes before OSWALINK.VXD because letter case is ignored,
  // while in byte order the capital O would be first.
  EXPECT_EQ(listed, (std::vector<std::string>{".", "..", "only32.dll", "OSWALINK.VXD"}));
  EXPECT_FALSE(drive.FileExists("kernel32.dll"));
  EXPECT_TRUE(drive.FileExists("C:\\windows\\sysnative\\kernel32.dll"));

  // The relative name must remove the 32-bit copy alone, so the 64-bit file is checked by its
  // content.
  EXPECT_TRUE(drive.DeleteFile("OSWALINK.VXD"));
  EXPECT_FALSE(prefix.Has("drive_c/windows/syswow64/OSWALINK.VXD"));
  EXPECT_EQ(prefix.Content("drive_c/windows/system32/OSWALINK.VXD"), "64-bit");
}

}  // namespace
