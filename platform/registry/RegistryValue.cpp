/*
 * Converts between UTF-16 text and the little-endian bytes of registry value data, splitting and
 * joining units by hand, so the result is the same on a host of either byte order.
 */
#include "registry/RegistryValue.h"

#include <algorithm>

std::string StringData(std::u16string_view text) {
  std::string data;
  data.reserve((text.size() + 1) * 2);
  for (char16_t unit : text) {
    data.push_back(static_cast<char>(unit & 0xFF));
    data.push_back(static_cast<char>(unit >> 8));
  }
  data.append(2, '\0');
  return data;
}

std::u16string DataUnits(std::string_view data) {
  std::u16string units;
  units.reserve(data.size() / 2);
  for (size_t i = 0; i + 1 < data.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                          static_cast<unsigned char>(data[i + 1]) << 8));
  return units;
}

std::u16string StringText(std::string_view data) {
  std::u16string text = DataUnits(data);
  // Without a NUL, find gives npos and min keeps the full size.
  text.resize(std::min(text.size(), text.find(u'\0')));
  return text;
}
