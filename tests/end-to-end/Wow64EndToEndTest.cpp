// quorel-clean on a 64-bit prefix holding what a 32-bit installer leaves
// there, laid out as Wine 8 lays it out: its keys below HKLM\Software in
// Software\Wow6432Node, a new Classes key in the shared Software\Classes, its
// system folder's files in windows\syswow64; beside them 64-bit keys and a
// file of the same names, and Wine's own links. The hives have the header of
// Wine 8 or of an older Wine; the same files marked "#arch=win32" are seen as
// stored.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/DemoMachines.h"
#include "support/TempFolder.h"
#include "text/Utf8.h"
#include "wine/WinePrefix.h"
#include "support/Wow64Traces.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;
using Keys = std::set<std::string>;

// One way of marking the prefix. The two flags vary independently and reach only WriteHive; the
// key blocks and the files are the same in each layout, so what a run removes differs only by how
// the hives mark themselves.
struct Layout {
  const char* what;
  bool win64;
  bool olderHeader;
};

const Layout kLayouts[] = {
    {"64-bit, Wine 8 header", true, false},
    {"64-bit, older header", true, true},
    {"32-bit, Wine 8 header", false, false},
    {"32-bit, older header", false, true},
};

// A hive file of the fresh fixture prefix with `blocks` added, in `layout`.
void WriteHive(const fs::path& folder, const std::string& name, const Layout& layout,
               const std::string& blocks) {
  std::string text = ReadFile(fs::path(TEST_DATA_DIR) / "wine-prefix" / name) + blocks;
  // The literal stands for REGISTRY and two backslashes, as the header line spells its path. The
  // header precedes the added blocks, so the first match is the right one. Were it absent, find
  // would give npos and erase would throw std::out_of_range, so a changed fixture cannot pass for
  // an older header unnoticed.
  size_t header = text.find("REGISTRY\\\\");
  if (layout.olderHeader) text.erase(header, std::string("REGISTRY").size());
  // Both marks are 11 characters long, so nothing after them moves.
  if (!layout.win64) text.replace(text.find("#arch=win64"), 11, "#arch=win32");
  // The stream is a temporary: it is flushed and closed at the end of this statement, before
  // anything reads the hive.
  std::ofstream(folder / name, std::ios::binary) << text;
}

