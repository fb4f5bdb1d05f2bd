/*
 * Writes keys and values straight into a machine's registry: AddKey walks a path down from a root,
 * and both setters store through the key it returns, so setting a value creates its key too.
 */
#include "support/TestMachine.h"

RegistryKey& AddKey(Machine& machine, HKEY root, std::string_view path) {
  RegistryKey* key = machine.registry.Root(root);
  std::u16string rest = machine.codePage.ToUtf16(path);
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find(u'\\', start);
    if (end == std::u16string::npos) end = rest.size();
    // Empty parts are skipped: "A\\\\B\\" names the same key as "A\\B", and an empty path gives
    // the root itself.
    if (end > start) key = &key->AddSubKey(rest.substr(start, end - start));
    start = end + 1;
  }
  return *key;
}

void SetString(Machine& machine, HKEY root, std::string_view path,
               std::string_view name, std::string_view text) {
  AddKey(machine, root, path)
      .SetValue(machine.codePage.ToUtf16(name), REG_SZ,
                StringData(machine.codePage.ToUtf16(text)));
}

void SetDword(Machine& machine, HKEY root, std::string_view path,
              std::string_view name, uint32_t number) {
  std::string data;
  // Lowest byte first, as a REG_DWORD is stored: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(number >> (8 * i)));
  AddKey(machine, root, path).SetValue(machine.codePage.ToUtf16(name), REG_DWORD, data);
}

bool HasKey(Machine& machine, HKEY root, std::string_view path) {
  return machine.registry.Find(*machine.registry.Root(root),
                               machine.codePage.ToUtf16(path)) != nullptr;
}
