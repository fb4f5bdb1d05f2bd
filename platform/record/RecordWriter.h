// RecordWriter writes the undo record of one run into a folder of its own:
// the record (see RecordReader.h for its entries), one sealed line at a time
// (see RecordText.h), and beside it a copy of each removed file, under
// "files/<place>/" and the file's path there. Where the record's folder is
// on the file system of the file, the copy is a second name (a hard link)
// made before the run removes the file, which keeps its bytes without
// copying them; elsewhere it is a copy (sharing the file's blocks where the
// file system can). Either way the record holds the file's size and hash,
// and an undo reads the copy the same way. Every step goes through a
// FileSystem, so that a test can make any of them fail; a step that fails
// throws PlatformError "<path>: <what>: <reason>".
//
// Lines are written straight to the file, so a killed process loses none
// (the plan's, which count only once it is whole, at its end); Flush puts
// all that was written since the last, copies included, on the disk.
#ifndef QUOREL_PLATFORM_RECORD_RECORD_WRITER_H_
#define QUOREL_PLATFORM_RECORD_RECORD_WRITER_H_

#include <sys/stat.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file/FileSystem.h"
#include "record/RecordText.h"
#include "record/UndoRecord.h"

class RecordWriter {
 public:
  static constexpr char kRecordName[] = "record";

  // Makes the folder (its parent must exist), or when another run has taken
  // that name "<folder>_2", "_3" and so on (Folder() tells which), and writes
  // the header of `header` (kind, machine, user, time, code page). When that
  // fails the folder goes again.
  RecordWriter(std::string folder, const UndoRecord& header, FileSystem& files);
  // Opens the record in `folder` again to add to it (an undo's progress);
  // `read` is what RecordReader read from it, so that the lines go on checking.
  struct Append {};
  RecordWriter(std::string folder, const UndoRecord& read, FileSystem& files, Append);
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  const std::string& Folder() const { return folder_; }

  // What the host entry at `hostPath` is (not followed when a link), with a
  // copy of a file's bytes kept as `place`/`path`. A file that is not a
  // regular one when opened is refused.
  EntryFacts Keep(const std::string& place, const std::string& path, const std::string& hostPath);

  // The entries. Lines of the plan go between BeginPlan and EndPlan, which
  // writes them all at once: a plan is only good once whole.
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
  // Puts on the disk all that was written since the last flush: the record,
  // the copies and the folders whose entries changed, each flushed on its
  // own, or when there are many, the whole file system at once.
  void Flush();
  // Puts on the disk all that was written to the record's file system, by
  // anyone: what an undo put back, where it shares it.
  void FlushFileSystem();

 private:
  void Line(const std::vector<std::string>& fields);
  void WriteOut(std::string_view text);
  void WriteRemoval(const std::string& verb, const Removal& removal);
  void MakeFolders(const std::string& path);
  // Notes that an entry of `folder` was made or renamed, for Flush.
  void Changed(const std::string& folder) { unflushedFolders_.insert(folder); }
  // The size and ContentHash of the bytes of the open file `in`.
  void HashContent(int in, const std::string& hostPath, EntryFacts& facts) const;
  // A name for the copy of `place`/`path` not taken yet, relative to the folder.
  std::string CopyName(const std::string& place, const std::string& path);
  // Keeps the bytes of the open file `in`, whose status is `status`, as `copy`.
  void KeepBytes(int in, const struct stat& status, const std::string& hostPath,
                 const std::string& copy);
  [[noreturn]] void Fail(const std::string& path, const std::string& what) const;

  std::string folder_;
  FileSystem& files_;
  int fd_ = -1;
  LineSeal seal_;
  bool planning_ = false;
  std::string plan_;  // the plan's lines, until it is whole
  std::set<std::string> madeFolders_;
  std::set<std::string> copyNames_;  // relative to the folder
  // What Flush puts on the disk besides the record: copies written byte by
  // byte, and folders whose entries changed.
  std::vector<std::string> unflushedCopies_;
  std::set<std::string> unflushedFolders_;
};

#endif  // QUOREL_PLATFORM_RECORD_RECORD_WRITER_H_
