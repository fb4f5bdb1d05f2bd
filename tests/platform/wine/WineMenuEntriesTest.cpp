// The Linux menu entries Wine made for a prefix's shortcuts, from the real
// files and records of tests/data/wine-menus: what goes with a shortcut, in
// both forms in which a prefix records them, and what never does.
#include "wine/WineMenuEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "registry/Registry.h"
#include "support/FolderSnapshot.h"
#include "support/HiveTestFiles.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "text/CodePage.h"
#include "text/Utf8.h"

namespace fs = std::filesystem;

namespace {

using Paths = std::vector<std::string>;

const char kPhone[] =
    "C:\\users\\root\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Quorel\\Quorel Phone.lnk";
// Lies two folders below Programs, in the Start Menu of all users, so removing it can empty more
// than one folder.
const char kLite[] =
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Druma\\Quorel Lite\\Quorel Lite.lnk";

// The search goes on behind the inserted text, so doubling backslashes does not double the new
// ones again. `from` must not be empty, or the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Wine's files in a temporary "/" (the prefix's drive Z:), the user's home
// /home/user in it, and a prefix whose records are those of the fixture
// prefix `recorded` ("prefix-default": as \\?\Z:\..., "prefix-xdg": as
// \\?\unix\..., put in the temporary "/").
class WineMenus {
 public:
  explicit WineMenus(const std::string& recorded) : home(root.Folder() / "fs/home/user") {
    fs::create_directories(home);
    fs::copy(FixturePath("wine-menus/home"), home, fs::copy_options::recursive);
    // The copied .desktop files must name the temporary prefix, or they would count as the entries
    // of another one.
    for (const auto& entry : fs::recursive_directory_iterator(home))
      if (entry.path().extension() == ".desktop") NamePrefix(entry.path(), Prefix());
    root.AddFolder("prefix/dosdevices");
    root.AddLink("prefix/dosdevices/z:", root.Folder() / "fs");

    std::string unixRoot = (root.Folder() / "fs").string();
    std::replace(unixRoot.begin(), unixRoot.end(), '/', '\\');
    hive = "WINE REGISTRY Version 2\n" +
           Replaced(ReadFile(FixturePath("wine-menus/" + recorded + "/user.reg.excerpt")),
                    "\\\\\\\\?\\\\unix\\\\", "\\\\\\\\?\\\\unix" + Replaced(unixRoot, "\\", "\\\\") + "\\\\");
    // Reads the records into the branch in which WineMenuEntries will look for them.
    parsed = std::make_unique<ParsedHive>(hive, "user.reg", registry.CurrentUser());
  }

  std::string Prefix() const { return (root.Folder() / "prefix").string(); }
  // The data folder comes first, then the configuration folder.
  UserFolders User() const { return {(home / ".local/share").string(), (home / ".config").string()}; }
  // The .desktop file's Exec line names `prefix`, as Wine writes it.
  static void NamePrefix(const fs::path& desktop, const std::string& prefix) {
    std::string text = ReadFile(desktop);
    // 12 is the length of WINEPREFIX=" with its quote, so the text replaced is what stands between
    // the quotes. The file must have such an entry.
    const size_t start = text.find("WINEPREFIX=\"") + 12;
    text.replace(start, text.find('"', start) - start, prefix);
    // The old file has to go first, because the new text is appended.
    fs::remove(desktop);
    AppendToFile(desktop, text);
  }
  // The names of the records left, in the form "...\<file name>".
  Paths Records() {
    Paths names;
    // The key may be missing, which gives an empty list.
    const RegistryKey* key = registry.Find(registry.CurrentUser(), u"Software\\Wine\\MenuFiles");
    for (size_t i = 0; key != nullptr && i < key->ValueCount(); ++i) {
      const std::string name = ToUtf8(key->ValueAt(i).name);
      // A name without a backslash is kept whole, as npos + 1 is 0.
      names.push_back(name.substr(name.rfind('\\') + 1));
    }
    return names;
  }
  std::string Home(const std::string& path) const { return (home / path).string(); }

