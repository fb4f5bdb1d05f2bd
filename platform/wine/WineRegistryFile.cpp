#include "wine/WineRegistryFile.h"

#include "file/AtomicFile.h"
#include "file/WholeFile.h"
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

  ReadWholeFile(Path(), [&](size_t size) {
    text_ = BulkMemory(size);
    return text_.Data();
  });
  const std::string_view text(text_.Data(), text_.Size());
  values_ = std::make_unique<HiveValues>(text, Path());
  HiveParser parser(text, Path(), hive_.Root(), *values_);
  try {
    parser.Parse();
  } catch (...) {
    hive_.Clear();
    values_.reset();
    text_ = BulkMemory();
    throw;
  }
  if (!parser.RootPath().empty()) hive_.SetObjectPath(ObjectPath(parser.RootPath()));
  prologue_ = parser.Prologue();
  epilogue_ = parser.Epilogue();
  win64_ = parser.Win64();
  loaded_ = true;
}

bool WineRegistryFile::HasUnsavedChanges() const {
  return hive_.Root().HasUnsavedChanges();
}

void WineRegistryFile::Write() {
  if (!loaded_) throw PlatformError(Path() + ": not saved, because it was not loaded");
  AtomicFile file(Path(), files_);
  HiveWriter writer([&](std::string_view piece) { file.Write(piece); },
                    FileTime(clock_()));
  writer.Write(hive_.Root(), prologue_, epilogue_);
  file.Commit();
  hive_.Root().MarkSaved();
}
