// quorel-clean on broken and odd machines. Each gives its exit status and one
// clear message, never touches anything outside the prefix, and changes no
// file at all where it could not start.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "support/CregTestFiles.h"
#include "PlatformError.h"
#include "support/DemoMachines.h"
#include "support/TempFolder.h"
#include "win9x/CregFile.h"
#include "win9x/Win9xInstallation.h"
#include "wine/WinePrefix.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// A demo prefix P in a folder of its own, beside a canary folder that P's
// drive links to, as a Wine prefix links the user's Documents.
class DemoMachine {
 public:
  DemoMachine() : prefix(holder.Folder() / "prefix") {
    MakeDemoPrefix(prefix);
    holder.AddFile("outside/canary.txt", "must survive");
    holder.AddFile("outside/Quorel/Quorel.exe", "must survive");
    holder.AddLink("prefix/drive_c/users/root/Documents", holder.Folder() / "outside");
  }

  CommandResult Clean(bool real) const {
    Lines arguments = {"--prefix", prefix.string()};
    if (real) arguments.push_back("--real");
    return RunQuorelClean(arguments);
  }

  // Everything: the prefix and the canary beside it.
  FolderSnapshot All() const { return Snapshot(holder.Folder()); }
  FolderSnapshot Outside() const { return Snapshot(holder.Folder() / "outside"); }

  // Appends a block to a hive file; a later block for a key adds to it, and a
  // later value of the same name wins.
  void AddBlock(const std::string& hive, const std::string& block) const {
    AppendToFile(prefix / hive, "\n" + block + "\n");
  }

  TempPrefix holder;
  const fs::path prefix;
};

// One line on standard error that holds every one of `parts`.
void ExpectOneMessage(const CommandResult& run, const Lines& parts) {
  ASSERT_EQ(run.err.size(), 1u) << ::testing::PrintToString(run.err);
  for (const std::string& part : parts) EXPECT_NE(run.err[0].find(part), std::string::npos) << run.err[0];
}

// --- Machines on which no run can start: status 2 and no file changed. ---

struct Refusal {
  const char* what;
  std::function<void(const fs::path& prefix)> breakIt;
  Lines message;  // parts of the one error line; "P" stands for the prefix
};

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

