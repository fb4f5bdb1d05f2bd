#include "PrefixGenerator.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "HiveGenerator.h"
#include "wine/HiveParser.h"
#include "wine/HiveWriter.h"
#include "engine/ProjectTable.h"
#include "registry/RegistryKey.h"
#include "support/HiveTextOutput.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The key at `path` ("\"-separated) below `root`, made with its parents.
RegistryKey& Key(RegistryKey& root, const std::string& path) {
  RegistryKey* key = &root;
  for (size_t start = 0; start <= path.size();) {
    size_t end = std::min(path.find('\\', start), path.size());
    key = &key->AddSubKey(Widen(path.substr(start, end - start)));
    start = end + 1;
  }
  return *key;
}

void SetString(RegistryKey& key, const std::string& name, const std::string& text) {
  key.SetValue(Widen(name), REG_SZ, StringData(Widen(text)));
}

// Instance `n` of a modem, a serial port device or a port; one in four names
// a project, by its product or its port name.
void AddDevice(RegistryKey& machine, size_t n) {
  const std::string number = std::to_string(n);
  const int project = static_cast<int>(n / 4 % ProjectCount);
  const bool ours = n % 4 == 0;
  std::string instance, description, driver;
  switch (n % 3) {
    case 0:
      instance = "Enum\\Root\\Modem\\" + number;
      description = ours ? std::string(ProjectNames[project]) + " Modem" : "Standard 56000 bps Modem";
      driver = "Modem\\" + number;
      break;
    case 1:
      instance = "Enum\\SERENUM\\DEV" + std::to_string(n / 3 % 500) + "\\1&" + number + "&0";
      description = ours ? std::string(PortNames[project]) + " (COM" + number + ")" : "Serial Mouse";
      break;
    default:
      instance = "Enum\\Root\\Ports\\" + number;
      description = ours ? std::string(PortNames[project]) + " (COM" + number + ")"
                         : "Communications Port (COM" + number + ")";
      driver = "Ports\\" + number;
      break;
  }
  RegistryKey& key = Key(machine, instance);
  SetString(key, "DeviceDesc", description);
  SetString(key, "HardwareID", "VENDOR_DEVICE_" + number);
  if (driver.empty()) return;
  SetString(key, "Driver", driver);
  RegistryKey& driverKey = Key(machine, "System\\CurrentControlSet\\Services\\Class\\" + driver);
  SetString(driverKey, "DriverDesc", description);
  SetString(driverKey, "InfPath", "oem" + number + ".inf");
}

