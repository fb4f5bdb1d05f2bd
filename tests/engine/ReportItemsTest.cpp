// The report read as items: which lines are items, of what kind, in which
// section, and whether done; and the trace count --list shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "running/CommandLine.h"
#include "engine/ReportItems.h"
#include "support/ReportItemReader.h"
#include "running/RunCleanup.h"
#include "engine/MachineText.h"
#include "text/Utf8.h"
#include "support/ErrorRecorder.h"
#include "support/DemoMachines.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

std::vector<ReportItem> ItemsOf(const std::vector<std::string>& lines, bool realRun) {
  ReportItems items(realRun);
  for (const std::string& line : lines) items.Read(line);
  return items.Items();
}

std::vector<ReportItem> OfKind(const std::vector<ReportItem>& items, const std::string& kind) {
  std::vector<ReportItem> found;
  std::copy_if(items.begin(), items.end(), std::back_inserter(found),
               [&](const ReportItem& item) { return item.kind == kind; });
  return found;
}

void ExpectItem(const ReportItem& item, const std::string& section, const std::string& kind,
                const std::string& path, bool done) {
  EXPECT_EQ(item.section, section) << item.path;
  EXPECT_EQ(item.kind, kind) << item.path;
  EXPECT_EQ(item.path, path);
  EXPECT_EQ(item.done, done) << item.path;
}

// The golden reports of the demo prefix and the demo drive: every item line,
// in its section, with nothing else taken for one.
TEST(ReportItems, GoldenTestRunsAreReadWhole) {
  struct Case {
    const char* report;
    const char* windows;
    size_t folders;
    size_t values;
    const char* lastFolder;  // the section of the last item
  };
  for (const Case& c :
       {Case{"demo-test-run.txt", "C:\\windows", 5, 7,
             "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Druma\\Quorel Lite\\"},
        Case{"win9x-demo-test-run.txt", "C:\\WINDOWS", 4, 3,
             "C:\\WINDOWS\\Start Menu\\Programs\\Druma\\Quorel Lite\\"}}) {
    SCOPED_TRACE(c.report);
    const std::vector<std::string> lines = ReadLines(std::string(TEST_DATA_DIR) + "/" + c.report);
    ReportItems read(false);
    for (const std::string& line : lines) read.Read(line);
    const std::vector<ReportItem>& items = read.Items();
    const std::string windows = c.windows;

    // Every line that names a path is an item; headers and notes are not.
    const size_t pathLines = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("HKEY_") != std::string::npos || line.find("C:\\") != std::string::npos ||
             line.starts_with("    /");  // a menu entry's Linux path
    });
    const size_t folderHeaders = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("Looking for Folder ", 0) == 0;
    });
    EXPECT_EQ(items.size(), pathLines - folderHeaders);
    EXPECT_TRUE(std::none_of(items.begin(), items.end(), [](const ReportItem& item) { return item.done; }));
    EXPECT_EQ(read.TraceCount(), items.size() - OfKind(items, "folder").size());
    EXPECT_EQ(OfKind(items, "folder").size(), c.folders);
    EXPECT_EQ(OfKind(items, "value").size(), c.values);
    EXPECT_EQ(OfKind(items, "rename").size(), 12u);

    ExpectItem(items.front(), "Uninstalling Quorel", "key",
               "HKEY_CURRENT_USER\\Software\\Ostrel Blue Pike\\Wavecrest", false);
    ExpectItem(items[1], "Checking Project 0", "key",
               "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Class\\Modem\\0000", false);
    const ReportItem rename = OfKind(items, "rename").front();
    ExpectItem(rename, "Checking Project 0", "rename",
               windows + "\\INF\\DRVIDX.BIN to " + windows + "\\INF\\DRVIDX.OLD", false);
    const std::string folder = "Looking for Folder C:\\Program Files\\Quorel\\";
    const auto exe = std::find_if(items.begin(), items.end(), [](const ReportItem& item) {
      return item.path == "C:\\Program Files\\Quorel\\Quorel.exe";
    });
    ASSERT_NE(exe, items.end());
    ExpectItem(*exe, folder, "file", exe->path, false);
    ExpectItem(OfKind(items, "folder").front(), folder, "folder", "C:\\Program Files\\Quorel\\", false);
    ExpectItem(items.back(), std::string("Looking for Folder ") + c.lastFolder, "value",
               "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Help\\Quorel.hlp", false);
  }
}