uint32_t ReadLittle(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The file cut short in the middle of its last value line.
void CutShort(const fs::path& path) {
  std::string text = ReadFile(path);
  fs::resize_file(path, text.rfind('=') + 3);
}

const Refusal kRefusals[] = {
    {"missing system.reg", [](const fs::path& p) { fs::remove(p / "system.reg"); },
     {"P is not a Windows installation", "system.reg"}},
    {"missing user.reg", [](const fs::path& p) { fs::remove(p / "user.reg"); },
     {"P is not a Windows installation", "user.reg"}},
    {"missing drive_c", [](const fs::path& p) { fs::remove_all(p / "drive_c"); },
     {"P is not a Windows installation", "drive_c"}},
    // Running as root, permissions cannot make a file unreadable; a folder or
    // a dangling link in place of a hive can be read by nobody.
    {"a folder in place of user.reg",
     [](const fs::path& p) {
       fs::remove(p / "user.reg");
       fs::create_directory(p / "user.reg");
     },
     {"P/user.reg: cannot open: it is not a regular file but a folder"}},
    {"a dangling link in place of system.reg",
     [](const fs::path& p) {
       fs::remove(p / "system.reg");
       fs::create_symlink(p / "gone.reg", p / "system.reg");
     },
     {"P is not a Windows installation", "system.reg"}},
    {"garbage", [](const fs::path& p) { Write(p / "system.reg", "\x7f" "ELF\x02\x01\x01garbage\n"); },
     {"P/system.reg:1:", "not a Wine registry file"}},
    {"an empty hive", [](const fs::path& p) { Write(p / "user.reg", ""); },
     {"P/user.reg:1:", "not a Wine registry file"}},
    {"a REGEDIT4 file", [](const fs::path& p) { Write(p / "user.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n"); },
     {"P/user.reg:1:", "not a Wine registry file"}},
    {"a wrong header",
     [](const fs::path& p) {
       std::string text = ReadFile(p / "system.reg");
       Write(p / "system.reg", "WINE REGISTRY Version 1" + text.substr(text.find('\n')));
     },
     {"P/system.reg:1:", "not a Wine registry file"}},
    {"a truncated file", [](const fs::path& p) { CutShort(p / "user.reg"); },
     {"P/user.reg:", "cut short"}},
    {"a file cut in a hex continuation",
     [](const fs::path& p) { AppendToFile(p / "system.reg", "\n[Cut] 1797378399\n\"Blob\"=hex:00,01,\\\n"); },
     {"P/system.reg:", "hex data goes on past the end of the file"}},
    {"a NUL byte", [](const fs::path& p) { AppendToFile(p / "user.reg", std::string("\n[Nul\0] 1\n", 10)); },
     {"P/user.reg:", "NUL"}},
    {"a bad escape", [](const fs::path& p) { AppendToFile(p / "user.reg", "\n[Software\\\\Bad\\q] 1797378399\n"); },
     {"P/user.reg:", "bad escape"}},
    {"a key path deeper than Windows allows",
     [](const fs::path& p) {
       std::string path = "Software";
       for (int level = 0; level < 600; ++level) path += "\\\\k";
       AppendToFile(p / "user.reg", "\n[" + path + "] 1797378399\n");
     },
     {"P/user.reg:", "deeper than 512 levels"}},
    {"a code page that is not a number",
     [](const fs::path& p) {
       AppendToFile(p / "system.reg",
                    "\n[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Codepage] 1797378399\n"
                    "\"ACP\"=\"" + std::string(40, 'x') + "\"\n");
     },
     {"Nls\\CodePage", "ACP", "not a code page number"}},
    {"a code page stored as a number",
     [](const fs::path& p) {
       AppendToFile(p / "system.reg",
                    "\n[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Codepage] 1797378399\n"
                    "\"ACP\"=dword:000004e4\n");
     },
     {"ACP", "not a code page number"}},
    {"a code page that is not supported",
     [](const fs::path& p) {
       AppendToFile(p / "system.reg",
                    "\n[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\Codepage] 1797378399\n"
                    "\"ACP\"=\"65001\"\n");
     },
     {"ACP", "65001"}},
};

TEST(BadInputRun, BrokenMachinesAreRefusedAndLeftAsTheyWere) {
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.what);
    DemoMachine machine;
    refusal.breakIt(machine.prefix);
    Lines message;
    for (std::string part : refusal.message) {
      if (part.starts_with("P")) part = machine.prefix.string() + part.substr(1);
      message.push_back(part);
    }
    FolderSnapshot before = machine.All();
    for (bool real : {false, true}) {
      CommandResult run = machine.Clean(real);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, Lines{});
      ExpectOneMessage(run, message);
    }
    EXPECT_EQ(machine.All(), before);
  }
}

// A run reads the values of the few keys it visits. A line that cannot be
// read in a key it does not visit is none of its business, and the saved
// file keeps it as it was; in a key it visits, the line ends the run with
// one message that names the file and the line.
TEST(BadInputRun, ABadValueLineCountsOnlyInAKeyTheRunReads) {
  const std::string unread = "[Control Panel\\\\Unread] 1797378399\n\"a\"=\"b";
  {
    DemoMachine machine;
    const Lines report = machine.Clean(false).out;
    machine.AddBlock("user.reg", unread);
    for (bool real : {false, true}) {
      CommandResult run = machine.Clean(real);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, Lines{});
      if (!real) {
        EXPECT_EQ(run.out, report);
      }
    }
    EXPECT_NE(ReadFile(machine.prefix / "user.reg").find("\n" + unread + "\n"), std::string::npos);
  }
  DemoMachine machine;
  machine.AddBlock("user.reg", "[Software\\\\QuorelApp1] 1797378399\n\"Odd\"=\"b");
  const std::string text = ReadFile(machine.prefix / "user.reg");
  const auto line = std::count(text.begin(), text.end(), '\n');
  FolderSnapshot before = machine.All();
  CommandResult run = machine.Clean(false);
  EXPECT_EQ(run.status, 1);
  ExpectOneMessage(run, {machine.prefix.string() + "/user.reg:" + std::to_string(line) + ":",
                         "unterminated string"});
  EXPECT_EQ(machine.All(), before);
}

