// quorel-clean on broken and odd machines. Each gives its exit status and one
// clear message, never touches anything outside the prefix, and changes no
// file at all where it could not start.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "PlatformError.h"
#include "PrefixFixture.h"
#include "TempFolder.h"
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
     {"P is not a Windows installation", "user.reg"}},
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
    {"an unterminated string",
     [](const fs::path& p) { AppendToFile(p / "user.reg", "\n[Software\\\\Open] 1797378399\n\"a\"=\"b\n"); },
     {"P/user.reg:", "unterminated string"}},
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

TEST(BadInputTable, BrokenMachinesAreRefusedAndLeftAsTheyWere) {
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

TEST(BadInputTable, APrefixThatIsNoFolderIsRefused) {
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

TEST(BadInputTable, AValueOfAWrongTypeIsNamedInOneMessage) {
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

TEST(BadInputTable, AValueOfAWrongTypeWithoutDataReadsAsEmpty) {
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
  for (const std::string& line : real.out) EXPECT_EQ(line.find('?'), std::string::npos) << line;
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

}  // namespace