// The prefix is 64-bit: a 32-bit installer's keys below HKLM\Software lie
// here, and its system folder's files in windows\syswow64.
const std::string kSoftware32 = "Software\\Wow6432Node\\";

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Installed copy `n`: its record in the user's hive (named by the application
// key for even `n`, marked in a vendor key for odd ones), its machine-wide key
// and Uninstall entry, and its files.
void AddInstallation(RegistryKey& machine, RegistryKey& user, const fs::path& driveC, size_t n) {
  const std::string number = std::to_string(n);
  const std::string product = "Quorel Phone " + number;
  RegistryKey* record;
  if (n % 2 == 0) {
    SetString(Key(user, "Software\\Quorel"), "Quorel App Key " + number, "QuorelApp" + number);
    record = &Key(user, "Software\\QuorelApp" + number);
    Key(machine, kSoftware32 + "QuorelApp" + number).SetValue(u"Installed", REG_DWORD, std::string(4, '\1'));
  } else {
    record = &Key(user, "Software\\Quorel Vendor " + number);
    SetString(*record, "Quorel Application", "1");
  }
  SetString(*record, "Path", "C:\\Program Files\\Quorel " + number);
  SetString(*record, "Product Name", product);
  SetString(*record, "Start Menu Folder", "Quorel " + number);
  SetString(Key(machine, kSoftware32 + "Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product),
            "DisplayName", product);

  const fs::path folder = driveC / ("Program Files/Quorel " + number);
  for (const char* file : {"Quorel.exe", "Quorel.hlp", "readme.txt", "phonebook.dat", "sms.dat"})
    WriteFile(folder / file, std::string(4096, 'q'));
  WriteFile(folder / "Data/settings.ini", "[Quorel]\n");
  WriteFile(driveC / ("windows/Start Menu/Programs/Quorel " + number + "/Quorel Phone.lnk"), "lnk");
}

// Text written to a stream: of keys made in memory, which no file holds.
class StreamOutput : public HiveWriter::Output {
 public:
  explicit StreamOutput(std::ostream& out) : out_(out) {}
  void Copy(FileRange) override { throw std::logic_error("keys made in memory have no file"); }
  void Write(std::string_view text) override { out_ << text; }

 private:
  std::ostream& out_;
};

// Writes the hive file again in the order Wine writes its blocks, as in every
// file Wine saved: each key before its subkeys, the subkeys of a key by name.
void RewriteInWinesOrder(const fs::path& path) {
  std::string ordered;
  {
    HiveFile file(path.string());
    HiveValues values(file);
    RegistryKey root;
    HiveParser parser(file, root, values);
    parser.Parse();
    HiveTextOutput output(file, ordered);
    HiveWriter(file, output, 0).Write(root, parser.Prologue(), parser.Epilogue());
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << ordered;
}

// The bulk of a hive as GenerateHive writes it, with the header that names
// the hive's root, and `traces` after it.
void WriteHive(const fs::path& path, size_t keys, const char* rootComment,
               const RegistryKey& traces) {
  const fs::path bulk = path.string() + ".bulk";
  GenerateHive(bulk.string(), keys);
  std::ifstream in(bulk, std::ios::binary);
  std::ofstream out(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  out << line << "\n" << rootComment << "\n";
  std::getline(in, line);  // GenerateHive's own root comment
  out << in.rdbuf();
  StreamOutput output(out);
  const HiveFile noBlocks(bulk.string());
  HiveWriter(noBlocks, output, 0x1dd8cee87afdffcULL).Write(traces, {}, {});
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.close();
  fs::remove(bulk);
  RewriteInWinesOrder(path);
}

}  // namespace

void GeneratePrefix(const std::string& folder, const PrefixSize& size) {
  const fs::path prefix = folder;
  if (!fs::create_directory(prefix)) throw std::runtime_error(folder + " exists");
  const fs::path driveC = prefix / "drive_c";

  RegistryKey machine;
  RegistryKey user;
  for (size_t n = 0; n < size.devices; ++n) AddDevice(machine, n);
  for (size_t n = 0; n < size.installations; ++n) AddInstallation(machine, user, driveC, n);
  SetString(Key(user, "Software\\Ostrel Blue Pike\\Wavecrest"), "Version", "2.1");
  SetString(Key(machine, kSoftware32 + "Microsoft\\Windows\\Help"), "Quorel.hlp", "C:\\Program Files\\Quorel\\");

  for (int project = 0; project < ProjectCount; ++project) {
    WriteFile(driveC / "windows/syswow64" / DriverFiles[project][0], "vxd");
    WriteFile(driveC / "windows/INF" / DriverFiles[project][1], "inf");
    WriteFile(driveC / "windows/INF" / DriverFiles[project][2], "inf");
    WriteFile(driveC / "windows/INF/OTHER" / DriverFiles[project][1], "inf");
  }
  for (const IndexFile& index : IndexFiles) WriteFile(driveC / "windows/INF" / index.name, "index");

  WriteHive(prefix / "system.reg", size.keys * 2 / 3, ";; All keys relative to REGISTRY\\\\Machine",
            machine);
  WriteHive(prefix / "user.reg", size.keys / 3,
            ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000", user);
}

void GenerateWine8Prefix(const std::string& folder, size_t keys) {
  const fs::path prefix(folder);
  fs::create_directories(prefix / "drive_c");
  const fs::path traces = fs::path(SOURCE_DIR) / "tests/data/wine-prefix-traces";
  fs::copy_file(traces / "user.reg", prefix / "user.reg");
  const fs::path bulk = prefix / "bulk.reg";
  GenerateHive(bulk.string(), keys);
  const std::string generated = ReadFile(bulk);
  fs::remove(bulk);
  std::ofstream(prefix / "system.reg", std::ios::binary)
      << ReadFile(traces / "system.reg") << generated.substr(generated.find("\n["));
  RewriteInWinesOrder(prefix / "system.reg");
}