// Lines the golden reports do not hold: the real run's wordings, values in a
// key section, menu entries, and lines that only look like items.
TEST(ReportItems, EachWordingIsRead) {
  struct Case {
    std::vector<std::string> lines;
    bool realRun;
    std::vector<ReportItem> items;
  };
  const std::string project = "Checking Project 3";
  const Case cases[] = {
      {{project, "Keys to remove:", "    HKEY_A\\K", "    value HKEY_A\\V"}, false,
       {{project, "key", "HKEY_A\\K", false}, {project, "value", "HKEY_A\\V", false}}},
      {{project, "Removing keys:", "    HKEY_A\\K", "    value HKEY_A\\V"}, true,
       {{project, "key", "HKEY_A\\K", true}, {project, "value", "HKEY_A\\V", true}}},
      {{project, "Deleting files:", "    C:\\A.INF", "    Renaming C:\\B.BIN to C:\\B.OLD"}, true,
       {{project, "file", "C:\\A.INF", true}, {project, "rename", "C:\\B.BIN to C:\\B.OLD", true}}},
      {{project, "Removing key: HKEY_A\\K", "Removing value: HKEY_A\\V", "Deleting file: C:\\F",
        "Renaming C:\\B.BIN to C:\\B.OLD"},
       true,
       {{project, "key", "HKEY_A\\K", true},
        {project, "value", "HKEY_A\\V", true},
        {project, "file", "C:\\F", true},
        {project, "rename", "C:\\B.BIN to C:\\B.OLD", true}}},
      {{"Looking for Folder C:\\P\\Q\\", "Deleting files:", "    C:\\P\\Q\\A.EXE", "Removed Folder C:\\P\\Q\\",
        "Removed Folder C:\\P\\", "Folder not removed: C:\\"},
       true,
       {{"Looking for Folder C:\\P\\Q\\", "file", "C:\\P\\Q\\A.EXE", true},
        {"Looking for Folder C:\\P\\Q\\", "folder", "C:\\P\\Q\\", true},
        {"Looking for Folder C:\\P\\Q\\", "folder", "C:\\P\\", true},
        {"Looking for Folder C:\\P\\Q\\", "folder", "C:\\", false}}},
      // Menu entries name Linux paths.
      {{"Uninstalling Quorel", "Menu entries to remove:",
        "    /home/u/.local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop"},
       false,
       {{"Uninstalling Quorel", "menu entry",
         "/home/u/.local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop", false}}},
      {{"Uninstalling Quorel", "Removing menu entries:", "    /home/u/q.desktop", "    None found"}, true,
       {{"Uninstalling Quorel", "menu entry", "/home/u/q.desktop", true}}},
      // No items: an empty section, a source folder, indented text outside a
      // group, and the opening lines.
      {{"Uninstalling Quorel", "Test only. No registry entries or files will be deleted.", project,
        "Searching for \"Corvana DataVoice\" and \"DataVoice Port\"", "    HKEY_NOT\\AN_ITEM",
        "Keys to remove:", "    None found", "Looking for Folder C:\\Projects\\Quorel\\",
        "Source files found. Folder not deleted.", "    C:\\NOT\\AN_ITEM"},
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[1]);
    const std::vector<ReportItem> items = ItemsOf(c.lines, c.realRun);
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i)
      ExpectItem(items[i], c.items[i].section, c.items[i].kind, c.items[i].path, c.items[i].done);
  }
}

