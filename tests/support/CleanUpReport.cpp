/*
 * Runs the engine on a machine, captures the report, and cuts it up by the position of its header
 * lines. A project's block starts at its own "Checking Project" line and is split at the file
 * header. The sections are returned as copies, and the project asked for must be in the report.
 */
#include "support/CleanUpReport.h"

#include <algorithm>

#include "engine/CleanUpObj.h"
#include "support/ReportLines.h"

namespace {

bool IsFileHeader(const std::string& line) {
  return line == "Files to delete:" || line == "Deleting files:";
}

// The lines of project `project`, from its "Checking Project" line to the next.
std::pair<Lines::const_iterator, Lines::const_iterator> ProjectLines(
    const Lines& report, int project) {
  // The whole line must be equal, so project 1 is not found at "Checking Project 10".
  auto begin = std::find(report.begin(), report.end(),
                         "Checking Project " + std::to_string(project));
  auto end = begin == report.end() ? begin : std::next(begin);
  while (end != report.end() && !end->starts_with("Checking Project ")) ++end;
  return {begin, end};
}

}  // namespace

Lines RunCleanUp(Machine& machine, ErrorRecorder& errors, bool testOnly,
                 bool removeDataFiles) {
  ReportLines memo;
  TRegClean engine(machine, errors);
  engine.Prepare(&memo, testOnly ? RunMode::kTest : RunMode::kReal,
                 removeDataFiles ? DataFiles::kRemove : DataFiles::kKeep);
  engine.CleanUp();
  return memo.Lines();
}

Lines KeySection(const Lines& report, int project) {
  auto [begin, end] = ProjectLines(report, project);
  auto header = begin + 2;  // after the "Searching for" line
  return Lines(header + 1, std::find_if(header + 1, end, IsFileHeader));
}

Lines FileSection(const Lines& report, int project) {
  auto [begin, end] = ProjectLines(report, project);
  auto header = std::find_if(begin, end, IsFileHeader);
  // Items are told by their indent of four spaces; the first line without it ends the section.
  auto last = header + 1;
  while (last != report.end() && last->starts_with("    ")) ++last;
  return Lines(header + 1, last);
}

Lines AfterProjects(const Lines& report) {
  auto [begin, end] = ProjectLines(report, 5);
  auto header = std::find_if(begin, end, IsFileHeader);
  return Lines(header + 1 + FileSection(report, 5).size(), report.cend());
}