TEST(BadInputRun, APrefixThatIsNoFolderIsRefused) {
  TempPrefix holder;
  holder.AddFile("a-file", "not a prefix");
  FolderSnapshot before = Snapshot(holder.Folder());
  for (const fs::path& prefix : {holder.Folder() / "a-file", holder.Folder() / "missing"}) {
    CommandResult run = RunQuorelClean({"--real", "--prefix", prefix.string()});
    EXPECT_EQ(run.status, 2);
    ExpectOneMessage(run, {prefix.string(), "not a Windows installation"});
  }
  EXPECT_EQ(Snapshot(holder.Folder()), before);
}

// --- Values of a wrong type, at every place the run reads one. ---

struct ReadPlace {
  const char* hive;
  const char* key;  // as a hive file writes it
  const char* value;
  int status;  // the device scan shows its error and goes on; elsewhere it ends the run
};

const ReadPlace kReadPlaces[] = {
    {"system.reg", "Enum\\\\Root\\\\Modem\\\\0000", "DeviceDesc", 0},
    {"system.reg", "Enum\\\\Root\\\\Modem\\\\0002", "FriendlyName", 0},
    {"system.reg", "Enum\\\\Root\\\\Modem\\\\0000", "Driver", 0},
    {"user.reg", "Software\\\\Quorel", "Quorel App Key", 1},
    {"user.reg", "Software\\\\QuorelApp1", "Path", 1},
    {"user.reg", "Software\\\\QuorelApp1", "Product Name", 1},
    {"user.reg", "Software\\\\QuorelApp1", "Start Menu Folder", 1},
    {"user.reg", "Software\\\\Druma Soft", "Path", 1},
    {"user.reg", "Software\\\\Druma Soft", "Product Name", 1},
    {"user.reg", "Software\\\\Druma Soft", "Start Menu Folder", 1},
};

// Data of every type but the two string types, each with data.
const char* const kWrongData[] = {"dword:00000001", "hex:43,00,3a,00,00,00",
                                  "str(7):\"C:\\\\x\\0\"", "hex(0):41,00,00,00",
                                  "hex(b):01,02,03,04,05,06,07,08"};

TEST(BadInputRun, AValueOfAWrongTypeIsNamedInOneMessage) {
  for (const ReadPlace& place : kReadPlaces) {
    for (const char* data : kWrongData) {
      SCOPED_TRACE(std::string(place.key) + " " + place.value + " " + data);
      DemoMachine machine;
      machine.AddBlock(place.hive, std::string("[") + place.key + "] 1797378399\n\"" +
                                       place.value + "\"=" + data);
      FolderSnapshot before = machine.All();
      FolderSnapshot outside = machine.Outside();
      for (bool real : {false, true}) {
        CommandResult run = machine.Clean(real);
        EXPECT_EQ(run.status, place.status);
        // The device scan of every project reads the value again.
        ASSERT_FALSE(run.err.empty());
        for (const std::string& line : run.err)
          EXPECT_EQ(line, std::string("Invalid data type for '") + place.value + "'");
        EXPECT_FALSE(run.out.empty());
        if (!real) {
          EXPECT_EQ(machine.All(), before);
        }
      }
      EXPECT_EQ(machine.Outside(), outside);
      // What the real run saved loads again.
      EXPECT_NO_THROW(WinePrefix{machine.prefix.string()});
    }
  }
}

