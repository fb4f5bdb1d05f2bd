// TempFolder is a folder of its own under the system's temporary folder,
// removed with everything in it when the object goes; links in it are
// removed, never followed. Paths given to its methods are relative to it,
// "/"-separated and UTF-8; missing folders on the way are created.
//
// TempPrefix is a TempFolder laid out as a Wine-style prefix P, with its
// drive folder P/drive_c.
#ifndef QUOREL_TESTS_SUPPORT_TEMP_FOLDER_H_
#define QUOREL_TESTS_SUPPORT_TEMP_FOLDER_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }

  // Writes the file and returns its full path.
  std::filesystem::path AddFile(std::string_view path, std::string_view content = "data");
  void AddFolder(std::string_view path);
  void AddLink(std::string_view path, const std::filesystem::path& target);
  // Whether an entry exists at `path`; a link counts, wherever it leads.
  bool Has(std::string_view path) const;
  std::string Content(std::string_view path) const;
  // The names of the entries in the folder itself, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path folder_;
};

class TempPrefix : public TempFolder {
 public:
  TempPrefix();
  std::filesystem::path DriveC() const { return Folder() / "drive_c"; }
};

#endif  // QUOREL_TESTS_SUPPORT_TEMP_FOLDER_H_
