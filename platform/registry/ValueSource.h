// ValueSource reads the values of a key loaded from a hive file, on first use,
// from the parts of the file that hold the key (its blocks, see RegistryKey),
// which it knows by their ranges in the file.
// Each hive file format provides one, so that the registry model knows no
// format and a large hive stays small in memory until values are asked for.
#ifndef QUOREL_PLATFORM_REGISTRY_VALUE_SOURCE_H_
#define QUOREL_PLATFORM_REGISTRY_VALUE_SOURCE_H_

#include <functional>
#include "registry/FileRange.h"
#include "registry/RegistryValue.h"

class ValueSource {
 public:
  virtual ~ValueSource() = default;

  // Calls `each` for every value that `block` holds, in file order. A later
  // value of the same name replaces an earlier one. Throws PlatformError for
  // a block that cannot be read.
  virtual void ForEachValue(
      FileRange block,
      const std::function<void(RegistryValue& value)>& each) const = 0;
};

#endif  // QUOREL_PLATFORM_REGISTRY_VALUE_SOURCE_H_
