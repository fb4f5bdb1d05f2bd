/*
 * String data goes through UTF-16 text in both directions, with the NUL at its end handled by
 * type; other types are copied unchanged.
 */
#include "win9x/CregValueData.h"

namespace {

bool IsString(uint32_t type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

std::string ModelData(uint32_t type, std::string_view fileData, const CodePage& codePage) {
  if (!IsString(type)) return std::string(fileData);
  std::u16string text = codePage.ToUtf16(fileData);
  // Drops at most one NUL, so strings stored with and without it give the same model data.
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return StringData(text);
}

std::string FileData(const RegistryValue& value, const CodePage& codePage) {
  if (value.type == REG_SZ) return codePage.FromUtf16(StringText(value.data));
  if (IsString(value.type)) return codePage.FromUtf16(DataUnits(value.data));
  return value.data;
}
