// RecordWriter writes the undo record of one run into a folder of its own:
// the record (see RecordReader.h for its entries), one sealed line at a time
// (see RecordText.h), and beside it a copy of each removed file, under
// "files/<place>/" and the file's path there. Every step goes through a
// FileSystem, so that a test can make any of them fail; a step that fails
// throws PlatformError "<path>: <what>: <reason>".
//
// Lines are written straight to the file, so a killed process loses none;
// Flush puts all that was written, copies included, on the disk.
#ifndef QUOREL_PLATFORM_RECORD_RECORD_WRITER_H_
#define QUOREL_PLATFORM_RECORD_RECORD_WRITER_H_

#include <string>
#include <vector>

#include "file/FileSystem.h"
#include "record/RecordText.h"
#include "record/UndoRecord.h"

class RecordWriter {
 public:
  static constexpr char kRecordName[] = "record";

  // Makes the folder, which must not exist yet (its parent must), and writes
  // the header of `header` (kind, machine, user, time, code page). When that
  // fails the folder goes again.
  RecordWriter(std::string folder, const UndoRecord& header, FileSystem& files);
  // Opens the record in `folder` again to add to it (an undo's progress);
  // `read` is what RecordReader read from it, so that the lines go on checking.
  RecordWriter(std::string folder, const UndoRecord& read, FileSystem& files, bool append);
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  const std::string& Folder() const { return folder_; }

  // What the host entry at `hostPath` is (not followed when a link), with a
  // copy of a file's bytes kept as `place`/`path`.
  EntryFacts Keep(const std::string& place, const std::string& path, const std::string& hostPath);

  // The entries. Lines of the plan go between BeginPlan and EndPlan.
  void BeginPlan();
  void EndPlan();
  // A removal as planned, or as begun (a file, folder or rename, whose end
  // Done then tells).
  void Planned(const Removal& removal) { WriteRemoval("", removal); }
  void Begun(const Removal& removal) { WriteRemoval("begin", removal); }
  void Done(bool done);
  // The registry removals a save is about to write, then whether it did.
  void Saving(const std::vector<Removal>& removals);
  void Saved(bool saved, const std::string& error);
  void FolderTime(const ::FolderTime& time);
  void Ended(const std::string& error);
  void UndoBegun(int64_t time);
  void UndoEnded(int64_t time);

  // Replaces the file `name` in the folder with `bytes`, atomically.
  void WriteFile(const std::string& name, const std::string& bytes);
  // Puts on the disk all that was written, copies and folders included.
  void Flush();

 private:
  void Line(const std::vector<std::string>& fields);
  void WriteRemoval(const std::string& verb, const Removal& removal);
  void MakeFolders(const std::string& path);
  [[noreturn]] void Fail(const std::string& path, const std::string& what) const;

  std::string folder_;
  FileSystem& files_;
  int fd_ = -1;
  LineSeal seal_;
};

#endif  // QUOREL_PLATFORM_RECORD_RECORD_WRITER_H_
