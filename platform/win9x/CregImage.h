// CregImage is a Windows 95/98/Me registry file (SYSTEM.DAT, USER.DAT) held
// in memory: its bytes, checked and indexed when it is made (see
// CregReader.h), and edited in place as Windows edits it.
//
// Keys are named by index; the root, which has no name, values or record,
// is kRoot. Names and data are the file's bytes: names in the ANSI code page,
// as stored, without terminators; string data as stored (REG_SZ without its
// NUL). Subkeys come in the file's chain order, values in record order.
// Nothing here compares names without regard to case; that is the caller's.
//
// Edits change only what they need (see CregSpace.h): every key and value
// that is not removed keeps its bytes where they were (apart from the links
// of a removed or added key's neighbours, the values after one added among
// them, and a whole shift of the data blocks when the key area grows); a hive that is not edited gives back its bytes as
// read. A removed key's index stays valid but names a removed key, which no
// function but Removed() may be asked about.
#ifndef QUOREL_PLATFORM_WIN9X_CREG_IMAGE_H_
#define QUOREL_PLATFORM_WIN9X_CREG_IMAGE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win9x/CregTree.h"

struct CregValue {
  std::string_view name;  // empty for the default value
  uint32_t type;          // REG_SZ, REG_DWORD, ...
  std::string_view data;
  uint32_t offset;        // file offset of its value entry
};

class CregImage {
 public:
  using KeyIndex = size_t;
  static constexpr KeyIndex kRoot = 0;
  static constexpr KeyIndex kNoKey = creg::kNoKey;
  static constexpr size_t kLast = static_cast<size_t>(-1);

  // Checks and indexes `bytes`, the content of the file `fileName` (which
  // names the file in errors). Throws PlatformError.
  CregImage(std::string bytes, std::string fileName);

  const std::string& Bytes() const { return bytes_; }
  const std::string& FileName() const { return fileName_; }

  bool Removed(KeyIndex key) const { return tree_.keys[key].removed; }
  std::string_view Name(KeyIndex key) const;
  const std::vector<KeyIndex>& SubKeys(KeyIndex key) const { return tree_.keys[key].subkeys; }
  // The subkey whose name is `name`, byte for byte; kNoKey when none is.
  KeyIndex FindSubKey(KeyIndex parent, std::string_view name) const;
  size_t ValueCount(KeyIndex key) const { return tree_.keys[key].values.size(); }
  CregValue Value(KeyIndex key, size_t index) const;

  // Removes the key with all its subkeys and values. Not the root.
  void DeleteKey(KeyIndex key);
  // Removes the key's value at `index`; the values after it move up.
  void DeleteValue(KeyIndex key, size_t index);
  // A new key at `position` among `parent`'s subkeys (at the end when past
  // it). Throws PlatformError for a name that is empty, longer than 65,535
  // bytes or holds a "\". The caller sees to it that no subkey of `parent`
  // has the same name.
  KeyIndex AddKey(KeyIndex parent, std::string_view name, size_t position = kLast);
  // A new value at `position` among the key's values (at the end when past
  // it; those after it move along in the key's record, which moves when it
  // has no room left). Throws PlatformError for the root, or a name or data
  // longer than 65,535 bytes. The caller sees to it that the key has no value
  // of the same name.
  void AddValue(KeyIndex key, std::string_view name, uint32_t type, std::string_view data,
                size_t position = kLast);

 private:
  std::string bytes_;
  std::string fileName_;
  creg::CregTree tree_;
};

#endif  // QUOREL_PLATFORM_WIN9X_CREG_IMAGE_H_