  // Must stay before `home`, which is initialised from it.
  TempFolder root;
  fs::path home;
  std::string hive;
  // Filled in the constructor's body, once `registry`, declared further down, exists; it also
  // outlives the registry whose keys it read.
  std::unique_ptr<ParsedHive> parsed;
  Registry registry;
  CodePage codePage;
};

// Every entry below `folder` with what a file holds; a folder holds "/".
// (Folders' times change as their entries go.)
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& [path, state] : Snapshot(folder)) contents[path] = state.isFolder ? "/" : state.bytes;
  return contents;
}

// Contents(home) less the files and folders of `going`, each of which it
// must hold.
std::map<std::string, std::string> ContentsLess(const fs::path& home, const DesktopMenu::Entries& going) {
  std::map<std::string, std::string> contents = Contents(home);
  for (const std::string& path : going.paths) {
    std::string relative = fs::path(path).lexically_relative(home).string();
    // Folders to remove are listed with a slash at the end, but the snapshot's names have none.
    if (relative.ends_with('/')) relative.pop_back();
    // Erasing gives 0 for a path that does not exist and also for one listed twice, so either
    // fails here.
    EXPECT_EQ(contents.erase(relative), 1u) << relative;
  }
  return contents;
}

// Also checks that each record lies in Wine's MenuFiles key. The order of the records is kept.
std::vector<std::string> RecordFiles(const DesktopMenu::Entries& entries) {
  std::vector<std::string> files;
  for (const DesktopMenu::EntryValue& record : entries.records) {
    EXPECT_EQ(record.key, u"Software\\Wine\\MenuFiles");
    const std::string name = ToUtf8(record.name);
    files.push_back(name.substr(name.rfind('\\') + 1));
  }
  return files;
}

TEST(WineMenuEntriesTest, WhatGoesWithAShortcutInEitherRecordForm) {
  for (const char* recorded : {"prefix-default", "prefix-xdg"}) {
    SCOPED_TRACE(recorded);
    WineMenus menus(recorded);
    WineMenuEntries entries(menus.registry, menus.codePage, menus.Prefix(), menus.User());

    const DesktopMenu::Entries phone = entries.EntriesFor({kPhone});
    // The .desktop file comes first, then the .menu, the .directory of the submenu and last the
    // folder, which is empty only once its file has gone. The .directory of Programs itself is not
    // listed, as other entries still need it.
    EXPECT_EQ(phone.paths,
              (Paths{menus.Home(".local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop"),
                     menus.Home(".config/menus/applications-merged/wine-Programs-Quorel-Quorel Phone.menu"),
                     menus.Home(".local/share/desktop-directories/wine-Programs-Quorel.directory"),
                     menus.Home(".local/share/applications/wine/Programs/Quorel") + "/"}));
    // Records come in another order than the paths: the .menu first.
    EXPECT_EQ(RecordFiles(phone), (Paths{"wine-Programs-Quorel-Quorel Phone.menu", "Quorel Phone.desktop"}));

    // Letter case aside, as Windows names the shortcut.
    const DesktopMenu::Entries lite = entries.EntriesFor({menus.codePage.FromUtf16(
        FromUtf8("c:\\programdata\\Microsoft\\Windows\\Start Menu\\Programs\\DRUMA\\Quorel Lite\\.\\Quorel Lite.LNK"))});
    // The shortcut was asked for in other letter case and with a "." component. Two levels of
    // folders go with it, the inner one first, since the outer is not empty before that.
    EXPECT_EQ(lite.paths,
              (Paths{menus.Home(".local/share/applications/wine/Programs/Druma/Quorel Lite/Quorel Lite.desktop"),
                     menus.Home(".config/menus/applications-merged/wine-Programs-Druma-Quorel Lite-Quorel Lite.menu"),
                     menus.Home(".local/share/desktop-directories/wine-Programs-Druma.directory"),
                     menus.Home(".local/share/desktop-directories/wine-Programs-Druma-Quorel Lite.directory"),
                     menus.Home(".local/share/applications/wine/Programs/Druma/Quorel Lite") + "/",
                     menus.Home(".local/share/applications/wine/Programs/Druma") + "/"}));
    EXPECT_EQ(RecordFiles(lite).size(), 2u);
    // A shortcut is matched by its whole path; the same file name on the Desktop has no records.
    EXPECT_TRUE(entries.EntriesFor({"C:\\users\\root\\Desktop\\Quorel Phone.lnk"}).records.empty());
  }
}