void MakePrefix(TempPrefix& prefix, const Layout& layout) {
  // Backslashes are escaped twice, once for C++ and once for the hive file: four here are two in
  // the file and one in the key's path.
  const std::string wow = "Software\\\\Wow6432Node\\\\";
  const std::string uninstall = "Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\";
  const std::string help = "Microsoft\\\\Windows\\\\Help";
  // A device's Driver value names its key below Services\Class: "Modem\0000" leads to
  // Class\Modem\0000. Both are expected to go together.
  const std::string system =
      HiveBlock("Enum\\\\Root\\\\Modem\\\\0000",
                {"\"DeviceDesc\"=\"Ostrel Wavecrest Modem\"", "\"Driver\"=\"Modem\\\\0000\""}) +
      HiveBlock("System\\\\CurrentControlSet\\\\Services\\\\Class\\\\Modem\\\\0000",
                {"\"DriverDesc\"=\"Ostrel Wavecrest Modem\""}) +
      HiveBlock("Enum\\\\SERENUM\\\\DRU0001\\\\1&ABC&0",
                {"\"DeviceDesc\"=\"Pocketline Port (COM4)\"", "\"Driver\"=\"Ports\\\\0000\""}) +
      HiveBlock("System\\\\CurrentControlSet\\\\Services\\\\Class\\\\Ports\\\\0000",
                {"\"DriverDesc\"=\"Pocketline Port\""}) +
      // The 32-bit installer's keys below HKLM\Software.
      HiveBlock(wow + "QuorelApp1", {"\"Installed\"=\"32\""}) +
      HiveBlock(wow + uninstall + "Quorel Phone", {"\"DisplayName\"=\"Quorel Phone\""}) +
      HiveBlock(wow + uninstall + "Quorel Phone Lite", {"\"DisplayName\"=\"Quorel Phone Lite\""}) +
      HiveBlock(wow + help, {"\"Quorel.hlp\"=\"C:\\\\Program Files (x86)\\\\Quorel\\\\\""}) +
      HiveBlock("Software\\\\Classes\\\\QuorelLite.Message", {"@=\"Quorel Lite message\""}) +
      // 64-bit keys of the same names.
      HiveBlock("Software\\\\QuorelApp1", {"\"Installed\"=\"64\""}) +
      HiveBlock("Software\\\\" + uninstall + "Quorel Phone", {"\"DisplayName\"=\"Quorel Phone 64\""}) +
      HiveBlock("Software\\\\" + help, {"\"Quorel.hlp\"=\"C:\\\\Program Files\\\\Quorel\\\\\""}) +
      // An application key reached through a link.
      HiveBlock(wow + "Quorel Links", {LinkEntry(u"\\Registry\\Machine\\Software\\Quorel Shared")}) +
      HiveBlock("Software\\\\Quorel Shared\\\\SMS", {"\"Installed\"=\"1\""});
  // The application key values are paths below HKLM\Software as the installer saw it. For win64,
  // QuorelApp1 therefore means Software\Wow6432Node\QuorelApp1, while Classes\QuorelLite.Message
  // stays in the shared Software\Classes.
  const std::string user =
      HiveBlock("Software\\\\Ostrel Blue Pike\\\\Wavecrest", {"\"Version\"=\"2.1\""}) +
      HiveBlock("Software\\\\Quorel", {"\"Quorel App Key\"=\"QuorelApp1\"",
                                       "\"Quorel App Key 2\"=\"Classes\\\\QuorelLite.Message\"",
                                       "\"Quorel App Key 3\"=\"Wow6432Node\\\\Quorel Links\\\\SMS\""}) +
      HiveBlock("Software\\\\QuorelApp1", {"\"Path\"=\"C:\\\\Program Files (x86)\\\\Quorel\"",
                                           "\"Product Name\"=\"Quorel Phone\"",
                                           "\"Start Menu Folder\"=\"Quorel\""}) +
      HiveBlock("Software\\\\Classes\\\\QuorelLite.Message",
                {"\"Path\"=\"C:\\\\Program Files (x86)\\\\Druma\\\\Quorel Lite\"",
                 "\"Product Name\"=\"Quorel Phone Lite\"", "\"Start Menu Folder\"=\"Druma\\\\Quorel Lite\""});
  WriteHive(prefix.Folder(), "system.reg", layout, system);
  WriteHive(prefix.Folder(), "user.reg", layout, user);
  // No keys are added, but the hive still needs the same header and arch mark as the other two.
  WriteHive(prefix.Folder(), "userdef.reg", layout, "");

  // OSWALINK.VXD is in both system folders, so choosing the wrong one shows up as one file too
  // many and one too few. DRUMLINK.VXD is in syswow64 alone. The kernel32.dll files, shared.dll
  // and Notepad.lnk must survive each run.
  for (const char* file : {"windows/syswow64/OSWALINK.VXD", "windows/syswow64/DRUMLINK.VXD",
                           "windows/syswow64/kernel32.dll", "windows/system32/OSWALINK.VXD",
                           "windows/system32/kernel32.dll", "windows/inf/OSWALINE.INF",
                           "Program Files (x86)/Quorel/Quorel.exe",
                           "Program Files (x86)/Druma/Quorel Lite/QLite.exe",
                           "Program Files (x86)/Common Files/shared.dll",
                           "windows/Start Menu/Programs/Quorel/Quorel Phone.lnk",
                           "windows/Start Menu/Programs/Druma/Quorel Lite/Quorel Lite.lnk",
                           "windows/Start Menu/Programs/Accessories/Notepad.lnk"})
    prefix.AddFile(std::string("drive_c/") + file, file);
}

