#include "wine/WineRegistryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

WineRegistryFile::~WineRegistryFile() {
  if (loadedFile_ >= 0) close(loadedFile_);
}

void WineRegistryFile::Read() {
  if (loaded_ || !hive_.Empty()) throw PlatformError(Path() + ": the hive is already loaded");

  const int fd = OpenInputFile(Path());
  loadedFile_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const int error = errno;
  ReadOpenFile(fd, Path(), [&](size_t size) {
    if (loadedFile_ < 0) throw PlatformError(Path() + ": cannot open: " + strerror(error));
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
    close(loadedFile_);
    loadedFile_ = -1;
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
  const auto textStart = reinterpret_cast<uintptr_t>(text_.Data());
  HiveWriter writer(
      [&](std::string_view piece) {
        const auto pieceStart = reinterpret_cast<uintptr_t>(piece.data());
        const bool inText = pieceStart >= textStart && pieceStart - textStart < text_.Size();
        if (inText && piece.size() >= kCopiedPiece)
          file.Copy(loadedFile_, static_cast<off_t>(pieceStart - textStart), piece);
        else
          file.Write(piece);
      },
      FileTime(clock_()));
  writer.Write(hive_.Root(), prologue_, epilogue_);
  file.Commit();
  hive_.Root().MarkSaved();
}