TEST(WineMenuEntriesTest, RemoveTakesThemAndTheirRecordsAndLeavesTheOthers) {
  WineMenus menus("prefix-default");
  WineMenuEntries entries(menus.registry, menus.codePage, menus.Prefix(), menus.User());
  // Both lists must be made before Remove() changes the disk.
  const DesktopMenu::Entries going = entries.EntriesFor({kPhone, kLite});
  const std::map<std::string, std::string> expected = ContentsLess(menus.home, going);

  entries.Remove(going);
  EXPECT_EQ(Contents(menus.home), expected);
  // Wine's records of the third shortcut, which nobody asked to remove, stay in the key.
  EXPECT_EQ(menus.Records(), (Paths{"wine-Programs-Other-Other.menu", "Other.desktop"}));
  // Programs still holds Other, so the .directory files it is shown with have to stay.
  for (const char* kept : {".local/share/applications/wine/Programs/Other/Other.desktop",
                           ".local/share/desktop-directories/wine-Programs.directory",
                           ".local/share/desktop-directories/wine-wine.directory"})
    EXPECT_TRUE(fs::exists(menus.Home(kept))) << kept;
}

// A run killed part way through the removal, before it saved the records,
// leaves them all: what goes with the shortcuts is found again from them and
// taken, whichever files the killed run took (a .desktop file gone is no
// other prefix's). The records name the shortcuts in their Start Menu folder.
TEST(WineMenuEntriesTest, WhatAKilledRemovalLeftIsFoundAgainFromTheRecords) {
  // Stops the removal by throwing before a given step. Counting starts at 0: with 2, two removals
  // go through and the third is never begun.
  class KilledAt : public DesktopMenu::Observer {
   public:
    explicit KilledAt(size_t removal) : left_(removal) {}
    void Before(const std::string&) override {
      if (left_-- == 0) throw std::runtime_error("killed");
    }
    // What came of a removal does not matter here; only the moment before one can be the kill.
    void After(const std::string&, bool) override {}

   private:
    size_t left_;
  };
  // Counts the paths in a menu setup of its own, so that the loop can stop the removal once before
  // each of them.
  const size_t count = [] {
    WineMenus menus("prefix-default");
    return WineMenuEntries(menus.registry, menus.codePage, menus.Prefix(), menus.User())
        .EntriesFor({kPhone, kLite})
        .paths.size();
  }();
  for (size_t killed = 0; killed < count; ++killed) {
    SCOPED_TRACE(killed);
    WineMenus menus("prefix-default");
    WineMenuEntries entries(menus.registry, menus.codePage, menus.Prefix(), menus.User());
    const DesktopMenu::Entries going = entries.EntriesFor({kPhone, kLite});
    // Taken from the undisturbed state: the two removals together must end where a single complete
    // one would.
    const std::map<std::string, std::string> expected = ContentsLess(menus.home, going);
    KilledAt observer(killed);
    entries.SetObserver(&observer);
    // Expecting the throw in each round also proves that the observer is told before each removal
    // up to the last.
    EXPECT_THROW(entries.Remove(going), std::runtime_error);
    // Otherwise the second removal would still report to the observer.
    entries.SetObserver(nullptr);
    const std::string phoneFolder = "C:\\users\\root\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Quorel";
    // Two records, for the .menu and the .desktop, name this shortcut, yet it is given once. It is
    // found even when its files have gone, because only the records are needed.
    EXPECT_EQ(entries.RecordedShortcutsIn(phoneFolder), Paths{kPhone});
    // The entries are looked up anew instead of using `going` again, as a later run would have
    // nothing but the records and what is left on the disk.
    entries.Remove(entries.EntriesFor({kPhone, kLite}));
    EXPECT_EQ(Contents(menus.home), expected);
    EXPECT_EQ(menus.Records(), (Paths{"wine-Programs-Other-Other.menu", "Other.desktop"}));
  }
}

// What the records name is judged on the disk before anything is taken:
// another prefix's entries, links, files outside the user's menu folders or
// with names Wine does not give lose their records and nothing else.
struct Tampering {
  // One way to make the records and the disk disagree, with the paths that may still be removed
  // after it. An empty list means that no file may go.
  const char* what;
  // Runs before the WineMenuEntries is made, so a case can also change which folders count as the
  // user's.
  void (*tamper)(WineMenus& menus, UserFolders& user);
  Paths paths;  // relative to the home; "" after a folder
};