// Every key of both hives where it is stored, "HKLM\..." and "HKCU\...",
// and each value as "key: name"; links are not followed.
void Collect(const RegistryKey& key, const std::string& root, Keys& keys) {
  // The path comes from the key itself, not from the recursion, which is why `root` is passed on
  // unchanged.
  std::string path = root + "\\" + StoredPath(key);
  keys.insert(path);
  for (size_t i = 0; i < key.ValueCount(); ++i) keys.insert(path + ": " + ToUtf8(key.ValueAt(i).name));
  // By now the link's own entry and values are in the set, so its removal can be noticed; its
  // target's keys are listed where they are stored.
  if (key.IsLink()) return;
  for (size_t i = 0; i < key.SubKeyCount(); ++i) Collect(key.SubKeyAt(i), root, keys);
}

// Loads the hives from disk each time, so a comparison sees what a run saved. The result holds
// plain strings and outlives the loaded prefix.
Keys Stored(const fs::path& folder) {
  WinePrefix loaded(folder.string());
  Keys keys;
  Collect(loaded.machine().registry.LocalMachine(), "HKLM", keys);
  Collect(loaded.machine().registry.CurrentUser(), "HKCU", keys);
  return keys;
}

std::set<std::string> Names(const FolderSnapshot& snapshot) {
  std::set<std::string> names;
  for (const auto& [name, state] : snapshot) names.insert(name);
  return names;
}

// A one-way difference: names that are only in `after` are not reported.
std::set<std::string> Gone(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::set<std::string> gone;
  for (const std::string& name : before)
    if (after.count(name) == 0) gone.insert(name);
  return gone;
}

// Takes the difference both ways, so a failure prints just the odd entries: with {a, b} gone and
// {b, c} expected, the first check shows a and the second c.
void ExpectSame(const std::set<std::string>& gone, const std::set<std::string>& expected) {
  EXPECT_EQ(Gone(gone, expected), std::set<std::string>{}) << "removed, but none of the traces";
  EXPECT_EQ(Gone(expected, gone), std::set<std::string>{}) << "traces that stayed";
}

// The key's own entry and its values.
void AddKey(std::set<std::string>& set, const std::string& key, const Keys& before) {
  // The ": " keeps "Quorel Phone" from also taking "Quorel Phone Lite", and leaves subkeys out, so
  // callers list those themselves. A key that is not in `before` adds nothing; that lets one list
  // serve both architectures, as MakePrefix puts no Quorel Phone Lite entry in the Uninstall key
  // directly below Software.
  for (const std::string& entry : before)
    if (entry == key || entry.starts_with(key + ": ")) set.insert(entry);
}

