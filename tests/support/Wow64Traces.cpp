/*
 * Composes hive text from plain strings, and derives a key's stored path by climbing its parents.
 */
#include "support/Wow64Traces.h"

#include <cstdio>

#include "text/Utf8.h"

std::string HiveBlock(std::string_view path, const std::vector<std::string>& values) {
  std::string block = "\n[" + std::string(path) + "] 1797378399\n#time=1dd8cee87afdffc\n";
  for (const std::string& value : values) block += value + "\n";
  return block;
}

std::string LinkEntry(std::u16string_view target) {
  std::string text = "#link\n\"SymbolicLinkValue\"=hex(6):";
  for (size_t i = 0; i < target.size(); ++i) {
    char bytes[16];
    // Each UTF-16 unit gives two hex bytes, low byte first: "\\R" becomes 5c,00,52,00, with no
    // terminator after it.
    snprintf(bytes, sizeof(bytes), "%s%02x,%02x", i ? "," : "", target[i] & 0xFF, target[i] >> 8);
    text += bytes;
  }
  return text + "\n";
}

std::string StoredPath(const RegistryKey& key) {
  // The root's name is left out, so its children start without a backslash.
  if (key.Parent() == nullptr) return {};
  std::string parent = StoredPath(*key.Parent());
  return (parent.empty() ? "" : parent + "\\") + ToUtf8(key.Name());
}
