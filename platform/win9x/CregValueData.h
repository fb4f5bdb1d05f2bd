// A value's data as a Windows 9x registry file stores it and as the registry
// model holds it: the file holds strings in the machine's ANSI code page,
// REG_SZ without its final NUL; the model holds every string type as
// UTF-16LE ending in a NUL. Other types are the same bytes in both.
#ifndef QUOREL_PLATFORM_WIN9X_CREG_VALUE_DATA_H_
#define QUOREL_PLATFORM_WIN9X_CREG_VALUE_DATA_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "registry/RegistryValue.h"
#include "text/CodePage.h"

std::string ModelData(uint32_t type, std::string_view fileData, const CodePage& codePage);
std::string FileData(const RegistryValue& value, const CodePage& codePage);

#endif  // QUOREL_PLATFORM_WIN9X_CREG_VALUE_DATA_H_
