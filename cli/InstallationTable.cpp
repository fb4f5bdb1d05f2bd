/*
 * Prints found installations in two passes: the first measures the widest cell of each padded
 * column, the second writes rows to those widths. The folder comes last and so needs no width.
 * With or without rows, the output ends with the problems.
 */
#include "cli/InstallationTable.h"

#include <algorithm>
#include <string>

namespace {

// The width of UTF-8 text in a terminal: one column a character.
size_t Width(const std::string& text) {
  // Skips UTF-8 continuation bytes (10xxxxxx), so a sequence counts once, by its lead byte: C3 A9
  // is two bytes but one column.
  return std::count_if(text.begin(), text.end(),
                       [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; });
}

// The min keeps the unsigned subtraction from wrapping: text wider than `width` comes back whole,
// with no padding. "Wine" at width 6 gets two spaces.
std::string Padded(const std::string& text, size_t width) {
  return text + std::string(width - std::min(width, Width(text)), ' ');
}

// A dash means that there is no count, which differs from a count of 0, shown as "0".
std::string Traces(const FoundInstallation& installation) {
  return installation.traces ? std::to_string(*installation.traces) : "-";
}

// The managers' files passed over, each with why.
void WriteProblems(const std::vector<std::string>& problems, std::ostream& out) {
  if (problems.empty()) return;
  out << "\nNot read, so what they list may be missing:\n";
  for (const std::string& problem : problems) out << "  " << problem << '\n';
}

}  // namespace

void WriteInstallationTable(const std::vector<FoundInstallation>& found,
                            const std::vector<std::string>& problems, std::ostream& out) {
  if (found.empty()) {
    out << "No Wine prefix or Windows 9x drive was found.\n\n" << kWhereInstallationsAreFound;
    WriteProblems(problems, out);
    return;
  }
  const std::string headers[] = {"NAME", "KIND", "TRACES"};
  // Starting from the headings keeps a column at least as wide as its title, however short its
  // cells.
  size_t widths[] = {Width(headers[0]), Width(headers[1]), Width(headers[2])};
  for (const FoundInstallation& installation : found) {
    widths[0] = std::max(widths[0], Width(installation.name));
    widths[1] = std::max(widths[1], Width(KindLabel(installation.kind)));
    widths[2] = std::max(widths[2], Width(Traces(installation)));
  }
  out << Padded(headers[0], widths[0]) << "  " << Padded(headers[1], widths[1]) << "  "
      << std::string(widths[2] - Width(headers[2]), ' ') << headers[2] << "  FOLDER\n";
  for (const FoundInstallation& installation : found) {
    const std::string traces = Traces(installation);
    // Counts are aligned right, so the padding goes before them: "12" under TRACES gets four
    // spaces.
    out << Padded(installation.name, widths[0]) << "  "
        << Padded(KindLabel(installation.kind), widths[1]) << "  "
        << std::string(widths[2] - Width(traces), ' ') << traces << "  " << installation.folder
        << '\n';
    if (!installation.problem.empty()) out << "    cannot be cleaned: " << installation.problem << '\n';
  }
  out << "\nTRACES: what a test run would remove. To see them, or to clean one:\n"
         "  quorel-clean [--real] --prefix FOLDER          (a Wine prefix)\n"
         "  quorel-clean [--real] --drive FOLDER [--user NAME]  (a Windows 9x drive)\n"
         "  quorel-clean [--real] --image FILE [--user NAME]    (a Windows 9x disk image)\n";
  WriteProblems(problems, out);
}