TEST(BadInputRun, AValueOfAWrongTypeWithoutDataReadsAsEmpty) {
  DemoMachine machine;
  machine.AddBlock("user.reg", "[Software\\\\QuorelApp1] 1797378399\n\"Path\"=hex:\n\"Product Name\"=hex(4):");
  machine.AddBlock("system.reg", "[Enum\\\\Root\\\\Modem\\\\0000] 1797378399\n\"DeviceDesc\"=hex(7):");
  FolderSnapshot outside = machine.Outside();
  CommandResult run = machine.Clean(true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, Lines{});
  EXPECT_EQ(machine.Outside(), outside);
}

// --- Odd machines the run handles: no message, nothing outside touched. ---

class BadInputTest : public ::testing::Test {
 protected:
  DemoMachine machine;
};

TEST_F(BadInputTest, DeepKeysAndLongNamesAreCleanedLikeAnyOther) {
  std::string deep = "Software\\\\Ostrel Blue Pike\\\\Wavecrest";
  for (int level = 0; level < 500; ++level) deep += "\\\\" + std::string(200, 'k');
  machine.AddBlock("user.reg", "[" + deep + "] 1797378399\n\"" + std::string(70000, 'n') + "\"=\"" +
                           std::string(1 << 20, 'x') + "\"");
  std::string longName = "Enum\\\\Root\\\\Modem\\\\" + std::string(100000, 'm');
  machine.AddBlock("system.reg", "[" + longName + "] 1797378399\n\"DeviceDesc\"=\"Ostrel Wavecrest\"");
  FolderSnapshot outside = machine.Outside();

  CommandResult test = machine.Clean(false);
  EXPECT_EQ(test.status, 0);
  EXPECT_EQ(test.err, Lines{});
  EXPECT_NE(std::find(test.out.begin(), test.out.end(),
                      "    HKEY_LOCAL_MACHINE\\Enum\\Root\\Modem\\" + std::string(100000, 'm')),
            test.out.end());
  CommandResult real = machine.Clean(true);
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(real.err, Lines{});
  EXPECT_EQ(ReadFile(machine.prefix / "user.reg").find(std::string(200, 'k')), std::string::npos);
  EXPECT_EQ(ReadFile(machine.prefix / "system.reg").find(std::string(1000, 'm')), std::string::npos);
  EXPECT_EQ(machine.Outside(), outside);
}

// A link's target is read when a path leads through it: one of a wrong type,
// one that names no key and one that names itself make the link lead nowhere,
// and a run passes it by.
// ASCII text as UTF-16LE bytes in a hive file's hex form: "41,00,42,00".
std::string Utf16Hex(const std::string& text) {
  std::string hex;
  for (char c : text) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "%s%02x,00", hex.empty() ? "" : ",", c);
    hex += byte;
  }
  return hex;
}

TEST_F(BadInputTest, LinksThatLeadNowhereArePassedBy) {
  const std::string loop = "\\REGISTRY\\User\\S-1-5-21-0-0-0-1000\\Software\\QuorelLoop";
  machine.AddBlock("user.reg", "[Software\\\\QuorelWrongType] 1797378399\n#link\n"
                               "\"SymbolicLinkValue\"=dword:00000001");
  machine.AddBlock("user.reg", "[Software\\\\QuorelNowhere] 1797378399\n#link\n"
                               "\"SymbolicLinkValue\"=hex(6):" + Utf16Hex("\\x"));
  machine.AddBlock("user.reg", "[Software\\\\QuorelLoop] 1797378399\n#link\n"
                               "\"SymbolicLinkValue\"=hex(6):" + Utf16Hex(loop));
  machine.AddBlock("user.reg", "[Software\\\\Quorel] 1797378399\n"
                               "\"Quorel App Key 7\"=\"QuorelWrongType\"\n"
                               "\"Quorel App Key 8\"=\"QuorelNowhere\\\\Sub\"\n"
                               "\"Quorel App Key 9\"=\"QuorelLoop\"");
  FolderSnapshot outside = machine.Outside();
  for (bool real : {false, true}) {
    CommandResult run = machine.Clean(real);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, Lines{});
  }
  std::string user = ReadFile(machine.prefix / "user.reg");
  for (const char* link : {"QuorelWrongType]", "QuorelNowhere]", "QuorelLoop]"})
    EXPECT_NE(user.find(std::string("[Software\\\\") + link), std::string::npos) << link;
  EXPECT_EQ(user.find("Quorel App Key"), std::string::npos);
  EXPECT_EQ(machine.Outside(), outside);
}

