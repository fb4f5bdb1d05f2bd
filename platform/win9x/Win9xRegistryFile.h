// Win9xRegistryFile is a Windows 95/98/Me registry file (SYSTEM.DAT, USER.DAT)
// and the hive of the registry model it is loaded into, so that the engine
// and TRegistry work on it as on any other hive.
//
// Load reads and checks the file (see CregReader.h) and fills the hive with
// the keys below one key of the file: its root for SYSTEM.DAT, the top-level
// key ".DEFAULT" for USER.DAT, the key named like the user, else the only
// top-level key, for a user profile's USER.DAT (as Wine's loader of these
// files read them). The hive keeps the file's order (a key's chain
// of subkeys, a record's values in sequence); names and string data are
// turned from the machine's ANSI code page into UTF-16, and values are read
// from the file's bytes only when first asked for.
//
// Save writes the file back when the hive changed: it replays the hive's
// record of changes (see RegistryChange) as edits in place, as Windows makes
// them (see CregImage), so every byte the run did not change stays where it
// was, and the file is replaced atomically (see AtomicFile). A file that did
// not change is not written. Removed keys and values go from where they were;
// an added key goes last among its parent's subkeys and a value set last
// among its key's values (a value of the same name is removed first), as
// Windows adds them. A name or string that the code page cannot hold is
// refused by Save before anything is written.
#ifndef QUOREL_PLATFORM_WIN9X_WIN9X_REGISTRY_FILE_H_
#define QUOREL_PLATFORM_WIN9X_WIN9X_REGISTRY_FILE_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RegistryFile.h"
#include "file/FileSystem.h"
#include "registry/RegistryChange.h"
#include "registry/RegistryHive.h"
#include "text/CodePage.h"
#include "win9x/CregImage.h"

class Win9xRegistryFile : public RegistryFile {
 public:
  // Which key of the file becomes the hive's root.
  struct TopKeyRule {
    enum class IfMissing { kRefuse, kTakeOnlyKey };
    TopKeyRule(std::string name = {}, IfMissing ifMissing = IfMissing::kRefuse)
        : name(std::move(name)), orOnlyKey(ifMissing == IfMissing::kTakeOnlyKey) {}
    std::string name;  // of a top-level key, in any letter case; empty: the file's root
    bool orOnlyKey;    // a file without it takes its one top-level key, if it has one only
  };

  // Names and strings are read in `codePage`, which must outlive the file.
  Win9xRegistryFile(std::string path, RegistryHive& hive, const CodePage& codePage,
                    TopKeyRule topKey = {}, FileSystem& files = FileSystem::Host());
  ~Win9xRegistryFile() override;

  // Fills the hive again from the file as loaded, in what `codePage` is now
  // (the machine learns its code page from the registry it loads).
  void Reload();

  bool HasUnsavedChanges() const override;

 private:
  class Values;

  // Throws "<path>: ..." also for a file without the top key the rule asks for.
  void Read() override;
  void Write() override;
  // The file's key that is the hive's root.
  CregImage::KeyIndex TopKey() const;
  void Fill();
  // The keys of the file that `path` (names below the top key) names: more
  // than one where the file holds names that differ only in letter case,
  // which the hive holds as one key.
  std::vector<CregImage::KeyIndex> KeysAt(const std::vector<std::u16string>& path) const;
  std::string FileText(std::u16string_view text) const;
  void CheckWritable(const RegistryChange& change) const;
  void Apply(const RegistryChange& change);

  RegistryHive& hive_;
  const CodePage& codePage_;
  TopKeyRule topKey_;
  FileSystem& files_;
  std::unique_ptr<CregImage> image_;
  std::unique_ptr<Values> values_;
  // How many of the hive's changes the image holds.
  size_t applied_ = 0;
  // Whether the image holds edits that a failed save did not write.
  bool unwritten_ = false;
};

#endif  // QUOREL_PLATFORM_WIN9X_WIN9X_REGISTRY_FILE_H_
