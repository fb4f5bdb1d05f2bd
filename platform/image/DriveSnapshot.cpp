/*
 * Lists a folder tree as entries and compares two such lists to get the steps that lead from the
 * first to the second. Of sorts entries by depth, and Between relies on that order for its moves,
 * folder removals and new folders. Between first pairs entries that kept their identity, then
 * sorts what is left into deleted, replaced, removed and new. Moves are worked out before folder
 * removals, because a removed folder's path is given as the moves leave it.
 */
#include "image/DriveSnapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "PlatformError.h"

namespace fs = std::filesystem;

namespace {

// A folder's size and time are not compared, since both can change when something is added to it
// or taken out.
bool SameEntry(const DriveSnapshot::Entry& a, const DriveSnapshot::Entry& b) {
  if (a.inode != b.inode || a.isFolder != b.isFolder) return false;
  return a.isFolder || (a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
                        a.modified.tv_nsec == b.modified.tv_nsec);
}

size_t Depth(const std::string& path) { return std::count(path.begin(), path.end(), '/'); }

// Where `path` stands once the folders moved so far have moved.
std::string AfterMoves(std::string path, const std::vector<std::pair<std::string, std::string>>& moves) {
  // The moves apply in order, each to the result of the one before. With A to B and then B/x to
  // B/y, the path A/x becomes B/x and then B/y.
  for (const auto& [from, to] : moves) {
    if (path == from) path = to;
    else if (path.starts_with(from + "/")) path = to + path.substr(from.size());
  }
  return path;
}

}  // namespace

DriveSnapshot DriveSnapshot::Of(const std::string& folder) {
  DriveSnapshot snapshot;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    struct stat status {};
    // lstat does not follow symbolic links, so a link is dropped by the next test. An entry that
    // is gone by now is skipped.
    if (lstat(walk->path().c_str(), &status) != 0) continue;
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) continue;
    snapshot.entries_.push_back({walk->path().lexically_relative(folder).string(),
                                 S_ISDIR(status.st_mode), status.st_ino, status.st_size,
                                 status.st_mtim});
  }
  if (error) throw PlatformError(folder + ": cannot read: " + error.message());
  // A child's path has one slash more than its parent's, so sorting by slashes puts each parent
  // first.
  std::stable_sort(snapshot.entries_.begin(), snapshot.entries_.end(),
                   [](const Entry& a, const Entry& b) { return Depth(a.path) < Depth(b.path); });
  return snapshot;
}

DriveChanges DriveChanges::Between(const DriveSnapshot& before, const DriveSnapshot& after) {
  // Hard links share an inode, so one key may hold several entries.
  std::multimap<ino_t, const DriveSnapshot::Entry*> beforeByInode;
  for (const auto& entry : before.Entries()) beforeByInode.emplace(entry.inode, &entry);
  std::map<std::string, const DriveSnapshot::Entry*> afterByPath;
  for (const auto& entry : after.Entries()) afterByPath.emplace(entry.path, &entry);

  DriveChanges changes;
  std::set<const DriveSnapshot::Entry*> keptBefore, keptAfter;
  std::vector<std::pair<const DriveSnapshot::Entry*, const DriveSnapshot::Entry*>> moved;
  for (const auto& now : after.Entries()) {
    auto [first, last] = beforeByInode.equal_range(now.inode);
    for (auto it = first; it != last; ++it) {
      // An inode number freed by a deleted file can be given to a new one; a different size or
      // time then tells them apart.
      if (!SameEntry(*it->second, now)) continue;
      keptBefore.insert(it->second);
      keptAfter.insert(&now);
      if (it->second->path != now.path) moved.emplace_back(it->second, &now);
      break;
    }
  }
  // Files that went, at their paths before anything moved.
  for (const auto& entry : before.Entries()) {
    if (keptBefore.count(&entry) != 0 || entry.isFolder) continue;
    auto now = afterByPath.find(entry.path);
    // A file written anew in place is written over, not deleted.
    const bool replaced =
        now != afterByPath.end() && !now->second->isFolder && keptAfter.count(now->second) == 0;
    // If a kept file was renamed onto this path, the old file still counts as deleted, which frees
    // the name before the move.
    if (!replaced) changes.deletedFiles.push_back(entry.path);
  }
  // Outer entries move first; what they hold moves with them.
  for (const auto& [from, to] : moved) {
    // When WINDOWS has moved to WIN, WINDOWS/A.TXT already stands at WIN/A.TXT, so an unchanged
    // file inside needs no move of its own.
    const std::string now = AfterMoves(from->path, changes.moves);
    if (now != to->path) changes.moves.emplace_back(now, to->path);
  }
  // Walking backwards gives the deepest folders first, so a folder's subfolders are gone before it
  // is removed.
  for (auto entry = before.Entries().rbegin(); entry != before.Entries().rend(); ++entry)
    if (entry->isFolder && keptBefore.count(&*entry) == 0)
      changes.removedFolders.push_back(AfterMoves(entry->path, changes.moves));
  for (const auto& entry : after.Entries()) {
    if (keptAfter.count(&entry) != 0) continue;
    if (entry.isFolder) changes.madeFolders.push_back(entry.path);
    else changes.writtenFiles.push_back(entry.path);
  }
  return changes;
}