// Names reach the engine in the machine's code page (1252 here), where a
// character it cannot hold becomes "?"; a key or file so named cannot be
// opened by that name, and stays. A key literally named "?????" is another
// key, and is judged on its own.
TEST_F(BadInputTest, NamesTheCodePageCannotHoldAreLeftAlone) {
  machine.AddBlock("system.reg",
           "[Enum\\\\Root\\\\Modem\\\\\\x41c\\x43e\\x434\\x435\\x43c] 1797378399\n"
           "\"DeviceDesc\"=\"Ostrel Wavecrest \\x41c\"\n\"Driver\"=\"Modem\\\\\\x41c\"");
  machine.AddBlock("system.reg", "[Enum\\\\Root\\\\Modem\\\\?????] 1797378399\n\"DeviceDesc\"=\"Other\"");
  machine.AddBlock("user.reg",
           "[Software\\\\\\x41f\\x440\\x43e\\x433] 1797378399\n\"Quorel Application\"=\"1\"\n"
           "\"Path\"=\"C:\\\\Program Files\\\\Quorel\"");
  machine.holder.AddFile("prefix/drive_c/Program Files/Quorel/\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt");
  FolderSnapshot outside = machine.Outside();

  CommandResult real = machine.Clean(true);
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(real.err, Lines{});
  for (std::string line : real.out) {
    // The records of Linux menu entries are named "\\?\..." by Wine itself.
    for (size_t at = line.find("\\\\?\\"); at != std::string::npos; at = line.find("\\\\?\\"))
      line.erase(at, 4);
    EXPECT_EQ(line.find('?'), std::string::npos) << line;
  }
  std::string system = ReadFile(machine.prefix / "system.reg");
  EXPECT_NE(system.find("[Enum\\\\Root\\\\Modem\\\\\\x41c\\x43e"), std::string::npos);
  EXPECT_NE(system.find("[Enum\\\\Root\\\\Modem\\\\?????]"), std::string::npos);
  EXPECT_NE(ReadFile(machine.prefix / "user.reg").find("[Software\\\\\\x41f\\x440"), std::string::npos);
  EXPECT_TRUE(machine.holder.Has("prefix/drive_c/Program Files/Quorel/\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt"));
  EXPECT_NE(std::find(real.out.begin(), real.out.end(), "Folder not removed: C:\\Program Files\\Quorel\\"),
            real.out.end());
  EXPECT_EQ(machine.Outside(), outside);
}

// --- A prefix in use: a real run must not start; a test run may. ---

TEST_F(BadInputTest, APrefixHeldByAnotherRealRunIsRefused) {
  WinePrefix other(machine.prefix.string());
  other.ClaimForRealRun();
  FolderSnapshot before = machine.All();
  CommandResult real = machine.Clean(true);
  EXPECT_EQ(real.status, 2);
  ExpectOneMessage(real, {"Another cleanup is running on " + machine.prefix.string()});
  EXPECT_EQ(machine.All(), before);
  EXPECT_EQ(machine.Clean(false).status, 0);
}

