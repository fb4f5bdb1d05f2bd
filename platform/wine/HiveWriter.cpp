#include "wine/HiveWriter.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "wine/HiveText.h"
#include "text/CaseFolding.h"

namespace {

// A value entry of a key's old blocks, with its text.
struct OldEntry {
  RegistryValue value;
  std::string_view text;
};

// The texts of the key's blocks.
std::vector<std::string> OldBlocks(const HiveFile& file, const RegistryKey& key) {
  std::vector<std::string> blocks;
  for (size_t i = 0; i < key.BlockCount(); ++i) blocks.push_back(file.Read(key.BlockAt(i)));
  return blocks;
}

// The value entries of the blocks that count (the last of each name), sorted
// by name.
std::vector<OldEntry> OldEntries(const std::vector<std::string>& blocks) {
  std::vector<OldEntry> entries;
  for (const std::string& block : blocks) {
    ForEachValueEntry(block, [&](RegistryValue& value, std::string_view text) {
      entries.push_back({std::move(value), text});
    });
  }
  std::stable_sort(entries.begin(), entries.end(), [](const OldEntry& a, const OldEntry& b) {
    return CompareNames(a.value.name, b.value.name) < 0;
  });
  std::vector<OldEntry> counting;
  for (OldEntry& entry : entries) {
    if (!counting.empty() && SameName(counting.back().value.name, entry.value.name))
      counting.back() = std::move(entry);
    else
      counting.push_back(std::move(entry));
  }
  return counting;
}

// The text of the entry that held `value` unchanged, or empty.
std::string_view UnchangedText(const std::vector<OldEntry>& entries,
                               const RegistryValue& value) {
  auto entry = std::lower_bound(entries.begin(), entries.end(), value.name,
                                [](const OldEntry& old, std::u16string_view name) {
                                  return CompareNames(old.value.name, name) < 0;
                                });
  if (entry == entries.end() || entry->value.name != value.name ||
      entry->value.type != value.type || entry->value.data != value.data)
    return {};
  return entry->text;
}

// The option lines of the blocks but "#time=", with their line ends.
std::string OldOptions(const std::vector<std::string>& blocks) {
  std::string options;
  for (const std::string& block : blocks) {
    HiveLines lines(block);
    while (lines.Next()) {
      std::string_view line = lines.Line().substr(SkipBlanks(lines.Line(), 0));
      if (line.starts_with('#') && !line.starts_with("#time="))
        options += block.substr(lines.Start(), lines.End() - lines.Start());
    }
  }
  return options;
}

}  // namespace

HiveWriter::HiveWriter(const HiveFile& file, Output& output, uint64_t fileTime)
    : file_(file), output_(output), fileTime_(fileTime) {}

void HiveWriter::Write(const RegistryKey& root, FileRange prologue, FileRange epilogue) {
  Emit(prologue);
  WriteKey(root);
  Emit(epilogue);
  Flush();
}

void HiveWriter::WriteKey(const RegistryKey& key) {
  if (const std::optional<FileRange> subtree = key.UnreadSubtree();
      subtree && !key.ChangedSinceLoading()) {
    Emit(*subtree);  // nothing in it changed, and its blocks are in order
    return;
  }
  if (key.ChangedSinceLoading()) {
    WriteNewBlock(key);
  } else {
    for (size_t i = 0; i < key.BlockCount(); ++i) Emit(key.BlockAt(i));
  }
  if (key.SubKeysDeferred()) {
    // Some were made on the way to a change; the others need not be.
    key.ForEachDeferredPart([&](FileRange unread) { Emit(unread); },
                            [&](const RegistryKey& made) { WriteKey(made); });
    return;
  }
  for (size_t i = 0; i < key.SubKeyCount(); ++i) WriteKey(key.SubKeyAt(i));
}

void HiveWriter::WriteNewBlock(const RegistryKey& key) {
  const std::vector<std::string> blocks = OldBlocks(file_, key);
  std::string options = OldOptions(blocks);
  bool needsBlock = key.ValueCount() > 0 || key.SubKeyCount() == 0 ||
                    key.IsLink() || !options.empty();
  if (!needsBlock) return;

  block_ = "\n[";
  AppendPath(block_, key);
  char stamp[64];
  snprintf(stamp, sizeof(stamp), "] %u\n#time=%x%08x\n",
           static_cast<unsigned>((fileTime_ - kFileTimeOf1970) / kFileTimeTicksPerSecond),
           static_cast<unsigned>(fileTime_ >> 32), static_cast<unsigned>(fileTime_));
  block_ += stamp;
  block_ += options;
  // A link made in memory (put back by an undo) has no old block to say so.
  if (key.IsLink() && options.find("#link") == std::string::npos) block_ += "#link\n";
  std::vector<OldEntry> old = OldEntries(blocks);
  for (size_t i = 0; i < key.ValueCount(); ++i) {
    const RegistryValue& value = key.ValueAt(i);
    std::string_view text = UnchangedText(old, value);
    if (text.empty()) {
      AppendValueEntry(block_, value);
    } else {
      block_ += text;
      block_ += '\n';
    }
  }
  Flush();
  output_.Write(block_);
}

void HiveWriter::AppendPath(std::string& out, const RegistryKey& key) const {
  std::vector<const RegistryKey*> path;
  for (const RegistryKey* k = &key; k->Parent() != nullptr; k = k->Parent()) path.push_back(k);
  for (auto k = path.rbegin(); k != path.rend(); ++k) {
    if (k != path.rbegin()) out += "\\\\";
    std::string_view ascii = (*k)->AsciiName();
    if (ascii.empty())
      AppendEscaped(out, (*k)->Name(), "[]");
    else
      out += ascii;
  }
}

void HiveWriter::Emit(FileRange range) {
  if (pending_.size > 0 && pending_.End() == range.offset) {
    pending_.size += range.size;
    return;
  }
  Flush();
  pending_ = range;
}

void HiveWriter::Flush() {
  if (pending_.size > 0) output_.Copy(pending_);
  pending_ = {};
}