const Tampering kTamperings[] = {
    {"another prefix wrote the .desktop last",
     [](WineMenus& menus, UserFolders&) {
       // The Exec line now names a .wine folder beside the home. The .menu, the .directory and the
       // folder go only along with the .desktop file, so they stay too.
       WineMenus::NamePrefix(menus.Home(".local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop"),
                             menus.Home("../.wine"));
       fs::create_directories(menus.Home("../.wine"));
     },
     {}},
    {"the .desktop is a link",
     [](WineMenus& menus, UserFolders&) {
       const std::string desktop = menus.Home(".local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop");
       // The link leads to the original contents, which name the right prefix; being a link is the
       // only thing wrong with it.
       fs::rename(desktop, menus.Home("elsewhere.desktop"));
       fs::create_symlink(menus.Home("elsewhere.desktop"), desktop);
     },
     {}},
    {"the records point at another home",
     [](WineMenus& menus, UserFolders&) {
       fs::remove(menus.root.Folder() / "prefix/dosdevices/z:");
       fs::create_symlink(menus.root.Folder() / "prefix", menus.root.Folder() / "prefix/dosdevices/z:");
     },
     {}},
    {"the user's menu is elsewhere",
     [](WineMenus& menus, UserFolders& user) {
       // The new menu folders exist but are empty, and the files the records name lie outside
       // them.
       user = {menus.Home("other/.local/share"), menus.Home("other/.config")};
       fs::create_directories(user.dataHome + "/applications/wine");
       fs::create_directories(user.configHome + "/menus/applications-merged");
     },
     {}},
    {"the .desktop's folder is a link out of the user's folders",
     [](WineMenus& menus, UserFolders&) {
       const std::string folder = menus.Home(".local/share/applications/wine/Programs/Quorel");
       fs::rename(folder, menus.Home("Quorel"));
       // The .desktop file itself is an ordinary one, but its real place is directly in the home,
       // so the path has to be judged with its links resolved.
       fs::create_symlink(menus.Home("Quorel"), folder);
     },
     {}},
    {"another entry still uses the folder and its .directory",
     [](WineMenus& menus, UserFolders&) {
       const std::string programs = menus.Home(".local/share/applications/wine/Programs/Quorel/");
       // Help gets files but no record. What is on the disk decides: the folder is not empty
       // without Quorel Phone, and the second .menu still uses the .directory.
       fs::copy_file(programs + "Quorel Phone.desktop", programs + "Help.desktop");
       const std::string merged = menus.Home(".config/menus/applications-merged/");
       AppendToFile(merged + "wine-Programs-Quorel-Help.menu",
                    Replaced(ReadFile(merged + "wine-Programs-Quorel-Quorel Phone.menu"), "Quorel Phone", "Help"));
     },
     {".local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop",
      ".config/menus/applications-merged/wine-Programs-Quorel-Quorel Phone.menu"}},
};

TEST(WineMenuEntriesTest, OnlyThisPrefixsEntriesInTheUsersMenuFolders) {
  for (const Tampering& test : kTamperings) {
    SCOPED_TRACE(test.what);
    WineMenus menus("prefix-default");
    UserFolders user = menus.User();
    test.tamper(menus, user);
    WineMenuEntries entries(menus.registry, menus.codePage, menus.Prefix(), user);
    // Covers the whole temporary folder and not just the home, so that a file lost from the prefix
    // or beside the home would show.
    const std::map<std::string, std::string> before = Contents(menus.root.Folder());
    const DesktopMenu::Entries going = entries.EntriesFor({kPhone});
    Paths expected;
    for (const std::string& path : test.paths) expected.push_back(menus.Home(path));
    EXPECT_EQ(going.paths, expected);
    // Both records are to go even where no file may.
    EXPECT_EQ(going.records.size(), 2u);

    entries.Remove(going);
    std::map<std::string, std::string> after = Contents(menus.root.Folder());
    for (const std::string& path : test.paths) {
      const std::string relative = "fs/home/user/" + (path.ends_with('/') ? path.substr(0, path.size() - 1) : path);
      EXPECT_EQ(after.count(relative), 0u) << relative;
      // Puts back the removed paths, after which the two states must be equal; a single other file
      // taken, added or changed would make them differ. at() throws if an expected path was never
      // there.
      after[relative] = before.at(relative);
    }
    EXPECT_EQ(after, before);
  }
}

