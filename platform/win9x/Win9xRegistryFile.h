// Win9xRegistryFile is a Windows 95/98/Me registry file (SYSTEM.DAT, USER.DAT)
// and the hive of the registry model it is loaded into, so that the engine
// and TRegistry work on it as on any other hive.
//
// Load reads and checks the file (see CregReader.h) and fills the hive with
// the keys below one key of the file: its root for SYSTEM.DAT, the top-level
// key ".DEFAULT" for USER.DAT. The hive keeps the file's order (a key's chain
// of subkeys, a record's values in sequence); names and string data are
// turned from the machine's ANSI code page into UTF-16, and values are read
// from the file's bytes only when first asked for.
//
// Save writes the file back when keys or values were removed from the hive:
// each removal becomes an edit in place as Windows makes it (see CregImage),
// so every byte the run did not remove stays where it was, and the file is
// replaced atomically (see AtomicFile). A file that did not change is not
// written. The file can only lose keys and values: a key or value added to
// the hive, or changed, is refused by Save before anything is written.
#ifndef QUOREL_PLATFORM_WIN9X_WIN9X_REGISTRY_FILE_H_
#define QUOREL_PLATFORM_WIN9X_WIN9X_REGISTRY_FILE_H_

#include <memory>
#include <string>

#include "registry/RegistryHive.h"
#include "text/CodePage.h"
#include "win9x/CregImage.h"

class Win9xRegistryFile {
 public:
  // `topKey` names the file's top-level key that becomes the hive's root;
  // empty for the file's root.
  Win9xRegistryFile(std::string path, RegistryHive& hive, std::string topKey = {});
  ~Win9xRegistryFile();
  Win9xRegistryFile(const Win9xRegistryFile&) = delete;
  Win9xRegistryFile& operator=(const Win9xRegistryFile&) = delete;

  const std::string& Path() const { return path_; }

  // Reads the file into the hive, which must be empty, with names and
  // strings in `codePage`. Throws PlatformError "<path>: ..." for a file
  // that cannot be read, is malformed or lacks the top key; the hive then
  // stays empty.
  void Load(const CodePage& codePage);
  // Fills the hive again from the file as loaded, in another code page (the
  // machine learns its code page from the registry it loads).
  void Reload(const CodePage& codePage);

  bool HasUnsavedChanges() const;
  // Throws PlatformError; the file then still holds what it held before.
  void Save();

 private:
  class Values;

  // The file's key that is the hive's root.
  CregImage::KeyIndex TopKey() const;
  void Fill(const CodePage& codePage);

  std::string path_;
  RegistryHive& hive_;
  std::string topKey_;
  std::unique_ptr<CregImage> file_;
  std::unique_ptr<Values> values_;
  // Whether the file in memory holds edits that a failed save did not write.
  bool unwritten_ = false;
};

#endif  // QUOREL_PLATFORM_WIN9X_WIN9X_REGISTRY_FILE_H_