// What a test run names, a real run carries out: each trace done once (a
// file renamed or a key removed for one project is gone for the next, so the
// test run names some more than once), and the folders it names removed.
TEST(ReportItems, RealRunDoesWhatTheTestRunNamed) {
  TempFolder scratch;
  MakeDemoPrefix(scratch.Folder() / "demo");
  RunRequest request;
  request.kind = &kWinePrefixKind;
  request.folder = (scratch.Folder() / "demo").string();
  std::unique_ptr<Installation> installation = OpenInstallation(request, DemoEnvironment(scratch.Folder() / "demo"));
  ErrorRecorder errors;
  ReportItemSink test(*installation);
  RunCleanup(*installation, test, errors, RunMode::kTest);
  ReportItemSink real(*installation);
  RunCleanup(*installation, real, errors, RunMode::kReal);
  EXPECT_TRUE(errors.Messages().empty());

  using Trace = std::pair<std::string, std::string>;  // kind, path
  std::set<Trace> named, done;
  for (const ReportItem& item : test.Items())
    if (item.kind != "folder") named.insert({item.kind, item.path});
  for (const ReportItem& item : real.Items())
    if (item.kind != "folder") {
      EXPECT_TRUE(item.done) << item.path;
      EXPECT_TRUE(done.insert({item.kind, item.path}).second) << item.path;
    }
  EXPECT_TRUE(std::includes(done.begin(), done.end(), named.begin(), named.end()));
  EXPECT_LT(named.size(), test.TraceCount());
  // Besides, the real run removes the parent keys that removals left empty,
  // which the test run cannot know of.
  for (const Trace& extra : done)
    if (!named.count(extra)) {
      EXPECT_EQ(extra.first, "key");
      EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const Trace& trace) {
        return trace.second.rfind(extra.second + "\\", 0) == 0;
      })) << extra.second;
    }

  for (const ReportItem& folder : OfKind(test.Items(), "folder")) {
    const std::vector<ReportItem> folders = OfKind(real.Items(), "folder");
    EXPECT_TRUE(std::any_of(folders.begin(), folders.end(), [&](const ReportItem& item) {
      return item.path == folder.path && item.done && item.section == folder.section;
    })) << folder.path;
  }
}

// The items the engine hands on are those its printed lines name, in their
// sections, done as the lines say: of the demo prefix and the demo drive,
// in a test run and in the real run after it.
class PrintedAndHandedOn : public ReportSink {
 public:
  PrintedAndHandedOn(Installation& installation, bool realRun)
      : installation_(installation), printed_(realRun), handedOn_(installation) {}
  void Clear() override { handedOn_.Clear(); }
  void Append(const std::string& line) override {
    printed_.Read(ToUtf8(MachineText(installation_, line)));
  }
  void Item(const ReportItem& item) override { handedOn_.Item(item); }

  void ExpectSame() const {
    const std::vector<ReportItem>& printed = printed_.Items();
    const std::vector<ReportItem>& handedOn = handedOn_.Items();
    ASSERT_EQ(printed.size(), handedOn.size());
    for (size_t i = 0; i < printed.size(); ++i)
      ExpectItem(handedOn[i], printed[i].section, printed[i].kind, printed[i].path, printed[i].done);
  }

 private:
  Installation& installation_;
  ReportItems printed_;
  ReportItemSink handedOn_;
};

TEST(ReportItems, TheItemsHandedOnAreThoseThePrintedLinesName) {
  TempFolder scratch;
  MakeDemoPrefix(scratch.Folder() / "prefix");
  MakeDemoDrive(scratch.Folder() / "drive");
  const MachineAddress prefix{&kWinePrefixKind, (scratch.Folder() / "prefix").string(), {}, {}};
  const MachineAddress drive{&kWin9xDriveKind, (scratch.Folder() / "drive").string(), {}, {}};
  for (const MachineAddress& address : {prefix, drive}) {
    SCOPED_TRACE(InstallationFolder(address));
    std::unique_ptr<Installation> installation = OpenInstallation(address, DemoEnvironment(address.folder));
    ErrorRecorder errors;
    for (bool realRun : {false, true}) {
      PrintedAndHandedOn report(*installation, realRun);
      RunCleanup(*installation, report, errors, realRun ? RunMode::kReal : RunMode::kTest);
      report.ExpectSame();
    }
  }
}

}  // namespace
