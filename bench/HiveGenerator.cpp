/*
 * Streams a synthetic hive to disk: four writers run in turn, each announcing a key and then its
 * values to one HiveBuilder, which formats them and counts the keys. A value belongs to the key
 * announced last, so Key must come before its values. The writers share one random generator with
 * a fixed seed, so adding, removing or moving a draw changes the random content after it. The
 * builder does not sort: the order of the calls is the order in the file.
 */
#include "HiveGenerator.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "wine/HiveText.h"
#include "text/CaseFolding.h"

namespace {

// Builds the file block by block, keys in the order Wine writes them.
class HiveBuilder {
 public:
  explicit HiveBuilder(const std::string& path) : out_(path, std::ios::binary) {
    if (!out_) throw std::runtime_error("cannot write " + path);
    // PrefixGenerator.cpp relies on this layout: WriteHive replaces the second line with its own
    // root comment, and GenerateWine8Prefix drops everything before the first "\n[".
    out_ << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
            "#arch=win64\n";
  }

  // Starts the block of the key at `path` (components joined by "\").
  void Key(const std::u16string& path) {
    ++keys_;
    block_ = "\n[";
    size_t start = 0;
    for (;;) {
      size_t end = path.find(u'\\', start);
      // Components are escaped one at a time so that the separators stay out of the escaping; they
      // are written as two backslashes, giving [Software\\Classes]. For the last component, end is
      // npos and substr takes the rest.
      AppendEscaped(block_, path.substr(start, end - start), "[]");
      if (end == std::u16string::npos) break;
      block_ += "\\\\";
      start = end + 1;
    }
    ++seconds_;
    char stamp[64];
    // Each block is one second later than the one before. The remainder adds less than a
    // millisecond, so #time is rarely a whole second yet agrees with the seconds after the
    // bracket: the first key, at 1797378001, gets 4049 extra ticks.
    uint64_t fileTime = kFileTimeOf1970 + seconds_ * kFileTimeTicksPerSecond + seconds_ % 9973;
    snprintf(stamp, sizeof(stamp), "] %u\n#time=%llx\n", seconds_,
             static_cast<unsigned long long>(fileTime));
    block_ += stamp;
    out_ << block_;
  }
  // A key the file implies through its subkeys only.
  void ImpliedKey() { ++keys_; }

  void String(const std::u16string& name, const std::u16string& text, uint32_t type = REG_SZ) {
    Value(name, type, StringData(text));
  }
  void Dword(const std::u16string& name, uint32_t number) {
    std::string data;
    // Lowest byte first: 16 becomes 10 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(number >> (8 * i)));
    Value(name, REG_DWORD, data);
  }
  void Binary(const std::u16string& name, size_t size, std::mt19937& random) {
    std::string data;
    for (size_t i = 0; i < size; ++i) data.push_back(static_cast<char>(random()));
    Value(name, REG_BINARY, data);
  }

  size_t Keys() const { return keys_; }

 private:
  void Value(const std::u16string& name, uint32_t type, std::string data) {
    // AppendValueEntry adds to the end, so without clearing, earlier values would be written
    // again. Keeping the string as a member lets its buffer be reused.
    entry_.clear();
    AppendValueEntry(entry_, RegistryValue{name, type, std::move(data)});
    out_ << entry_;
  }