TEST(Wow64EndToEnd, ARunRemovesExactlyWhatTheInstallerLeftWhereThePrefixsProgramsSeeIt) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.what);
    // A new prefix for each layout, because the real run uses up the traces.
    TempPrefix prefix;
    MakePrefix(prefix, layout);
    const std::string folder = prefix.Folder().string();

    FolderSnapshot files = Snapshot(prefix.Folder());
    CommandResult test = RunQuorelClean({"--prefix", folder});
    ASSERT_EQ(test.status, 0) << ::testing::PrintToString(test.err);
    // Compares the states as well as the names, hives included: without --real nothing may change.
    EXPECT_EQ(Snapshot(prefix.Folder()), files);
    if (layout.win64) {
      // One expected report serves both headers, so the header's form must not show in the output.
      EXPECT_EQ(test.out, ReadLines(fs::path(TEST_DATA_DIR) / "wow64-test-run.txt"));
    }

    Keys keysBefore = Stored(prefix.Folder());
    // Taken from drive_c rather than the prefix folder, so that names begin with "windows/" or
    // "Program Files (x86)/" as in the expected list.
    std::set<std::string> filesBefore = Names(Snapshot(prefix.DriveC()));
    CommandResult real = RunQuorelClean({"--prefix", folder, "--real"});
    ASSERT_EQ(real.status, 0) << ::testing::PrintToString(real.err);

    // What went from the hives, as stored.
    std::set<std::string> expected;
    // For win64 the keys in Wow6432Node go and their 64-bit namesakes stay. For win32 it is the
    // reverse: Software\QuorelApp1 with "64" goes, and Wow6432Node is a key like any other.
    const std::string software = layout.win64 ? "HKLM\\Software\\Wow6432Node\\" : "HKLM\\Software\\";
    const std::string uninstall = software + "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorel Phone";
    // Parents left empty are listed too: DRU0001 goes after its only instance, and
    // HKCU\Software\Classes after QuorelLite.Message.
    for (const std::string& key :
         {std::string("HKLM\\Enum\\Root\\Modem\\0000"), std::string("HKLM\\Enum\\SERENUM\\DRU0001"),
          std::string("HKLM\\Enum\\SERENUM\\DRU0001\\1&ABC&0"),
          std::string("HKLM\\System\\CurrentControlSet\\Services\\Class\\Modem\\0000"),
          std::string("HKLM\\System\\CurrentControlSet\\Services\\Class\\Ports\\0000"),
          software + "QuorelApp1", uninstall, uninstall + " Lite",
          std::string("HKLM\\Software\\Classes\\QuorelLite.Message"),
          std::string("HKCU\\Software\\Ostrel Blue Pike"),
          std::string("HKCU\\Software\\Ostrel Blue Pike\\Wavecrest"), std::string("HKCU\\Software\\Quorel"),
          std::string("HKCU\\Software\\QuorelApp1"), std::string("HKCU\\Software\\Classes"),
          std::string("HKCU\\Software\\Classes\\QuorelLite.Message")})
      AddKey(expected, key, keysBefore);
    // Inserted directly, since AddKey would expect the Help key itself to go as well; only this
    // value does.
    expected.insert(software + "Microsoft\\Windows\\Help: Quorel.hlp");
    // Through the link Software\Wow6432Node\Quorel Links, which a 32-bit
    // program on a 64-bit prefix cannot name: there is no Wow6432Node in
    // Software\Wow6432Node.
    // The climb then finds the link's target empty and removes the link.
    if (!layout.win64) {
      // Reached as Wow6432Node\Quorel Links\SMS but stored below the link's target, hence this
      // path.
      AddKey(expected, "HKLM\\Software\\Quorel Shared\\SMS", keysBefore);
      // Only the link is expected to go; Quorel Shared, now empty, has to stay.
      AddKey(expected, "HKLM\\Software\\Wow6432Node\\Quorel Links", keysBefore);
    }
    ExpectSame(Gone(keysBefore, Stored(prefix.Folder())), expected);

    // What went from the disk.
    const std::string system = layout.win64 ? "windows/syswow64/" : "windows/system32/";
    // Emptied folders count as well: Druma goes once Quorel Lite has gone. Program Files (x86) and
    // Programs stay, as Common Files and Accessories still hold files.
    std::set<std::string> expectedFiles = {
        system + "OSWALINK.VXD", "windows/inf/OSWALINE.INF", "Program Files (x86)/Quorel",
        "Program Files (x86)/Quorel/Quorel.exe", "Program Files (x86)/Druma",
        "Program Files (x86)/Druma/Quorel Lite", "Program Files (x86)/Druma/Quorel Lite/QLite.exe",
        "windows/Start Menu/Programs/Quorel", "windows/Start Menu/Programs/Quorel/Quorel Phone.lnk",
        "windows/Start Menu/Programs/Druma", "windows/Start Menu/Programs/Druma/Quorel Lite",
        "windows/Start Menu/Programs/Druma/Quorel Lite/Quorel Lite.lnk"};
    // With win32 the program looks in system32, which has no such file, and the one in syswow64
    // must remain.
    if (layout.win64) expectedFiles.insert("windows/syswow64/DRUMLINK.VXD");
    ExpectSame(Gone(filesBefore, Names(Snapshot(prefix.DriveC()))), expectedFiles);

    // Saved hives keep their headers.
    for (const char* hive : {"system.reg", "user.reg"}) {
      // The header is the hive's second line; at() throws if the saved file is shorter.
      std::string head = ReadLines(prefix.Folder() / hive).at(1);
      // Position 0 means the line starts with the full text. The older header lacks the word
      // REGISTRY, so there the search has to fail.
      EXPECT_EQ(head.find(";; All keys relative to REGISTRY"), layout.olderHeader ? std::string::npos : 0u)
          << head;
    }
  }
}

}  // namespace
