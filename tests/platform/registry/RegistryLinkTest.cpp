// Symbolic links, the machine's code page, and text of loaded hives through
// the accessor.
#include <algorithm>

#include <gtest/gtest.h>

#include "wine/WineRegistryFile.h"
#include "support/HiveTestFiles.h"
#include "support/TempFolder.h"
#include "PlatformError.h"
#include "registry/Registry.h"
#include "registry/TRegistry.h"
#include "support/Wow64Traces.h"

namespace {

// The tests write small hive files in Wine's text format to a temporary folder, load them into the
// machine and user hives of a Registry, and look keys up through Find and through TRegistry. Find
// shows which key a path reaches, by comparing pointers; TRegistry shows what a program sees, with
// paths, names and strings converted to a given code page. Other tests save a hive and load it
// again, or read the machine's code page from a loaded hive. Backslashes are doubled within the
// files, and doubled once more in the C++ literals.
const std::string kHead = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\";

// How Wine 8 and older versions name a hive's root in the header comment.
struct HeaderSpelling {
  const char* what;
  std::string machine;
  std::string user;
};
// The header tells which root the file belongs to, and for a user hive also the SID under which
// links can reach it. The older form has no REGISTRY prefix, and its machine file has an #arch
// line that must survive saving.
const HeaderSpelling kHeaderSpellings[] = {
    {"Wine 8", kHead + "Machine\n", kHead + "User\\\\S-1-5-21-0-0-0-1000\n"},
    {"older Wine",
     "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n",
     "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"},
};

// Members are destroyed from the bottom up, so hives goes before the registry it loads into, and
// the temporary folder goes last. Keep that order when adding members.
class RegistryLinkTest : public ::testing::Test {
 protected:
  // The body has to start with a newline, which leaves the blank line between the header and the
  // first key. Nothing is cleared here, so a test that loads twice empties the hive first.
  void LoadSystem(const std::string& body, const HeaderSpelling& header = kHeaderSpellings[0]) {
    systemPath = folder.AddFile("system.reg", header.machine + body);
    hives.Load(systemPath, registry.LocalMachineHive());
  }
  void LoadUser(const std::string& body, const HeaderSpelling& header = kHeaderSpellings[0]) {
    userPath = folder.AddFile("user.reg", header.user + body);
    hives.Load(userPath, registry.CurrentUserHive());
  }
  // Returns null if the path leads nowhere. The last argument decides only about the final name:
  // kFollow goes on to the link's target, kOpen returns the link key itself. Links earlier in the
  // path are followed either way.
  RegistryKey* Machine(std::u16string_view path,
                       Registry::LastLink last = Registry::LastLink::kFollow) {
    return registry.Find(registry.LocalMachine(), path, last);
  }

  void CheckLinksAcrossHives(const HeaderSpelling& header);

