#include "wine/WineRegistryFile.h"

#include "file/AtomicFile.h"
#include "wine/HiveParser.h"
#include "wine/HiveText.h"
#include "wine/HiveWriter.h"
#include "PlatformError.h"
#include "text/CaseFolding.h"

namespace {

// Where the root that a header comment names sits in the object namespace.
// Wine 8 names it from "REGISTRY" ("REGISTRY\Machine"), older versions below
// it ("\Machine", "\User\S-1-5-..."); Wine's own loader ignores the
// comment, so both spellings mean the same place.
std::u16string ObjectPath(std::u16string_view rootPath) {
  constexpr std::u16string_view kRegistry = u"REGISTRY\\";
  if (rootPath.starts_with(u'\\')) rootPath.remove_prefix(1);
  if (rootPath.size() >= kRegistry.size() &&
      SameName(rootPath.substr(0, kRegistry.size()), kRegistry))
    rootPath.remove_prefix(kRegistry.size());
  return u"\\REGISTRY\\" + std::u16string(rootPath);
}

// Unchanged text shorter than this is written from memory: a copy by the
// kernel costs more than it saves on a few blocks.
constexpr size_t kCopiedPiece = 64 * 1024;

// 100 ns units since 1601, as Windows and Wine count time.
uint64_t FileTime(std::chrono::system_clock::time_point time) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, kFileTimeTicksPerSecond>>;
  auto ticks = std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count();
  return kFileTimeOf1970 + static_cast<uint64_t>(ticks);
}

}  // namespace

WineRegistryFile::WineRegistryFile(std::string path, RegistryHive& hive, Clock clock,
                                   FileSystem& files)
    : RegistryFile(std::move(path)), hive_(hive), clock_(std::move(clock)), files_(files) {}

WineRegistryFile::~WineRegistryFile() = default;

void WineRegistryFile::Read() {
  if (loaded_ || !hive_.Empty()) throw PlatformError(Path() + ": the hive is already loaded");

  auto file = std::make_unique<HiveFile>(Path());
  values_ = std::make_unique<HiveValues>(*file);
  index_ = std::make_unique<KeyIndex>(file->Size(), *values_);
  HiveParser parser(*file, hive_.Root(), *values_, index_.get());
  try {
    parser.Parse();
  } catch (...) {
    hive_.Clear();
    index_.reset();
    values_.reset();
    throw;
  }
  if (!parser.Indexed()) index_.reset();
  if (!parser.RootPath().empty()) hive_.SetObjectPath(ObjectPath(parser.RootPath()));
  prologue_ = parser.Prologue();
  epilogue_ = parser.Epilogue();
  win64_ = parser.Win64();
  loaded_ = std::move(file);
}

bool WineRegistryFile::HasUnsavedChanges() const {
  return hive_.Root().HasUnsavedChanges();
}

namespace {

// Long runs of unchanged text are copied by the kernel from the loaded file.
class SavedText : public HiveWriter::Output {
 public:
  SavedText(const HiveFile& loaded, AtomicFile& file) : loaded_(loaded), file_(file) {}

  void Copy(FileRange range) override {
    if (range.size >= kCopiedPiece)
      file_.Copy(loaded_.Descriptor(), static_cast<off_t>(range.offset), range.size);
    else
      file_.Write(loaded_.Read(range));
  }
  void Write(std::string_view text) override { file_.Write(text); }

 private:
  const HiveFile& loaded_;
  AtomicFile& file_;
};

}  // namespace

void WineRegistryFile::Write() {
  if (!loaded_) throw PlatformError(Path() + ": not saved, because it was not loaded");
  loaded_->CheckUnchanged();
  AtomicFile file(Path(), files_);
  SavedText text(*loaded_, file);
  HiveWriter writer(*loaded_, text, FileTime(clock_()));
  writer.Write(hive_.Root(), prologue_, epilogue_);
  loaded_->CheckUnchanged();  // what was copied is what was loaded
  file.Commit();
  loaded_->AcceptOwnReplacement();
  hive_.Root().MarkSaved();
}
