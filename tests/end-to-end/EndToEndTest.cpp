// quorel-clean on whole demo prefixes, as a script would run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>
#include <vector>

#include "support/CregTestFiles.h"
#include "support/DemoMachines.h"
#include "support/TempFolder.h"
#include "registry/TRegistry.h"
#include "text/Utf8.h"
#include "win9x/CregFile.h"
#include "wine/WinePrefix.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// A demo machine that quorel-clean cleans when told `where` it is.
class DemoMachineTest : public ::testing::Test {
 protected:
  CommandResult Clean(bool real) const {
    Lines arguments = where;
    if (real) arguments.push_back("--real");
    return RunQuorelClean(arguments);
  }

  Lines where;  // "--prefix DIR" or "--drive DIR"
};

class EndToEndTest : public DemoMachineTest {
 protected:
  EndToEndTest() : folder(prefix.Folder() / "demo") {
    MakeDemoPrefix(folder);
    where = {"--prefix", folder.string()};
  }

  TempPrefix prefix;  // a temporary folder holding the demo prefix
  fs::path folder;
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The report lines that name something: items inside sections, and the lines
// outside sections that carry a verb, less headers and folder climb lines.
std::set<std::string> ReportedItems(const Lines& report) {
  std::set<std::string> items;
  for (const std::string& line : report) {
    if (line.starts_with("    ") && line != "    None found") items.insert(line.substr(4));
    for (const char* verb : {"Key to remove: ", "Value to remove: ", "Removing key: ",
                             "Removing value: "})
      if (line.starts_with(verb)) items.insert(line.substr(std::string(verb).size()));
  }
  return items;
}

// A test run of quorel-clean with `arguments` gives the report in
// tests/data/`golden` (see GoldenReport) and changes nothing in `folder` or
// `home`.
void ExpectGoldenTestRun(const Lines& arguments, const fs::path& folder, const std::string& golden,
                         const fs::path& home = {}) {
  FolderSnapshot before = Snapshot(folder);
  FolderSnapshot homeBefore = home.empty() ? FolderSnapshot{} : Snapshot(home);
  CommandResult run = RunQuorelClean(arguments);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, Lines{});
  EXPECT_EQ(run.out, GoldenReport(golden, home));
  EXPECT_EQ(Snapshot(folder), before);
  if (!home.empty()) {
    EXPECT_EQ(Snapshot(home), homeBefore);
  }
}

// The path by which the 32-bit cleanup names a file of a 64-bit prefix.
std::string ProgramPath(const std::string& path) {
  for (auto [stored, named] : {std::pair{"windows/syswow64/", "windows/system32/"},
                               std::pair{"windows/system32/", "windows/sysnative/"}})
    if (path.starts_with(stored)) return named + path.substr(std::string(stored).size());
  return path;
}

// Every file of the drive (snapshots `before` and `after` a real run) that
// the test run's `report` named is gone, and no other; the index files in
// `infFolder` were renamed. Files whose paths end in one of `kept` are left
// out.
void ExpectFilesGoneAsReported(const FolderSnapshot& before, const FolderSnapshot& after,
                               const Lines& report, const std::string& infFolder,
                               const Lines& kept = {}) {
  std::set<std::string> reportedUpper;
  for (const std::string& item : ReportedItems(report)) reportedUpper.insert(Upper(item));
  for (const auto& [path, state] : before) {
    if (state.isFolder || path.ends_with(".BIN") || path.ends_with(".OLD") ||
        std::any_of(kept.begin(), kept.end(), [&](const std::string& end) { return path.ends_with(end); }))
      continue;
    std::string windowsPath = "C:\\" + ProgramPath(path);
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    bool named = reportedUpper.count(Upper(windowsPath)) > 0;
    EXPECT_EQ(after.count(path) == 0, named) << path;
  }
  EXPECT_EQ(after.count(infFolder + "/DRVIDX.BIN"), 0u);
  EXPECT_EQ(after.at(infFolder + "/DRVIDX.OLD").bytes, before.at(infFolder + "/DRVIDX.BIN").bytes);
}

// A test run after a real run finds nothing more.
void ExpectNothingMoreFound(const Lines& arguments) {
  CommandResult again = RunQuorelClean(arguments);
  EXPECT_EQ(again.status, 0);
  for (const std::string& line : again.out) {
    bool expected = line == "Uninstalling Quorel" || line.starts_with("Test only.") ||
                    line.starts_with("Checking Project ") || line.starts_with("Searching for ") ||
                    line == "Keys to remove:" || line == "Files to delete:" ||
                    line == "    None found";
    EXPECT_TRUE(expected) << line;
  }
}