  TempFolder folder;
  Registry registry;
  LoadedHives hives;
  std::string systemPath;
  std::string userPath;
};

TEST_F(RegistryLinkTest, PathsThroughTheFixturesLinksResolve) {
  hives.Load(FixturePath("wine-prefix/system.reg"), registry.LocalMachineHive());

  RegistryKey* ports = Machine(u"Software\\Wine\\Ports");
  ASSERT_NE(ports, nullptr);
  // Equal pointers prove that the link leads to the very same key and not to a copy of it.
  EXPECT_EQ(Machine(u"Software\\Wow6432Node\\Wine\\Ports"), ports);
  EXPECT_TRUE(Machine(u"Software\\Wow6432Node\\Wine\\Ports", Registry::LastLink::kOpen)->IsLink());
  // Two links on the way: Wow6432Node\Classes, then Classes\Wow6432Node\AppId.
  RegistryKey* appId = Machine(u"Software\\Classes\\AppId");
  ASSERT_NE(appId, nullptr);
  EXPECT_EQ(Machine(u"software\\wow6432node\\classes\\APPID"), appId);

  TRegistry reg(registry, CodePage(1252));
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"));
  TStringList throughLink, direct;
  reg.GetValueNames(throughLink);
  // A key is open by now, so the leading backslash is needed to start from the root again; without
  // it the path would be looked up below Fonts.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"));
  reg.GetValueNames(direct);
  // Two empty lists would compare equal too, so the direct one must hold something for the next
  // check to mean anything.
  EXPECT_FALSE(direct.empty());
  EXPECT_EQ(throughLink, direct);
}

TEST_F(RegistryLinkTest, LinksLeadAcrossHivesAndNowhereElse) {
  for (const HeaderSpelling& header : kHeaderSpellings) {
    SCOPED_TRACE(header.what);
    // Both hives are emptied so that the second round finds only what it loaded under its own
    // header.
    registry.LocalMachineHive().Clear();
    registry.CurrentUserHive().Clear();
    CheckLinksAcrossHives(header);
  }
}

// Loads one user key and a set of links, then checks where each leads. ToUser crosses into the
// user hive by its SID, in another case than the header has. ToMachine points at the root of its
// own hive. Missing and OtherUser name keys that are not loaded, Loop1 and Loop2 point at each
// other, and Broken is marked as a link but has no target.
void RegistryLinkTest::CheckLinksAcrossHives(const HeaderSpelling& header) {
  LoadUser("\n[Software\\\\Quorel] 1\n\"Quorel App Key\"=\"QuorelApp1\"\n", header);
  LoadSystem("\n[Links\\\\ToUser] 1\n" +
             LinkEntry(u"\\Registry\\User\\s-1-5-21-0-0-0-1000\\Software\\Quorel") +
             "\n[Links\\\\ToMachine] 1\n" + LinkEntry(u"\\REGISTRY\\MACHINE") +
             "\n[Links\\\\Missing] 1\n" + LinkEntry(u"\\REGISTRY\\MACHINE\\Nowhere") +
             "\n[Links\\\\OtherUser] 1\n" +
             LinkEntry(u"\\REGISTRY\\USER\\S-1-5-18\\Software\\Quorel") +
             "\n[Links\\\\Loop1] 1\n" + LinkEntry(u"\\REGISTRY\\MACHINE\\Links\\Loop2") +
             "\n[Links\\\\Loop2] 1\n" + LinkEntry(u"\\REGISTRY\\MACHINE\\Links\\Loop1") +
             "\n[Links\\\\Broken] 1\n#link\n",
             header);

  ASSERT_NE(Machine(u"Links\\ToUser"), nullptr);
  EXPECT_EQ(Machine(u"Links\\ToUser"), registry.Find(registry.CurrentUser(), u"Software\\Quorel"));
  // ToMachine leads back to the hive's root, from where Links\ToUser is walked again, so two links
  // in one path end at the same user key.
  EXPECT_EQ(Machine(u"Links\\ToMachine\\Links\\ToUser"), Machine(u"Links\\ToUser"));
  for (const char16_t* absent : {u"Links\\Missing", u"Links\\OtherUser", u"Links\\Loop1",
                                 u"Links\\Broken"}) {
    // Following such a link gives null, and a loop must end that way too instead of running on.
    // The link key itself is still there to be opened or deleted.
    EXPECT_EQ(Machine(absent), nullptr);
    EXPECT_NE(Machine(absent, Registry::LastLink::kOpen), nullptr);
  }
  // Loop2 is not the last name here, so kOpen does not spare it from being followed, and the loop
  // makes the lookup fail.
  EXPECT_EQ(Machine(u"Links\\Loop2\\Sub", Registry::LastLink::kOpen), nullptr);

  TRegistry reg(registry, CodePage(1252));
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Links\\ToUser"));
  EXPECT_EQ(reg.ReadString("Quorel App Key"), "QuorelApp1");
  // The current path stays as it was asked for; the target's path does not replace it.
  EXPECT_EQ(reg.CurrentPath(), "Links\\ToUser");
}

TEST_F(RegistryLinkTest, DeletingALinkNeverTouchesWhatItLinksTo) {
  LoadSystem("\n[Links\\\\One] 1\n" + LinkEntry(u"\\REGISTRY\\MACHINE\\Target\\One") +
             "\n[Links\\\\Two] 1\n" + LinkEntry(u"\\REGISTRY\\MACHINE\\Target\\Two") +
             "\n[Target\\\\One] 1\n\"v\"=\"1\"\n" + "\n[Target\\\\Two\\\\Deep] 1\n\"v\"=\"2\"\n");
  TRegistry reg(registry, CodePage(1252));
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The link must work before the deletions, or the target's survival would prove nothing.
  ASSERT_TRUE(reg.KeyExists("Links\\Two\\Deep"));

  // DeleteKey takes a link as the last name for the key to remove and does not follow it.
  EXPECT_TRUE(reg.DeleteKey("Links\\One"));
  EXPECT_EQ(Machine(u"Links\\One", Registry::LastLink::kOpen), nullptr);
  EXPECT_NE(Machine(u"Target\\One"), nullptr);

  // Removing a subtree must treat a link inside it as a leaf. If it descended through Two,
  // Target\Two\Deep would be lost.
  EXPECT_TRUE(reg.DeleteKey("Links"));  // holds the link Two
  EXPECT_NE(Machine(u"Target\\Two\\Deep"), nullptr);
}

TEST_F(RegistryLinkTest, LinksAreSavedBackAsLinksUnderTheHeaderTheFileHad) {
  // The same text is written to the file and searched for after saving, so the entry has to come
  // back unchanged, down to the spelling of its target.
  const std::string link = "\n[Links\\\\One] 1\n" + LinkEntry(u"\\Registry\\Machine\\Target");
  for (const HeaderSpelling& header : kHeaderSpellings) {
    SCOPED_TRACE(header.what);
    std::string path = folder.AddFile("system.reg", header.machine + link +
                                                      "\n[Links\\\\Two] 1\n\"v\"=\"x\"\n" +
                                                      "\n[Target] 1\n\"v\"=\"1\"\n");
    Registry loaded;
    WineRegistryFile file(path, loaded.LocalMachineHive());
    file.Load();
    TRegistry reg(loaded, CodePage(1252));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Removing Two changes the hive between loading and saving, so the file cannot pass by simply
    // being left as it was.
    ASSERT_TRUE(reg.DeleteKey("Links\\Two"));
    file.Save();

    std::string saved = ReadFile(path);
    // The whole header must come first, followed directly by the first key, with nothing added or
    // dropped between them.
    EXPECT_TRUE(saved.starts_with(header.machine + "\n[Links\\\\One]")) << saved;
    EXPECT_NE(saved.find(link), std::string::npos);
    Registry reloaded;
    hives.Load(path, reloaded.LocalMachineHive());
    RegistryKey* target = reloaded.Find(reloaded.LocalMachine(), u"Target");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(reloaded.Find(reloaded.LocalMachine(), u"Links\\One"), target);
  }
}

struct CodePageCase {
  const char* what;
  std::string body;
  int codePage;        // 0: refused
  const char* message;
};

TEST_F(RegistryLinkTest, CodePageIsTheMachinesAcp) {
  const std::string key = "\n[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Codepage] 1\n";
  // A missing key or a missing ACP gives 1252. An ACP that is there must be a string made up of
  // digits: "12a" is not read as 12, and the dword is refused although 0x4e4 is 1252. The value
  // 65001 is a number, but no supported page.
  const CodePageCase cases[] = {
      {"no such key", "\n[Software] 1\n", 1252, ""},
      {"no ACP", key + "\"OEMCP\"=\"437\"\n", 1252, ""},
      {"Japanese", key + "\"ACP\"=\"932\"\n", 932, ""},
      {"Central European", key + "\"ACP\"=\"1250\"\n", 1250, ""},
      {"unsupported", key + "\"ACP\"=\"65001\"\n", 0, "Code page 65001 is not supported"},
      {"no number", key + "\"ACP\"=\"12a\"\n", 0, "not a code page number"},
      {"empty", key + "\"ACP\"=\"\"\n", 0, "not a code page number"},
      {"a dword", key + "\"ACP\"=dword:000004e4\n", 0, "not a code page number"},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh registry for each case keeps an ACP loaded by an earlier one from answering for a
    // case that has none.
    Registry fresh;
    hives.Load(folder.AddFile("system.reg", kHead + "Machine\n" + c.body), fresh.LocalMachineHive());
    if (c.codePage != 0) {
      EXPECT_EQ(fresh.AnsiCodePage().Number(), c.codePage);
      continue;
    }
    try {
      fresh.AnsiCodePage();
      ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
      // The error must give the reason and also name the value, with its quotes, so that a user
      // can find it in the hive.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("\"ACP\""), std::string::npos) << error.what();
    }
  }

  hives.Load(FixturePath("wine-prefix/system.reg"), registry.LocalMachineHive());
  EXPECT_EQ(registry.AnsiCodePage().Number(), 1252);
}

TEST_F(RegistryLinkTest, NamesAndStringsComeOutInTheWestEuropeanCodePage) {
  hives.Load(FixturePath("wine-prefix-traces/user.reg"), registry.CurrentUserHive());
  TRegistry reg(registry, CodePage(1252));
  // The literal is split because a hex escape takes every hex digit that follows: "\xdfe" would be
  // read as one escape.
  const std::string key = "Gr\xf6\xdf" "e [x] \"q\"";

  // No root key is set here: the accessor starts at HKEY_CURRENT_USER.
  ASSERT_TRUE(reg.OpenKey("Software\\Ostrel Blue Pike\\Wavecrest"));
  TStringList names;
  reg.GetKeyNames(names);
  EXPECT_EQ(names, TStringList{key});
  EXPECT_EQ(reg.ReadString("Owner"), "J\xfcrgen M\xfcller");
  EXPECT_TRUE(reg.OpenKey(key));
  EXPECT_EQ(reg.ReadString("Name"), "key name with non-ASCII, brackets and quotes");

  // Three globes, outside what any ANSI code page holds.
  ASSERT_TRUE(reg.OpenKey("\\Control Panel\\International"));
  reg.GetKeyNames(names);
  // Each globe is a surrogate pair in UTF-16 but gives one "?", so the name has three of them and
  // not six.
  EXPECT_NE(std::find(names.begin(), names.end(), "???"), names.end());
}

TEST_F(RegistryLinkTest, NamesAndStringsComeOutInAJapaneseCodePage) {
  // 表示 is 95 5C 8E A6 in code page 932: its first trail byte is a "\".
  LoadUser("\n[Software\\\\\\x8868\\x793a] 1\n\"\\x540d\\x524d\"=\"\\x65e5\\x672c \\xe9\"\n");
  TRegistry reg(registry, CodePage(932));
  const std::string name = "\x95\x5c\x8e\xa6";

  ASSERT_TRUE(reg.OpenKey("Software"));
  TStringList names;
  reg.GetKeyNames(names);
  EXPECT_EQ(names, TStringList{name});
  std::string path = "Software\\" + name;
  // "Software" fills bytes 0 to 7 and the separator is byte 8. The first character's trail byte 5C
  // is byte 10, where a search by single bytes would have stopped.
  EXPECT_EQ(CodePage(932).LastDelimiter("\\", path), 8u);
  EXPECT_FALSE(CodePage(932).EndsWithBackslash(path.substr(0, 10)));

  // Opening by the full path shows that it is split at real separators only; a cut at the trail
  // byte would look for two keys that do not exist.
  ASSERT_TRUE(reg.OpenKey("\\" + path));
  reg.GetValueNames(names);
  EXPECT_EQ(names, TStringList{"\x96\xbc\x91\x4f"});
  EXPECT_EQ(reg.ReadString("\x96\xbc\x91\x4f"), "\x93\xfa\x96\x7b ?");  // no é in 932
}

}  // namespace
