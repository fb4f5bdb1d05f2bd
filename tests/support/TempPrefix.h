// A Wine-style prefix in a fresh temporary folder, for tests of the drive:
// Folder() is the prefix P, DriveC() is P/drive_c. Everything in it is removed
// when the object goes; links are removed, never followed.
#ifndef QUOREL_TESTS_SUPPORT_TEMP_PREFIX_H_
#define QUOREL_TESTS_SUPPORT_TEMP_PREFIX_H_

#include <filesystem>
#include <string>
#include <string_view>

class TempPrefix {
 public:
  TempPrefix();
  ~TempPrefix();
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path DriveC() const { return folder_ / "drive_c"; }

  // Paths below are relative to P, "/"-separated and UTF-8. Missing folders
  // on the way are created.
  void AddFile(std::string_view path, std::string_view content = "data");
  void AddFolder(std::string_view path);
  void AddLink(std::string_view path, const std::filesystem::path& target);
  // Whether an entry exists at `path`; a link counts, wherever it leads.
  bool Has(std::string_view path) const;
  std::string Content(std::string_view path) const;

 private:
  std::filesystem::path folder_;
};

#endif  // QUOREL_TESTS_SUPPORT_TEMP_PREFIX_H_