  std::ofstream out_;
  std::string block_;
  std::string entry_;
  size_t keys_ = 0;
  uint32_t seconds_ = 1797378000;
};

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// `format` must hold exactly one conversion for a size_t, and a literal percent sign must be
// doubled. The result is cut at 63 characters.
std::u16string Number(const char* format, size_t number) {
  char text[64];
  snprintf(text, sizeof(text), format, number);
  return Widen(text);
}

std::vector<std::u16string> Guids(size_t count, std::mt19937& random) {
  std::vector<std::u16string> guids;
  for (size_t i = 0; i < count; ++i) {
    unsigned parts[6];
    for (unsigned& part : parts) part = static_cast<unsigned>(random());
    char text[64];
    // The last group has 12 digits, joined from 16 bits of one draw and 32 of the next.
    snprintf(text, sizeof(text), "{%08X-%04X-%04X-%04X-%04X%08X}", parts[0],
             parts[1] & 0xFFFF, parts[2] & 0xFFFF, parts[3] & 0xFFFF, parts[4] & 0xFFFF,
             parts[5]);
    guids.push_back(Widen(text));
  }
  // Random GUIDs come unordered, but the callers write their keys in the order of this list, so it
  // is sorted by the registry's own name comparison.
  std::sort(guids.begin(), guids.end(), [](const auto& a, const auto& b) {
    return CompareNames(a, b) < 0;
  });
  return guids;
}

// COM classes: 3 keys each.
void WriteClasses(HiveBuilder& hive, size_t count, std::mt19937& random) {
  hive.ImpliedKey();  // Software\Classes
  hive.ImpliedKey();  // Software\Classes\CLSID
  size_t n = 0;
  for (const std::u16string& guid : Guids(count, random)) {
    std::u16string key = u"Software\\Classes\\CLSID\\" + guid;
    hive.Key(key);
    hive.String(u"", Number("Component Class %zu", n));
    hive.Key(key + u"\\InprocServer32");
    hive.String(u"", Number("C:\\windows\\system32\\component%zu.dll", n));
    hive.String(u"ThreadingModel", n % 3 ? u"Both" : u"Apartment");
    hive.Key(key + u"\\ProgID");
    hive.String(u"", Number("Vendor.Component%zu.1", n));
    ++n;
  }
}

// Uninstall entries: 1 key each, many values.
void WriteUninstall(HiveBuilder& hive, size_t count, std::mt19937& random) {
  for (int i = 0; i < 4; ++i) hive.ImpliedKey();  // Microsoft\Windows\CurrentVersion\Uninstall
  size_t n = 0;
  for (const std::u16string& guid : Guids(count, random)) {
    hive.Key(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + guid);
    hive.String(u"DisplayName", Number("Programme d\u00e9mo %zu \"Pro\"", n));
    hive.String(u"DisplayVersion", Number("%zu.0.1", n % 17));
    hive.Dword(u"EstimatedSize", static_cast<uint32_t>(random() % 100000));
    hive.String(u"InstallLocation", Number("C:\\Program Files\\Vendor %04zu\\App\\", n));
    hive.Dword(u"NoModify", 1);
    hive.String(u"Publisher", u"Soci\u00e9t\u00e9 G\u00e9n\u00e9rale du Logiciel");
    hive.String(u"UninstallString",
                Number("\"C:\\Program Files\\Vendor %04zu\\App\\uninst.exe\" /S", n));
    ++n;
  }
}

// Vendor settings: 5 keys a product, four products a vendor.
size_t WriteVendors(HiveBuilder& hive, size_t count, std::mt19937& random) {
  // A vendor makes 21 keys: its own implied one and 4 products of 5. A count of 100 gives 4
  // vendors and 84 keys; a count below 21 still gives one vendor.
  size_t vendors = std::max<size_t>(1, count / 21);
  for (size_t v = 0; v < vendors; ++v) {
    // Zero padding makes the order of the names match the order of the numbers up to 99999.
    std::u16string vendor = Number("Software\\Vendor %05zu", v);
    hive.ImpliedKey();
    for (size_t p = 0; p < 4; ++p) {
      std::u16string product = vendor + Number("\\Product %02zu", p);
      hive.Key(product);
      hive.String(u"Path", Number("C:\\Program Files\\Vendor %05zu\\", v));
      hive.String(u"Version", u"2.1");
      hive.Key(product + u"\\Recent Files");
      for (int f = 1; f <= 3; ++f)
        hive.String(Number("File%zu", static_cast<size_t>(f)),
                    Number("C:\\users\\Public\\Documents\\Report %zu.doc", random() % 1000));
      hive.Key(product + u"\\Settings");
      hive.Dword(u"AutoSave", random() % 2);
      hive.String(u"DataDir", u"%USERPROFILE%\\AppData\\Vendor", REG_EXPAND_SZ);
      // The explicit length keeps the inner nulls: without it the string would end after "en". The
      // 9 units are three names of two letters, each with its null.
      hive.String(u"Languages", std::u16string(u"en\0fr\0de\0", 9), REG_MULTI_SZ);
      hive.Binary(u"Layout", 40 + random() % 80, random);
      hive.String(u"Sch\u00f6ne Gr\u00fc\u00dfe", u"Tab\there, \"quoted\"");
      hive.Key(product + u"\\Window Positions");
      hive.Binary(u"Main", 44, random);
      hive.Key(product + u"\\\u00dcbersicht");
      hive.String(u"", u"\u00c9t\u00e9 \u65e5\u672c");
    }
  }
  return vendors * 21;
}

// Services: 2 keys each.
void WriteServices(HiveBuilder& hive, size_t count, std::mt19937& random) {
  for (int i = 0; i < 3; ++i) hive.ImpliedKey();  // System\CurrentControlSet\Services
  for (size_t n = 0; n < count; ++n) {
    std::u16string service = Number("System\\CurrentControlSet\\Services\\svc%06zu", n);
    hive.Key(service);
    hive.String(u"DependOnService", std::u16string(u"RPCSS\0", 6), REG_MULTI_SZ);
    hive.String(u"DisplayName", Number("Service %zu", n));
    hive.Dword(u"ErrorControl", 1);
    // This text passes through snprintf, so %% yields the single % of %SystemRoot%.
    hive.String(u"ImagePath", Number("%%SystemRoot%%\\system32\\svc%zu.exe", n), REG_EXPAND_SZ);
    hive.Dword(u"Start", static_cast<uint32_t>(random() % 5));
    hive.Dword(u"Type", 16);
    hive.Key(service + u"\\Parameters");
    hive.Binary(u"Config", 24, random);
  }
}

}  // namespace

size_t GenerateHive(const std::string& path, size_t keys) {
  std::mt19937 random(12345);
  HiveBuilder hive(path);
  // Counted here once, because three of the writers put their keys below it.
  hive.ImpliedKey();  // Software
  // The shares are 40, 10, 35 and 15 percent, divided by the keys each entry makes. Rounding down
  // loses a few: 250000 asked for gives 99999 + 25000 + 87486 + 37500 keys, and 10 implied parents
  // bring the count to 249995.
  WriteClasses(hive, keys * 40 / 100 / 3, random);
  WriteUninstall(hive, keys * 10 / 100, random);
  WriteVendors(hive, keys * 35 / 100, random);
  WriteServices(hive, keys * 15 / 100 / 2, random);
  // The stream is closed when `hive` goes out of scope, so the file is ready to read once this
  // function has returned.
  return hive.Keys();
}