TEST_F(EndToEndTest, TestRunMatchesTheExpectedReportAndChangesNothing) {
  ExpectGoldenTestRun(where, folder, "demo-test-run.txt", DemoHome(folder));
}

TEST_F(EndToEndTest, RealRunRemovesWhatTheTestRunReportedAndNothingElse) {
  CommandResult test = Clean(false);
  ASSERT_EQ(test.status, 0);
  FolderSnapshot before = Snapshot(folder / "drive_c");
  CommandResult real = Clean(true);
  ASSERT_EQ(real.status, 0) << ::testing::PrintToString(real.err);
  FolderSnapshot after = Snapshot(folder / "drive_c");

  ExpectFilesGoneAsReported(before, after, test.out, "windows/inf");

  // So are the Linux menu entries it named, and their records; the other
  // program's stay.
  for (std::string item : ReportedItems(test.out)) {
    if (!item.starts_with("/")) continue;
    if (item.ends_with('/')) item.pop_back();
    EXPECT_FALSE(fs::exists(item)) << item;
  }
  for (const char* kept : {".local/share/applications/wine/Programs/Other/Other.desktop",
                           ".config/menus/applications-merged/wine-Programs-Other-Other.menu",
                           ".local/share/desktop-directories/wine-Programs-Other.directory",
                           ".local/share/desktop-directories/wine-Programs.directory"})
    EXPECT_TRUE(fs::exists(DemoHome(folder) / kept)) << kept;

  // Every key and value the test run named is gone from the hives.
  WinePrefix cleaned(folder.string());
  const RegistryKey* records =
      cleaned.machine().registry.Find(cleaned.machine().registry.CurrentUser(), u"Software\\Wine\\MenuFiles");
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->ValueCount(), 2u);  // the other program's
  TRegistry reg(cleaned.machine().registry, cleaned.machine().codePage);
  for (const std::string& item : ReportedItems(test.out)) {
    for (auto [root, name] : {std::pair{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE\\"},
                              std::pair{HKEY_CURRENT_USER, "HKEY_CURRENT_USER\\"}}) {
      if (!item.starts_with(name)) continue;
      reg.SetRootKey(root);
      EXPECT_FALSE(reg.KeyExists(item.substr(std::string(name).size()))) << item;
    }
  }

  ExpectNothingMoreFound(where);
}

// The upper-cased paths of every key below `key`, as report lines name them.
void CollectKeys(const RegistryKey& key, const std::string& path, std::set<std::string>& keys) {
  for (size_t i = 0; i < key.SubKeyCount(); ++i) {
    const RegistryKey& sub = key.SubKeyAt(i);
    std::string subPath = path + "\\" + Upper(ToUtf8(sub.Name()));
    keys.insert(subPath);
    if (!sub.IsLink()) CollectKeys(sub, subPath, keys);
  }
}

// The upper-cased path, as report lines name keys, of the key where it is
// stored, which on a 64-bit prefix may differ from the name it was reported by.
std::string StoredPath(const RegistryKey& key, Registry& registry) {
  if (key.Parent() == nullptr)
    return &key == &registry.LocalMachine() ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  return StoredPath(*key.Parent(), registry) + "\\" + Upper(ToUtf8(key.Name()));
}

std::set<std::string> AllKeys(WinePrefix& prefix) {
  std::set<std::string> keys;
  CollectKeys(prefix.machine().registry.LocalMachine(), "HKEY_LOCAL_MACHINE", keys);
  CollectKeys(prefix.machine().registry.CurrentUser(), "HKEY_CURRENT_USER", keys);
  return keys;
}

