// RegistryValue is one typed value of a registry key, stored as Windows
// stores it: a UTF-16 name and the data as raw bytes with a type number.
#ifndef QUOREL_PLATFORM_REGISTRY_REGISTRY_VALUE_H_
#define QUOREL_PLATFORM_REGISTRY_REGISTRY_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>

// Value types, numbered as Windows numbers them.
enum RegistryType : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_LINK = 6,
  REG_MULTI_SZ = 7,
};

struct RegistryValue {
  std::u16string name;  // empty for the default value
  uint32_t type = REG_NONE;
  std::string data;     // raw bytes; strings are UTF-16LE with their final NUL

  bool operator==(const RegistryValue&) const = default;
};

// The data of a string value: UTF-16LE bytes with a final NUL.
std::string StringData(std::u16string_view text);
// The UTF-16 code units of UTF-16LE data; an odd last byte is left out.
std::u16string DataUnits(std::string_view data);
// The text of a string value's data: its code units up to the first NUL.
std::u16string StringText(std::string_view data);

#endif  // QUOREL_PLATFORM_REGISTRY_REGISTRY_VALUE_H_