// What a Wine server serving a prefix holds, as WineServer looks for it: the
// write lock on the file "lock" of its server folder, here taken by a child
// process, in the folder Debian's Wine names in P/wineserver.
class FakeWineServer {
 public:
  explicit FakeWineServer(const fs::path& prefix) {
    struct stat status {};
    stat(prefix.c_str(), &status);
    char serverFolder[64];
    std::snprintf(serverFolder, sizeof serverFolder, "server-%llx-%llx",
                  static_cast<unsigned long long>(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    std::string name = "quorel-test-wine-" + std::to_string(getpid());
    Write(prefix / "wineserver", name);
    folder_ = fs::path("/tmp") / name;
    fs::create_directories(folder_ / serverFolder);
    std::string lock = (folder_ / serverFolder / "lock").string();

    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
      struct flock hold {};
      hold.l_type = F_WRLCK;
      hold.l_whence = SEEK_SET;
      if (fd >= 0 && fcntl(fd, F_SETLKW, &hold) == 0 && write(ready[1], "!", 1) == 1) pause();
      _exit(1);
    }
    close(ready[1]);
    char signal = 0;
    bool held = read(ready[0], &signal, 1) == 1;
    close(ready[0]);
    if (!held) throw std::runtime_error("the fake Wine server did not take its lock");
  }
  ~FakeWineServer() {
    Stop();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // Ends the server; its lock file stays behind, as after a crash.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
};

TEST_F(BadInputTest, APrefixServedByWineIsRefusedForARealRun) {
  FakeWineServer wine(machine.prefix);
  FolderSnapshot before = machine.All();
  CommandResult real = machine.Clean(true);
  EXPECT_EQ(real.status, 2);
  ExpectOneMessage(real, {"Wine is running in " + machine.prefix.string()});
  EXPECT_EQ(machine.All(), before);
  EXPECT_EQ(machine.Clean(false).status, 0);
  EXPECT_EQ(machine.All(), before);

  wine.Stop();  // a lock file nobody holds is no server
  CommandResult after = machine.Clean(true);
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.err, Lines{});
}

// A window runs any number of real runs on one claim of the prefix; Wine
// started between two of them must stop the next.
TEST_F(BadInputTest, WineStartedAfterAClaimRefusesTheNextClaim) {
  WinePrefix prefix(machine.prefix.string());
  prefix.ClaimForRealRun();
  FakeWineServer wine(machine.prefix);
  try {
    prefix.ClaimForRealRun();
    ADD_FAILURE() << "claimed while Wine runs";
  } catch (const PlatformError& error) {
    EXPECT_NE(std::string(error.what()).find("Wine is running in " + machine.prefix.string()),
              std::string::npos)
        << error.what();
  }
  wine.Stop();
  EXPECT_NO_THROW(prefix.ClaimForRealRun());
}

// --- Windows 9x drives. ---

// A demo drive D in a folder of its own.
class DemoDrive {
 public:
  DemoDrive() : drive(holder.Folder() / "drive") { MakeDemoDrive(drive); }

  CommandResult Clean(bool real, const Lines& more = {}) const {
    Lines arguments = {"--drive", drive.string()};
    if (real) arguments.push_back("--real");
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunQuorelClean(arguments);
  }
  fs::path Windows(const std::string& name) const { return drive / "WINDOWS" / name; }
  // Adds the keys and values of `blocks` (Wine registry file blocks) to the
  // hive file, below ".DEFAULT" for USER.DAT.
  void AddTraces(const std::string& hive, const std::string& blocks) const {
    const fs::path traces = holder.Folder() / "traces.reg";
    Write(traces, "WINE REGISTRY Version 2\n" + blocks + "\n");
    Lines command = {CREG_ADD_TRACES_PATH, Windows(hive).string(), traces.string()};
    if (hive == "USER.DAT") command.push_back(".DEFAULT");
    if (RunProgram(command).status != 0) throw std::runtime_error("creg-add-traces failed");
    fs::remove(traces);
  }

