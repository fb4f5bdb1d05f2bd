// Where the undo records of real runs are kept: one folder a run, in
// $XDG_STATE_HOME/quorel-cleanup (an unset, empty or relative XDG_STATE_HOME
// counts as ~/.local/state), named by the run's time and machine:
// "2025-01-31_21-48-31_wine_demo-prefix".
#ifndef QUOREL_UNDO_RECORDS_FOLDER_H_
#define QUOREL_UNDO_RECORDS_FOLDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "Environment.h"
#include "file/FileSystem.h"
#include "record/UndoRecord.h"

std::string RecordsFolder(const Environment& environment);

// The folder for a new record in `records`, which it makes (with its
// parents, for the user alone, each on the disk at once) when missing;
// RecordWriter adds a number when another run took the name first. Throws
// PlatformError.
std::string NewRecordFolder(const std::string& records, int64_t time, const std::string& kind,
                            const std::string& machineFolder, FileSystem& files);

// The records in `records`, newest first; a folder whose record cannot be
// read is listed with why.
struct ListedRecord {
  std::string folder;
  UndoRecord record;
  std::string error;  // empty when the record was read
};
std::vector<ListedRecord> ListRecords(const std::string& records);

// What the end of a real run's output says of its record: where it is, and
// the command that puts back what the run removed.
std::vector<std::string> RecordNotice(const std::string& folder);

// "2025-01-31 21:48:31", local time.
std::string LocalTime(int64_t time);

#endif  // QUOREL_UNDO_RECORDS_FOLDER_H_