TEST_F(EndToEndTest, SavedHivesKeepEverythingElseAndTheirLinks) {
  WinePrefix original(folder.string());
  CommandResult real = Clean(true);
  ASSERT_EQ(real.status, 0);
  WinePrefix cleaned(folder.string());

  // Every key that went is one the report named, or lies below one.
  std::set<std::string> named;
  Registry& registry = original.machine().registry;
  for (const std::string& item : ReportedItems(real.out)) {
    for (auto [root, name] : {std::pair{&registry.LocalMachine(), "HKEY_LOCAL_MACHINE\\"},
                              std::pair{&registry.CurrentUser(), "HKEY_CURRENT_USER\\"}}) {
      if (!item.starts_with(name)) continue;
      std::u16string path = original.machine().codePage.ToUtf16(item.substr(std::string(name).size()));
      if (RegistryKey* key = registry.Open(*root, path, Registry::LastLink::kOpen))
        named.insert(StoredPath(*key, registry));
    }
  }
  std::set<std::string> kept = AllKeys(cleaned);
  for (const std::string& key : AllKeys(original)) {
    if (kept.count(key) > 0) continue;
    bool reported = std::any_of(named.begin(), named.end(), [&](const std::string& item) {
      return key == item || key.starts_with(item + "\\");
    });
    EXPECT_TRUE(reported) << key;
  }

  for (WinePrefix* loaded : {&original, &cleaned}) {
    TRegistry reg(loaded->machine().registry, loaded->machine().codePage);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Software\Wow6432Node\Wine\Ports is a link to Software\Wine\Ports.
    EXPECT_TRUE(reg.OpenKey("Software\\Wow6432Node\\Wine\\Ports"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    EXPECT_TRUE(reg.KeyExists("\\Enum\\Root\\Modem\\0003"));
    EXPECT_TRUE(reg.KeyExists("\\Enum\\SERENUM\\VLR0001\\2&DEF&1"));
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(reg.KeyExists("Software\\Wine"));
  }
  // The 64-bit keys and file of the traces' names, which a 32-bit program
  // does not see, stay.
  Registry& kept64 = cleaned.machine().registry;
  EXPECT_NE(kept64.Find(kept64.LocalMachine(), u"Software\\QuorelApp1"), nullptr);
  RegistryKey* help = kept64.Find(kept64.LocalMachine(), u"Software\\Microsoft\\Windows\\Help");
  ASSERT_NE(help, nullptr);
  EXPECT_NE(help->FindValue(u"Quorel.hlp"), nullptr);
  EXPECT_TRUE(fs::exists(folder / "drive_c/windows/system32/OSWALINK.VXD"));
  EXPECT_FALSE(fs::exists(folder / "drive_c/windows/syswow64/OSWALINK.VXD"));
  // userdef.reg is never touched.
  EXPECT_EQ(ReadFile(folder / "userdef.reg"),
            ReadFile(fs::path(SOURCE_DIR) / "tests/data/wine-prefix/userdef.reg"));
}

TEST_F(EndToEndTest, AnErrorEndsTheRunAndKeepsWhatWasRemoved) {
  AppendToFile(folder / "user.reg", "\n[Software\\\\QuorelApp1] 1797378399\n\"Path\"=dword:00000001\n");
  CommandResult run = Clean(true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Lines{"Invalid data type for 'Path'"});
  // The settings key went before the error and stays gone on disk.
  WinePrefix after(folder.string());
  EXPECT_EQ(after.machine().registry.Find(after.machine().registry.CurrentUser(),
                                          u"Software\\Ostrel Blue Pike"),
            nullptr);
  EXPECT_NE(after.machine().registry.Find(after.machine().registry.CurrentUser(),
                                          u"Software\\QuorelApp1"),
            nullptr);
}

// quorel-clean --drive on the demo Windows 9x drive.
class DriveEndToEndTest : public DemoMachineTest {
 protected:
  DriveEndToEndTest() : drive(holder.Folder() / "drive") {
    MakeDemoDrive(drive);
    where = {"--drive", drive.string()};
  }

  std::string Hive(const char* name) const { return (drive / "WINDOWS" / name).string(); }

  TempFolder holder;
  fs::path drive;
};

TEST_F(DriveEndToEndTest, TestRunMatchesTheExpectedReportAndChangesNothing) {
  ExpectGoldenTestRun(where, drive, "win9x-demo-test-run.txt");
}

TEST_F(DriveEndToEndTest, RealRunLeavesExactlyTheRestOfTheRegistryAndTheDrive) {
  CommandResult test = Clean(false);
  ASSERT_EQ(test.status, 0);
  const std::string systemBefore = CregExportDump(Hive("SYSTEM.DAT"));
  const std::string userBefore = CregExportDump(Hive("USER.DAT"));
  FolderSnapshot before = Snapshot(drive);
  CommandResult real = Clean(true);
  ASSERT_EQ(real.status, 0) << ::testing::PrintToString(real.err);
  EXPECT_EQ(real.err, Lines{});
  FolderSnapshot after = Snapshot(drive);

  // Libcreg reads both files without a complaint, and finds exactly what was
  // there less the keys the report named (with their subkeys) and the help
  // value (whose line glues its name to the key's path).
  std::vector<TreePart> system = {ValuePart("Software\\Microsoft\\Windows\\Help", "Quorel.hlp")};
  std::vector<TreePart> user;
  for (const std::string& item : ReportedItems(real.out)) {
    if (item.starts_with("HKEY_LOCAL_MACHINE\\")) system.push_back(KeyPart(item.substr(19)));
    if (item.starts_with("HKEY_CURRENT_USER\\")) user.push_back(KeyPart(".DEFAULT\\" + item.substr(18)));
  }
  EXPECT_EQ(CregExportDump(Hive("SYSTEM.DAT")), Without(systemBefore, system));
  EXPECT_EQ(CregExportDump(Hive("USER.DAT")), Without(userBefore, user));
  for (const char* hive : {"SYSTEM.DAT", "USER.DAT"})
    EXPECT_EQ(LibcregDump(Hive(hive)), Dump(LoadCregFile(Hive(hive)))) << hive;

  // Every file the test run named is gone, and no other; the registry files
  // were replaced, never deleted.
  ExpectFilesGoneAsReported(before, after, test.out, "WINDOWS/INF", {".DAT"});
  for (const char* hive : {"WINDOWS/SYSTEM.DAT", "WINDOWS/USER.DAT"})
    EXPECT_EQ(after.at(hive).bytes.size(), before.at(hive).bytes.size()) << hive;
  ExpectNothingMoreFound(where);
}

// The demo drive with a user profile, bob, made with our own writer from
// the real files: SYSTEM.DAT lists it, and its USER.DAT, the real one with a
// top-level key "bob" added, holds bob's traces, his Shell Folders, and
// keys of the other top-level keys that are no user's. His Start Menu is in
// his profile, beside the all-users' one.
class ProfileEndToEndTest : public DriveEndToEndTest {
 protected:
  ProfileEndToEndTest() {
    std::vector<TreePart> listed;
    CregImage system = LoadCregFile(Hive("SYSTEM.DAT"));
    const std::string entry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ProfileList\\bob";
    AddKeyPath(system, entry, listed);
    AddValue(system, entry, "ProfileImagePath", kString, "C:\\WINDOWS\\Profiles\\bob", listed);
    SaveCregFile(system, Hive("SYSTEM.DAT"));

    CregImage user = LoadCregFile(Win9xDataPath("USER.DAT"));
    auto add = [&](const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
      AddKeyPath(user, "bob\\" + key, traces);
      for (const auto& [name, data] : values) AddValue(user, "bob\\" + key, name, kString, data, traces);
    };
    add("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
        {{"Programs", "C:\\WINDOWS\\Profiles\\bob\\Start Menu\\Programs"}});
    add("Software\\Quorel", {{"Quorel App Key", "BobsQuorel"}});
    add("Software\\BobsQuorel", {{"Path", "C:\\Program Files\\Bob\\Quorel"}, {"Product Name", ""},
                                 {"Start Menu Folder", "Quorel"}});
    add("Software\\Druma Soft", {{"Quorel Application", "1"}, {"Path", "C:\\Program Files\\Bob\\Lite"},
                                 {"Start Menu Folder", "Druma\\Quorel Lite"}});
    fs::create_directories(drive / "WINDOWS/Profiles/bob");
    SaveCregFile(user, Hive("Profiles/bob/USER.DAT"));
    for (const char* file : {"WINDOWS/Profiles/bob/Start Menu/Programs/Quorel/Quorel Phone.lnk",
                             "WINDOWS/Profiles/bob/Start Menu/Programs/Accessories/Notepad.lnk",
                             "WINDOWS/All Users/Start Menu/Programs/Druma/Quorel Lite/Quorel Lite.lnk",
                             "Program Files/Bob/Quorel/Quorel.exe", "Program Files/Bob/Lite/QLite.exe"}) {
      fs::create_directories((drive / file).parent_path());
      AppendToFile(drive / file, file);
    }
    where.insert(where.end(), {"--user", "bob"});
  }

  static constexpr uint32_t kString = 1;
  std::vector<TreePart> traces;  // what bob's USER.DAT got
};

TEST_F(ProfileEndToEndTest, TheNamedUsersProfileIsCleaned) {
  CommandResult refused = RunQuorelClean({"--drive", drive.string()});
  EXPECT_EQ(refused.status, 2);
  ASSERT_EQ(refused.err.size(), 1u);
  EXPECT_NE(refused.err[0].find("user profiles (bob)"), std::string::npos) << refused.err[0];

  const std::string defaultUser = ReadFile(Hive("USER.DAT"));
  const std::string bobBefore = CregExportDump(Hive("Profiles/bob/USER.DAT"));
  CommandResult real = Clean(true);
  ASSERT_EQ(real.status, 0) << ::testing::PrintToString(real.err);
  for (const char* line : {"Looking for Folder C:\\WINDOWS\\Profiles\\bob\\Start Menu\\Programs\\Quorel\\",
                           "Folder not removed: C:\\WINDOWS\\Profiles\\bob\\Start Menu\\Programs\\",
                           "Looking for Folder C:\\WINDOWS\\All Users\\Start Menu\\Programs\\Druma\\Quorel Lite\\",
                           "Folder not removed: C:\\WINDOWS\\All Users\\Start Menu\\Programs\\",
                           "Removing key: HKEY_CURRENT_USER\\Software\\BobsQuorel"})
    EXPECT_NE(std::find(real.out.begin(), real.out.end(), line), real.out.end()) << line;
  for (const char* gone : {"WINDOWS/Profiles/bob/Start Menu/Programs/Quorel", "WINDOWS/All Users/Start Menu/Programs/Druma",
                           "Program Files/Bob"})
    EXPECT_FALSE(fs::exists(drive / gone)) << gone;
  EXPECT_TRUE(fs::exists(drive / "WINDOWS/Profiles/bob/Start Menu/Programs/Accessories/Notepad.lnk"));
  EXPECT_TRUE(fs::exists(drive / "WINDOWS/All Users/Start Menu/Programs"));

  // Bob's file lost his traces and nothing else; the default user's is as it was.
  std::vector<TreePart> removed;
  for (const char* key : {"bob\\Software\\Quorel", "bob\\Software\\BobsQuorel", "bob\\Software\\Druma Soft"})
    removed.push_back(KeyPart(key));
  EXPECT_EQ(CregExportDump(Hive("Profiles/bob/USER.DAT")), Without(bobBefore, removed));
  EXPECT_EQ(LibcregDump(Hive("Profiles/bob/USER.DAT")), Dump(LoadCregFile(Hive("Profiles/bob/USER.DAT"))));
  EXPECT_EQ(ReadFile(Hive("USER.DAT")), defaultUser);
  ExpectNothingMoreFound(where);

  // The undo opens the profile the run cleaned, and puts bob's keys back there.
  const std::string record = RecordNamedBy(real);
  ASSERT_NE(record, "") << ::testing::PrintToString(real.out);
  CommandResult undo = RunQuorelClean({"--undo", record});
  EXPECT_EQ(undo.status, 0) << ::testing::PrintToString(undo.err);
  EXPECT_EQ(CregExportDump(Hive("Profiles/bob/USER.DAT")), bobBefore);
  EXPECT_EQ(ReadFile(Hive("USER.DAT")), defaultUser);
}

TEST(EndToEndUsage, NothingToCleanOrBadArgumentsChangeNothing) {
  TempPrefix empty;
  CommandResult run = RunQuorelClean({"--prefix", empty.Folder().string()});
  EXPECT_EQ(run.status, 2);
  ASSERT_EQ(run.err.size(), 1u);
  EXPECT_NE(run.err[0].find(empty.Folder().string()), std::string::npos) << run.err[0];

  for (const Lines& arguments : {Lines{"--bogus"}, Lines{"--drive"}, Lines{"--prefix", ""},
                                 Lines{"--user", "bob"}, Lines{"--prefix", "a", "--drive", "b"}}) {
    run = RunQuorelClean(arguments);
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_EQ(run.out, Lines{});
    EXPECT_FALSE(run.err.empty());
  }
  run = RunQuorelClean({"--help"});
  EXPECT_EQ(run.status, 0);
  // Printing the lines would show only the first 32 of them.
  std::string help;
  for (const std::string& line : run.out) help += line + '\n';
  for (const char* part : {"--drive DIR", "--image FILE", "--partition N", "qemu-img", "vfat"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