  TempFolder holder;
  const fs::path drive;
};

// The file with the key entry of the root's first subkey made its own next
// sibling: a loop in the key tree.
void LoopKeyTree(const fs::path& path) {
  std::string bytes = ReadFile(path);
  const uint32_t root = 0x20 + ReadLittle(bytes, 0x20 + 8);
  const uint32_t child = ReadLittle(bytes, root + 16);
  for (int i = 0; i < 4; ++i) bytes[0x20 + child + 20 + i] = static_cast<char>(child >> (8 * i));
  Write(path, bytes);
}

struct DriveRefusal {
  const char* what;
  std::function<void(const DemoDrive& drive)> breakIt;
  Lines arguments;
  Lines message;  // parts of the one error line; "D" stands for the drive
};

const DriveRefusal kDriveRefusals[] = {
    {"no Windows folder", [](const DemoDrive& d) { fs::remove_all(d.drive / "WINDOWS"); }, {},
     {"D is not a Windows 9x installation (drive C:): no C:\\WINDOWS\\SYSTEM.DAT"}},
    {"missing USER.DAT", [](const DemoDrive& d) { fs::remove(d.Windows("USER.DAT")); }, {},
     {"D is not a Windows 9x installation", "C:\\WINDOWS\\USER.DAT"}},
    {"a folder in place of SYSTEM.DAT",
     [](const DemoDrive& d) {
       fs::remove(d.Windows("SYSTEM.DAT"));
       fs::create_directory(d.Windows("SYSTEM.DAT"));
     },
     {}, {"D is not a Windows 9x installation", "SYSTEM.DAT"}},
    {"MSDOS.SYS names a folder without Windows",
     [](const DemoDrive& d) { Write(d.drive / "MSDOS.SYS", "[Paths]\r\nWinDir=C:\\WIN98\r\n"); }, {},
     {"D is not a Windows 9x installation", "no C:\\WIN98\\SYSTEM.DAT"}},
    {"MSDOS.SYS names another drive",
     [](const DemoDrive& d) { Write(d.drive / "MSDOS.SYS", "[Paths]\r\nWinDir=D:\\WINDOWS\r\n"); }, {},
     {"D: MSDOS.SYS puts Windows in D:\\WINDOWS, which is not on this drive C:"}},
    {"garbage",
     [](const DemoDrive& d) { Write(d.Windows("SYSTEM.DAT"), "\x7f" "ELF\x02\x01\x01" + std::string(200, 'g')); }, {},
     {"D/WINDOWS/SYSTEM.DAT: file header at 0x0: no CREG signature"}},
    {"an empty registry file", [](const DemoDrive& d) { Write(d.Windows("USER.DAT"), ""); }, {},
     {"D/WINDOWS/USER.DAT:", "cut short"}},
    {"a registry file cut short",
     [](const DemoDrive& d) { fs::resize_file(d.Windows("SYSTEM.DAT"), fs::file_size(d.Windows("SYSTEM.DAT")) - 100); },
     {}, {"D/WINDOWS/SYSTEM.DAT:", "cut short"}},
    {"a key tree with a loop", [](const DemoDrive& d) { LoopKeyTree(d.Windows("USER.DAT")); }, {},
     {"D/WINDOWS/USER.DAT: key entry at", "the key tree loops"}},
    {"USER.DAT without a default user",
     [](const DemoDrive& d) { fs::copy_file(d.Windows("SYSTEM.DAT"), d.Windows("USER.DAT"), fs::copy_options::overwrite_existing); },
     {}, {"D/WINDOWS/USER.DAT: the file has no key \".DEFAULT\" at its top"}},
    {"a code page that is not a number",
     [](const DemoDrive& d) {
       d.AddTraces("SYSTEM.DAT", "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\CodePage]\n\"ACP\"=\"x\"");
     },
     {}, {"Nls\\CodePage", "ACP", "not a code page number"}},
    {"user profiles",
     [](const DemoDrive& d) {
       d.AddTraces("SYSTEM.DAT", "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\ProfileList\\\\alice]\n"
                                 "\"ProfileImagePath\"=\"C:\\\\WINDOWS\\\\Profiles\\\\alice\"");
       fs::create_directories(d.Windows("Profiles/bob"));
       fs::copy_file(d.Windows("USER.DAT"), d.Windows("Profiles/bob/USER.DAT"));
     },
     {}, {"D: this Windows has user profiles (alice, bob): name the one to clean with --user NAME"}},
    {"a profile whose USER.DAT has several top keys, none the user's",
     [](const DemoDrive& d) {
       fs::create_directories(d.Windows("Profiles/bob"));
       fs::copy_file(d.Windows("USER.DAT"), d.Windows("Profiles/bob/USER.DAT"));
     },
     {"--user", "bob"},
     {"D/WINDOWS/Profiles/bob/USER.DAT: the file has no key \"bob\" at its top, and more than one "
      "other (.DEFAULT, Software)"}},
    {"a profile without its USER.DAT",
     [](const DemoDrive& d) {
       d.AddTraces("SYSTEM.DAT", "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\ProfileList\\\\alice]\n"
                                 "\"ProfileImagePath\"=\"C:\\\\Users\\\\alice\"");
       fs::create_directories(d.drive / "Users/alice");
     },
     {"--user", "Alice"}, {"D: the profile of alice is C:\\Users\\alice, which holds no USER.DAT"}},
    {"an unknown profile",
     [](const DemoDrive& d) {
       fs::create_directories(d.Windows("Profiles/bob"));
       fs::copy_file(d.Windows("USER.DAT"), d.Windows("Profiles/bob/USER.DAT"));
     },
     {"--user", "carol"}, {"D: no user profile \"carol\" on this Windows (its profiles: bob)"}},
    {"a profile named where there are none", [](const DemoDrive&) {}, {"--user", "bob"},
     {"D: --user bob: this Windows has no user profiles"}},
};

TEST(BadInputRun, BrokenDrivesAreRefusedAndLeftAsTheyWere) {
  for (const DriveRefusal& refusal : kDriveRefusals) {
    SCOPED_TRACE(refusal.what);
    DemoDrive drive;
    refusal.breakIt(drive);
    Lines message;
    for (std::string part : refusal.message) {
      if (part.starts_with("D")) part = drive.drive.string() + part.substr(1);
      message.push_back(part);
    }
    FolderSnapshot before = Snapshot(drive.holder.Folder());
    for (bool real : {false, true}) {
      CommandResult run = drive.Clean(real, refusal.arguments);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, Lines{});
      ExpectOneMessage(run, message);
    }
    EXPECT_EQ(Snapshot(drive.holder.Folder()), before);
  }
}

