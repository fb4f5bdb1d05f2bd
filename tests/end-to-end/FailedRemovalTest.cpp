// A real run that cannot carry out a removal says so, as a user and a script
// see it: a line of the report after the item's own, in the report's words,
// with why; in the JSON the item is not done and gives the reason; the exit
// status is 1. A real run that could change nothing at all exits with 2 and
// says that nothing changed. strace makes the system calls fail, as a file
// made immutable or a disk mounted read-only would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "support/DemoMachines.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// quorel-clean with `arguments`, each call of `syscalls` that names `path`
// (any call, when `path` is empty) failing with `error`.
CommandResult RunFailing(const std::string& syscalls, const std::string& error, const std::string& path,
                         const Lines& arguments) {
  // LeakSanitizer cannot work under ptrace: a sanitized build's leak check
  // would end the program before its output is out.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  Lines argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-E",
                "ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"};
  if (!path.empty()) argv.insert(argv.end(), {"-P", path});
  argv.insert(argv.end(), {"-e", "inject=" + syscalls + ":error=" + error, QUOREL_CLEAN_PATH});
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv);
}

nlohmann::json JsonOf(const CommandResult& run) {
  std::string out;
  for (const std::string& line : run.out) out += line + '\n';
  return nlohmann::json::parse(out);
}

// The demo prefix or drive, made afresh in `folder` for each run.
struct DemoMachine {
  bool isPrefix;
  fs::path folder;
  Lines Arguments() const {
    return {"--real", "--no-undo", isPrefix ? "--prefix" : "--drive", (folder / "machine").string()};
  }
  void Make() const {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (isPrefix)
      MakeDemoPrefix(folder / "machine");  // its home is machine-home
    else
      MakeDemoDrive(folder / "machine");
  }
};

TEST(FailedRemoval, IsReportedAsFailedWithWhyAndExitsWithOne) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  TempFolder work;
  struct Case {
    bool isPrefix;
    const char* failing;  // below the work folder
    const char* syscall;
    const char* kind;
    const char* path;     // the item's, as the report names it; "~" for the menu's home
    const char* failure;  // the words of its line
    bool aloneChanged;    // whether the rest of the report stays as an unfailed run's
  };
  const Case cases[] = {
      {true, "machine/drive_c/windows/syswow64/OSWALINK.VXD", "unlink", "file",
       "C:\\windows\\system32\\OSWALINK.VXD", "File not deleted: ", true},
      {false, "machine/WINDOWS/SYSTEM/OSWALINK.VXD", "unlink", "file", "C:\\WINDOWS\\SYSTEM\\OSWALINK.VXD",
       "File not deleted: ", true},
      // Left in place, it is tried again for the next project.
      {true, "machine/drive_c/windows/inf/DRVIDX.BIN", "renameat2", "rename",
       "C:\\windows\\INF\\DRVIDX.BIN to C:\\windows\\INF\\DRVIDX.OLD", "File not renamed: ", false},
      // Its folder then cannot go either.
      {true, "machine-home/.local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop", "unlink",
       "menu entry", "~/.local/share/applications/wine/Programs/Quorel/Quorel Phone.desktop",
       "Menu entry not removed: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const DemoMachine machine{c.isPrefix, work.Folder() / "demo"};
    std::string path = c.path;
    if (path.starts_with("~")) path = fs::canonical(machine.folder).string() + "/machine-home" + path.substr(1);
    const std::string failing = (machine.folder / c.failing).string();

    machine.Make();
    const CommandResult unfailed = RunQuorelClean(machine.Arguments());
    ASSERT_EQ(unfailed.status, 0) << ::testing::PrintToString(unfailed.err);
    machine.Make();
    ASSERT_TRUE(fs::exists(failing));
    const CommandResult failed = RunFailing(c.syscall, "EPERM", failing, machine.Arguments());
    EXPECT_EQ(failed.status, 1) << ::testing::PrintToString(failed.err);
    EXPECT_TRUE(fs::exists(failing));
    // Right after the item's line, indented as it is.
    const std::string line = "    " + std::string(c.failure) + path + " (Operation not permitted)";
    auto at = std::find(failed.out.begin(), failed.out.end(), line);
    ASSERT_NE(at, failed.out.end()) << ::testing::PrintToString(failed.out);
    ASSERT_NE(at, failed.out.begin());
    EXPECT_TRUE((at - 1)->ends_with(path)) << *(at - 1);
    if (c.aloneChanged) {
      Lines withoutIt = failed.out;
      withoutIt.erase(withoutIt.begin() + (at - failed.out.begin()));
      EXPECT_EQ(withoutIt, unfailed.out);
    }

    machine.Make();
    Lines forJson = machine.Arguments();
    forJson.push_back("--json");
    const CommandResult failedJson = RunFailing(c.syscall, "EPERM", failing, forJson);
    EXPECT_EQ(failedJson.status, 1);
    const nlohmann::json document = JsonOf(failedJson);
    EXPECT_EQ(document["exit_status"], 1);
    EXPECT_EQ(document["changed"], true);
    const nlohmann::json expected = {{"section", document["items"][0]["section"]}, {"kind", c.kind},
                                     {"path", path}, {"done", false}, {"reason", "Operation not permitted"}};
    auto item = std::find_if(document["items"].begin(), document["items"].end(),
                             [&](const nlohmann::json& each) { return each["path"] == path; });
    ASSERT_NE(item, document["items"].end());
    nlohmann::json found = *item;
    found["section"] = expected["section"];
    EXPECT_EQ(found, expected);
  }
}

// Nothing can be removed and nothing saved, as on a disk mounted read-only:
// the run exits with 2, "nothing was changed", every item is not done, and
// the machine is as it was.
TEST(FailedRemoval, ARunThatCouldChangeNothingExitsWithTwo) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  TempFolder work;
  const DemoMachine machine{true, work.Folder() / "demo"};
  machine.Make();
  const fs::path prefix = machine.folder / "machine";
  const FolderSnapshot drive = Snapshot(prefix / "drive_c");
  const FolderSnapshot home = Snapshot(machine.folder / "machine-home");
  const std::string systemReg = ReadFile(prefix / "system.reg");
  const std::string userReg = ReadFile(prefix / "user.reg");

  Lines arguments = machine.Arguments();
  arguments.push_back("--json");
  const CommandResult run = RunFailing("unlink,unlinkat,rmdir,rename,renameat,renameat2", "EROFS", "", arguments);
  EXPECT_EQ(run.status, 2) << ::testing::PrintToString(run.err);
  const nlohmann::json document = JsonOf(run);
  EXPECT_EQ(document["exit_status"], 2);
  EXPECT_EQ(document["changed"], false);
  ASSERT_FALSE(document["items"].empty());
  for (const nlohmann::json& item : document["items"]) {
    EXPECT_EQ(item["done"], false) << item;
    if (item["kind"] != "folder") {
      EXPECT_TRUE(item.contains("reason")) << item;
    }
  }
  EXPECT_EQ(Snapshot(prefix / "drive_c"), drive);
  EXPECT_EQ(Snapshot(machine.folder / "machine-home"), home);
  EXPECT_EQ(ReadFile(prefix / "system.reg"), systemReg);
  EXPECT_EQ(ReadFile(prefix / "user.reg"), userReg);
}

}  // namespace