// Names in the records that lead out of the user's folders, or that are not
// names Wine gives its files, are never followed.
TEST(WineMenuEntriesTest, RecordNamesAreJudgedWhereTheyLead) {
  WineMenus menus("prefix-default");
  const std::string phone = menus.Home(".local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop");
  // Copies of a genuine .desktop file, so that their contents give no reason to refuse them and
  // only the place or the name can.
  fs::copy_file(phone, menus.Home("victim.desktop"));
  fs::copy_file(phone, menus.Home(".local/share/applications/wine/Programs/Quorel/notes.txt"));
  fs::copy_file(phone, menus.Home(".config/menus/applications-merged/user.menu"));
  RegistryKey* records = menus.registry.Find(menus.registry.CurrentUser(), u"Software\\Wine\\MenuFiles");
  const std::u16string home = u"\\\\?\\Z:\\home\\user\\";
  // The five ".." lead from Programs up through wine, applications, share and .local to the home,
  // where victim.desktop lies. The other two names stay in Wine's and the menu folders but are not
  // of the form Wine gives its files.
  for (const char16_t* name : {u".local\\share\\applications\\wine\\Programs\\..\\..\\..\\..\\..\\victim.desktop",
                               u".local\\share\\applications\\wine\\Programs\\Quorel\\notes.txt",
                               u".config\\menus\\applications-merged\\user.menu"})
    records->SetValue(home + name, REG_SZ, StringData(FromUtf8(kPhone)));
  // The prefix has no drive D:, so this name leads nowhere.
  const std::u16string elsewhere = u"\\\\?\\D:\\home\\user\\.local\\share\\applications\\wine\\x.desktop";
  records->SetValue(elsewhere, REG_SZ, StringData(FromUtf8(kPhone)));

  WineMenuEntries entries(menus.registry, menus.codePage, menus.Prefix(), menus.User());
  const DesktopMenu::Entries going = entries.EntriesFor({kPhone});
  // The two genuine records and the four added ones all name the shortcut, and all are dropped.
  EXPECT_EQ(going.records.size(), 6u);
  // notes.txt keeps the folder.
  EXPECT_EQ(going.paths,
            (Paths{menus.Home(".local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop"),
                   menus.Home(".config/menus/applications-merged/wine-Programs-Quorel-Quorel Phone.menu"),
                   menus.Home(".local/share/desktop-directories/wine-Programs-Quorel.directory")}));
  entries.Remove(going);
  for (const char* kept : {"victim.desktop", ".local/share/applications/wine/Programs/Quorel/notes.txt",
                           ".config/menus/applications-merged/user.menu"})
    EXPECT_TRUE(fs::exists(menus.Home(kept))) << kept;
  // The records of the two shortcuts not asked for are the only ones left.
  EXPECT_EQ(menus.Records(), (Paths{"wine-Programs-Druma-Quorel Lite-Quorel Lite.menu", "wine-Programs-Other-Other.menu",
                                    "Quorel Lite.desktop", "Other.desktop"}));
}

// A file that became a link after it was judged is left as it is.
TEST(WineMenuEntriesTest, RemoveTakesOnlyWhatIsStillAFile) {
  WineMenus menus("prefix-default");
  WineMenuEntries entries(menus.registry, menus.codePage, menus.Prefix(), menus.User());
  const DesktopMenu::Entries going = entries.EntriesFor({kPhone});
  // The .desktop file is the first path, as the first test shows. It is swapped for a link between
  // the lookup and the removal, so Remove() has to look at the file again itself.
  const std::string desktop = going.paths.front();
  fs::rename(desktop, menus.Home("elsewhere.desktop"));
  fs::create_symlink(menus.Home("elsewhere.desktop"), desktop);
  entries.Remove(going);
  EXPECT_TRUE(fs::is_symlink(desktop));
  EXPECT_TRUE(fs::exists(menus.Home("elsewhere.desktop")));
  // The folder was listed for removal too, but the link left in it keeps it from being empty.
  EXPECT_TRUE(fs::exists(menus.Home(".local/share/applications/wine/Programs/Quorel")));
}

}  // namespace
