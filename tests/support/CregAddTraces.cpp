// creg-add-traces: adds keys and values to a Windows 9x/Me registry file in
// place, as Windows adds them (see CregImage), for demo drives and tests.
//
//   creg-add-traces FILE TRACES [TOPKEY]
//
// TRACES is text in the form of a Wine registry file ("WINE REGISTRY Version
// 2", then "[key path]" blocks with their values; see HiveText.h). Each key
// is found, else added, below TOPKEY of FILE (e.g. ".DEFAULT" for USER.DAT;
// the file's root without it), names compared without regard to case; each
// value replaces one of the same name. Names and strings are written in code
// page 1252, REG_SZ without its NUL, as Windows 9x stores them. The file is
// replaced atomically.
#include <iostream>
#include <string>

#include "PlatformError.h"
#include "registry/RegistryKey.h"
#include "registry/RegistryValue.h"
#include "text/CaseFolding.h"
#include "text/CodePage.h"
#include "win9x/CregFile.h"
#include "win9x/CregValueData.h"
#include "wine/HiveFile.h"
#include "wine/HiveParser.h"

namespace {

CregImage::KeyIndex FindOrAdd(CregImage& file, CregImage::KeyIndex parent, const std::string& name) {
  for (CregImage::KeyIndex key : file.SubKeys(parent))
    if (SameAsciiText(file.Name(key), name)) return key;
  return file.AddKey(parent, name);
}

void Add(CregImage& file, CregImage::KeyIndex into, const RegistryKey& from, const CodePage& codePage) {
  for (size_t i = 0; i < from.ValueCount(); ++i) {
    const RegistryValue& value = from.ValueAt(i);
    const std::string name = codePage.FromUtf16(value.name);
    for (size_t old = file.ValueCount(into); old-- > 0;)
      if (SameAsciiText(file.Value(into, old).name, name)) file.DeleteValue(into, old);
    file.AddValue(into, name, value.type, FileData(value, codePage));
  }
  for (size_t i = 0; i < from.SubKeyCount(); ++i) {
    const RegistryKey& subkey = from.SubKeyAt(i);
    Add(file, FindOrAdd(file, into, codePage.FromUtf16(subkey.Name())), subkey, codePage);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: creg-add-traces FILE TRACES [TOPKEY]\n";
    return 2;
  }
  try {
    RegistryKey traces;
    HiveFile tracesFile(argv[2]);
    HiveValues values(tracesFile);
    HiveParser(tracesFile, traces, values).Parse();
    CregImage file = LoadCregFile(argv[1]);
    const CodePage codePage(1252);
    CregImage::KeyIndex top = CregImage::kRoot;
    if (argc == 4) top = FindOrAdd(file, top, argv[3]);
    Add(file, top, traces, codePage);
    SaveCregFile(file, argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "creg-add-traces: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
