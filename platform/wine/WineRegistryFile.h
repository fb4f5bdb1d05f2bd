// WineRegistryFile is a registry file of a Wine prefix, such as P/system.reg,
// in Wine's text format, and the hive it is loaded into.
//
// Load reads the file's text into memory and parses it into the hive (see
// HiveParser: a key's values are read when first asked for). The keys point
// into that text, which the file keeps: it must outlive every use of the
// keys. The keys are then changed in memory (through TRegistry), and Save
// writes the hive back, but only when something changed: the text of every
// key and value that did not change stays as it was, byte for byte, and the
// keys that changed are stamped with the clock's time (see HiveWriter). The
// long runs of unchanged text are copied from the loaded file by the kernel
// (the file stays open for that), the rest written. The write is atomic (see
// AtomicFile). A file that did not load is never written.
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
#include "registry/BulkMemory.h"
#include "registry/RegistryHive.h"
#include "wine/HiveText.h"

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
  BulkMemory text_;
  int loadedFile_ = -1;  // the file the text was read from
  std::unique_ptr<HiveValues> values_;
  bool loaded_ = false;
  bool win64_ = false;
  std::string_view prologue_;
  std::string_view epilogue_;
};

#endif  // QUOREL_PLATFORM_WINE_WINE_REGISTRY_FILE_H_