TEST(BadInputRun, ADriveHeldByAnotherRealRunIsRefused) {
  DemoDrive drive;
  Win9xInstallation other(drive.drive.string());
  other.ClaimForRealRun();
  FolderSnapshot before = Snapshot(drive.holder.Folder());
  CommandResult real = drive.Clean(true);
  EXPECT_EQ(real.status, 2);
  ExpectOneMessage(real, {"Another cleanup is running on " + drive.drive.string()});
  EXPECT_EQ(Snapshot(drive.holder.Folder()), before);
  EXPECT_EQ(drive.Clean(false).status, 0);
}

// An installation whose folder is the Windows folder names no folder of its
// own: nothing there is deleted, the registry files least of all, and the
// rest of the installation's removal goes on.
TEST(BadInputRun, TheRegistryFilesSurviveAnInstallationInTheWindowsFolder) {
  DemoDrive drive;
  drive.AddTraces("USER.DAT", "[Software\\\\QuorelApp1]\n\"Path\"=\"C:\\\\windows\"");
  CommandResult real = drive.Clean(true);
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(real.err, Lines{});
  EXPECT_TRUE(fs::exists(drive.Windows("WIN.INI")));
  for (const char* hive : {"SYSTEM.DAT", "USER.DAT"}) EXPECT_NO_THROW(LoadCregFile(drive.Windows(hive)));
  EXPECT_NO_THROW(Win9xInstallation{drive.drive.string()});
  EXPECT_EQ(FindKey(LoadCregFile(drive.Windows("USER.DAT")), ".DEFAULT\\Software\\QuorelApp1"),
            CregImage::kNoKey);
}

}  // namespace
