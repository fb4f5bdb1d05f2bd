// WineRegistryFile is a registry file of a Wine prefix, such as P/system.reg,
// in Wine's text format, and the hive it is loaded into.
//
// Load streams the file through the parser into the hive (see HiveParser: a
// key's values, and in a file in Wine's order its subkeys, are read when first
// asked for). The file stays open (see
// HiveFile) for as long as this object, which must outlive every use of the
// keys: they read their blocks from it. The keys are then changed in memory
// (through TRegistry), and Save writes the hive back, but only when something
// changed: the text of every key and value that did not change stays as it
// was, byte for byte, and the keys that changed are stamped with the clock's
// time (see HiveWriter). The long runs of unchanged text are copied from the
// loaded file by the kernel, the rest written. The write is atomic (see
// AtomicFile). A file that did not load is never written, nor one changed in
// place since it was loaded.
//
// For a Wine prefix P: P/system.reg into Registry::LocalMachineHive(),
// P/user.reg into Registry::CurrentUserHive().
#ifndef QUOREL_PLATFORM_WINE_WINE_REGISTRY_FILE_H_
#define QUOREL_PLATFORM_WINE_WINE_REGISTRY_FILE_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "RegistryFile.h"
#include "file/FileSystem.h"
#include "registry/FileRange.h"
#include "registry/RegistryHive.h"
#include "wine/HiveFile.h"
#include "wine/HiveText.h"
#include "wine/KeyIndex.h"

class WineRegistryFile : public RegistryFile {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  WineRegistryFile(std::string path, RegistryHive& hive,
                   Clock clock = std::chrono::system_clock::now,
                   FileSystem& files = FileSystem::Host());
  ~WineRegistryFile() override;

  // Whether the loaded file's header says "#arch=win64" (see HiveParser).
  bool Win64() const { return win64_; }

  bool HasUnsavedChanges() const override;

 private:
  // Places the hive's root where the file's header says, in the spelling of
  // any Wine version (this is how links into user.reg find it). Throws
  // "<path>:<line>: <what>" for a line that cannot be read.
  void Read() override;
  void Write() override;

  RegistryHive& hive_;
  Clock clock_;
  FileSystem& files_;
  std::unique_ptr<HiveFile> loaded_;
  std::unique_ptr<HiveValues> values_;
  std::unique_ptr<KeyIndex> index_;
  bool win64_ = false;
  FileRange prologue_;
  FileRange epilogue_;
};

#endif  // QUOREL_PLATFORM_WINE_WINE_REGISTRY_FILE_H_
