/*
 * Parses a Wine registry file in one forward pass, recording for each key the byte range of its
 * block instead of its values. Parse checks both ends of the file, ReadPrologue takes what comes
 * before the first key, and each ReadBlock returns the offset of the next key line. They share a
 * sliding buffer: base_ is the file offset of its first byte, filled_ the bytes held and complete_
 * those up to the last whole line. ReadMore moves these bytes, so views from Text and pointers
 * from At do not outlive it, while file offsets do. Keys go into the index, if there is one, until
 * their order breaks, and into the tree from then on.
 */
#include "wine/HiveParser.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/CaseFolding.h"
#include "PlatformError.h"

namespace {

constexpr std::string_view kFirstLine = "WINE REGISTRY Version 2";
constexpr std::string_view kRootComment = ";; All keys relative to ";
// Windows keeps keys at most 512 levels deep; the limit also bounds the
// recursion of the code that walks the tree.
constexpr size_t kMaxDepth = 512;
// Not 0, as a NUL may be the file's first byte.
constexpr uint64_t kNoNul = UINT64_MAX;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

void RequireEnd(std::string_view line, size_t pos, const char* what) {
  if (SkipBlanks(line, pos) != line.size())
    throw HiveSyntaxError(std::string("unexpected text after ") + what);
}

// A line without its line end ("\n", or "\r\n").
std::string_view Unterminated(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Whether `line`, which ends with "\n", is a value entry or a line of its hex
// data, which may go on on the next line.
bool CanGoOn(const char* line) {
  while (IsBlank(*line)) ++line;
  // A backslash at the end of a comment, an option or a key line continues nothing. The skipping
  // needs no bound, because the line end stops it.
  return *line != ';' && *line != '#' && *line != '[';
}

// Where the first `c` in `text` is, or its size.
size_t Find(std::string_view text, char c) {
  const void* found = memchr(text.data(), c, text.size());
  return found == nullptr ? text.size()
                          : static_cast<size_t>(static_cast<const char*>(found) - text.data());
}

// A small file takes no more than it needs; a larger one the whole buffer, in
// one huge page rather than many small ones.
size_t BufferSize(uint64_t fileSize, size_t bufferSize) {
  // At least 1, because Grow doubles the size and would get nowhere from 0.
  bufferSize = std::max<size_t>(bufferSize, 1);
  if (fileSize < std::min(bufferSize, HiveParser::kBufferSize / 2))
    return static_cast<size_t>(std::max<uint64_t>(fileSize, 1));
  return bufferSize;
}

}  // namespace

HiveParser::HiveParser(const HiveFile& file, RegistryKey& root, const ValueSource& values,
                       KeyIndex* index, size_t bufferSize)
    : file_(file),
      root_(root),
      values_(values),
      index_(index),
      buffer_(BufferSize(file.Size(), bufferSize)) {}

// The order of the checks decides which error is reported: first the first line, then a missing
// last line end, then a NUL byte, then the syntax.
void HiveParser::Parse() {
  const uint64_t size = file_.Size();
  std::string_view firstLine = Text(0, LineEnd(0));
  if (firstLine.ends_with('\n')) firstLine = Unterminated(firstLine);  // else cut short
  if (firstLine != kFirstLine)
    Fail(1, "not a Wine registry file (its first line is not \"WINE REGISTRY Version 2\")");
  // An empty file has failed the first-line check by now, so size - 1 cannot wrap.
  char last = 0;
  file_.ReadSome(size - 1, &last, 1);
  if (last != '\n') Fail(file_.LineAt(size), "the file ends in the middle of a line: it was cut short");
  // Until here ReadMore only noted a NUL, so that the two checks above could speak first. From
  // here on it throws as soon as it meets one.
  nulFails_ = true;
  if (firstNul_ != kNoNul) FailForNul(firstNul_);

  uint64_t keyLine = ReadPrologue();
  prologueEnd_ = contentEnd_;
  while (keyLine < size) keyLine = ReadBlock(keyLine);
  // Comes after the last read, so that the recorded ranges belong to the text that was parsed.
  file_.CheckUnchanged();
  // MakeIndexedKeys sets index_ to null, so this runs only when the whole file went into the
  // index.
  if (index_ != nullptr) index_->LoadRoot(root_);
}

// Drops what lies before `keep`, moves the rest to the front and reads until one more whole line
// is there or the file ends. With base_ 1000, filled_ 500 and complete_ 450, a `keep` of 1400
// leaves base_ 1400, filled_ 100 and complete_ 50 before reading. `keep` must lie within the bytes
// held.
void HiveParser::ReadMore(uint64_t keep) {
  const uint64_t size = file_.Size();
  const size_t dropped = static_cast<size_t>(keep - base_);
  std::memmove(buffer_.Data(), buffer_.Data() + dropped, filled_ - dropped);
  base_ = keep;
  filled_ -= dropped;
  complete_ = complete_ > dropped ? complete_ - dropped : 0;
  const size_t wholeLines = complete_;
  while (complete_ == wholeLines && base_ + filled_ < size) {
    // A block longer than the buffer makes it grow.
    if (filled_ == buffer_.Size()) Grow();
    // Taken after Grow, which puts the bytes elsewhere.
    char* fresh = buffer_.Data() + filled_;
    const size_t got = file_.ReadSome(base_ + filled_, fresh, buffer_.Size() - filled_);
    // Pieces come in file order, so the first NUL found is the first in the file.
    if (const void* nul = memchr(fresh, '\0', got); nul != nullptr && firstNul_ == kNoNul) {
      firstNul_ = base_ + filled_ + static_cast<uint64_t>(static_cast<const char*>(nul) - fresh);
      if (nulFails_) FailForNul(firstNul_);
    }
    filled_ += got;
    if (base_ + filled_ == size) {
      // At the file's end the rest counts as complete even without a line end, or callers waiting
      // for whole lines would wait forever.
      complete_ = filled_;
    } else if (const void* newline = memrchr(fresh, '\n', got)) {
      complete_ = static_cast<size_t>(static_cast<const char*>(newline) - buffer_.Data()) + 1;
    }
  }
}

void HiveParser::Grow() {
  BulkMemory larger(buffer_.Size() * 2);
  std::memcpy(larger.Data(), buffer_.Data(), filled_);
  buffer_ = std::move(larger);
}

// Gives the offset just after the line's "\n", or the file's size for a last line without one. It
// may drop all bytes before `start`, so a caller makes its view of the line afterwards.
uint64_t HiveParser::LineEnd(uint64_t start) {
  while (start >= WholeLinesEnd() && WholeLinesEnd() < file_.Size()) ReadMore(start);
  const std::string_view rest = Text(start, WholeLinesEnd());
  const size_t newline = Find(rest, '\n');
  return start + (newline == rest.size() ? newline : newline + 1);
}

// Returns the start of the first key line, or the file's size when there is none. contentEnd_
// moves past lines that are not blank only, so blank lines before the first key go into that key's
// block.
uint64_t HiveParser::ReadPrologue() {
  const uint64_t size = file_.Size();
  uint64_t start = LineEnd(0);
  contentEnd_ = start;
  while (start < size) {
    const uint64_t end = LineEnd(start);
    const std::string_view line = Unterminated(Text(start, end));
    const size_t pos = SkipBlanks(line, 0);
    try {
      if (pos < line.size()) {  // blank lines belong to what follows
        switch (line[pos]) {
          case '[':
            return start;
          case '"':
          case '@':
            throw HiveSyntaxError("a value outside any key");
          case '#':
            ReadOption(line.substr(pos));
            break;
          case ';':
            ReadHeaderComment(line.substr(pos));
            break;
          default:
            throw HiveSyntaxError("a line that is no key, value, option or comment");
        }
        contentEnd_ = end;
      }
    } catch (const HiveSyntaxError& error) {
      FailAt(start, error.what());
    }
    start = end;
  }
  return size;
}

// A block runs from the end of the previous one's content to the end of its own. If this key's
// content ends at 180 and the next key line starts at 182 after two blank lines, the block ends at
// 180 and the next one begins there.
uint64_t HiveParser::ReadBlock(uint64_t keyLine) {
  const uint64_t blockStart = contentEnd_;
  const uint64_t keyLineEnd = LineEnd(keyLine);
  const std::string_view line = Unterminated(Text(keyLine, keyLineEnd));
  try {
    // Has to finish with `line` before NextKeyLine, which may move the buffer.
    ReadKeyLine(line, SkipBlanks(line, 0) + 1);
  } catch (const HiveSyntaxError& error) {
    FailAt(keyLine, error.what());
  }
  // Keeps the buffer from keyLine on, as ContentEnd and ReadOptions go over the block again and
  // look back to the key line's end.
  const uint64_t next = NextKeyLine(keyLineEnd, keyLine);
  try {
    contentEnd_ = ContentEnd(keyLineEnd, next);
  } catch (const HiveSyntaxError& error) {
    FailAt(error.At(), error.what());
  }
  ReadOptions(keyLineEnd, contentEnd_);
  const FileRange block{blockStart, contentEnd_ - blockStart};
  if (index_ != nullptr)
    index_->SetBlock(block);
  else
    key_->AddBlock(block, values_);
  return next;
}

// Jumps from "[" to "[" and accepts one with only blanks between it and the line's start, so the
// bracket in "a"="[x]" is passed over. Returns the file's size when no key line follows.
uint64_t HiveParser::NextKeyLine(uint64_t from, uint64_t keep) {
  for (;;) {
    const std::string_view rest = Text(from, WholeLinesEnd());
    const size_t bracket = Find(rest, '[');
    if (bracket == rest.size()) {
      if (WholeLinesEnd() == file_.Size()) return WholeLinesEnd();
      from = WholeLinesEnd();
      ReadMore(keep);
      continue;
    }
    const uint64_t at = from + bracket;
    uint64_t start = at;
    while (IsBlank(*At(start - 1))) --start;  // a line end comes before
    if (*At(start - 1) == '\n') return start;
    from = at + 1;
  }
}

// Goes back from `next` over blanks and line ends, then forward to the end of the line reached. If
// the last byte that counts is at 49, a blank at 50 and "\n" at 51, then `last` is 50, the search
// from 49 gives 2 and `end` is 52. A key without content gives keyLineEnd.
uint64_t HiveParser::ContentEnd(uint64_t keyLineEnd, uint64_t next) const {
  uint64_t last = next;  // after the last byte that is not blank
  while (last > keyLineEnd && (IsBlank(*At(last - 1)) || *At(last - 1) == '\n')) --last;
  // The buffer holds whole lines up to `next` and past it, and the file ends
  // with a line end.
  uint64_t end = last + Find(Text(last - 1, WholeLinesEnd()), '\n');
  if (last > keyLineEnd && *At(last - 1) == '\\') {
    // The search starts at the key line's own line end, so it finds one even when the block has a
    // single line.
    const char* lineEnd = static_cast<const char*>(memrchr(At(keyLineEnd - 1), '\n', last - keyLineEnd));
    const uint64_t lastLine = base_ + static_cast<uint64_t>(lineEnd - buffer_.Data()) + 1;
    if (CanGoOn(At(lastLine))) {
      // Hex data that goes on takes the next line, even a blank one.
      if (end == file_.Size())
        throw HiveSyntaxError("the hex data goes on past the end of the file", lastLine);
      if (end == next) throw HiveSyntaxError("bad hex data: it goes on into a key line", next);
      end += Find(Text(end, WholeLinesEnd()), '\n') + 1;
    }
  }
  return end;
}

// Looks only at "#" bytes that come first on their line after blanks. After any "#" it goes on
// with the next line, since nothing later on the same line can start an option.
void HiveParser::ReadOptions(uint64_t from, uint64_t to) {
  while (from < to) {
    const size_t hash = Find(Text(from, to), '#');
    if (hash == to - from) return;
    const uint64_t at = from + hash;
    uint64_t start = at;
    while (IsBlank(*At(start - 1))) --start;
    const uint64_t end = at + Find(Text(at, to), '\n');
    if (*At(start - 1) == '\n') {
      try {
        ReadOption(Unterminated(Text(at, end)));
      } catch (const HiveSyntaxError& error) {
        FailAt(start, error.what());
      }
    }
    from = end + 1;
  }
}

void HiveParser::ReadKeyLine(std::string_view line, size_t pos) {
  const std::string_view path = line.substr(pos);
  const size_t previousCount = partCount_;
  // Components shared with the previous path are not read again. After Software\\Wine\\Drivers,
  // the path Software\\Wine\\Fonts keeps 2 parts, and reading resumes at 10 + 4 + 2 = 16, the "F".
  const size_t kept = KeepRepeatedParts(path);
  // Saved now, because ReadKeyPath overwrites this part with the new name.
  if (index_ != nullptr && kept < previousCount) previousSibling_ = parts_[kept];
  pos += SkipBlanks(path, ReadKeyPath(path, kept == 0 ? 0 : parts_[kept - 1].start + parts_[kept - 1].length + 2));
  // The time of the last change in seconds since 1970, which Wine may leave out.
  size_t digits = 0;
  uint64_t seconds = 0;
  // Stops after eleven digits, so that `seconds` cannot overflow. Eleven are refused below anyway,
  // as 4294967295 has ten.
  while (pos < line.size() && IsDecimalDigit(line[pos]) && digits <= 10) {
    seconds = seconds * 10 + static_cast<uint64_t>(line[pos++] - '0');
    ++digits;
  }
  if (seconds > UINT32_MAX || digits > 10)
    throw HiveSyntaxError("bad time after the key path");
  RequireEnd(line, pos, "the key path");
  if (index_ != nullptr) {
    // The index takes keys only in order. The first key that breaks it turns the index into real
    // keys, and the rest of the file goes straight into the tree.
    if (!inBlocks_ || FollowsInOrder(path, kept, previousCount)) {
      IndexKey(path, kept);
    } else {
      MakeIndexedKeys(kept);
      key_ = &FindOrAddKey(path, kept);
    }
  } else {
    key_ = &FindOrAddKey(path, kept);
  }
  // A copy, as `path` points into the buffer; made last, because FollowsInOrder still needs the
  // old path.
  previousPath_.assign(path);
  inBlocks_ = true;
}

// Compares the raw text, eight bytes at a time while it can, and cuts partCount_ to the leading
// components both paths share. commonBytes_ is left for FollowsInOrder.
size_t HiveParser::KeepRepeatedParts(std::string_view path) {
  size_t common = 0;
  size_t most = std::min(path.size(), previousPath_.size());
  while (common + 8 <= most && memcmp(&path[common], &previousPath_[common], 8) == 0)
    common += 8;
  while (common < most && path[common] == previousPath_[common]) ++common;
  commonBytes_ = common;
  size_t kept = 0;
  for (; kept < partCount_; ++kept) {
    const size_t end = parts_[kept].start + parts_[kept].length;
    // A separator has to follow: Software\\WineTest shares all bytes of Software\\Wine, yet "Wine"
    // is not kept, because "Te" comes next.
    if (end > common || path.substr(end, 2) != "\\\\") break;
  }
  partCount_ = kept;
  return kept;
}

namespace {

// Calls `compare` with the name of a path component: its text when plain,
// else its decoded name.
template <class Compare>
int WithName(std::string_view text, bool plain, std::u16string_view name, Compare compare) {
  return plain ? compare(text) : compare(name);
}

}  // namespace

// True for a key below the previous one, or one whose first new component sorts after the
// component it replaces. previousSibling_ is set in the second case, where kept is less than
// previousCount.
bool HiveParser::FollowsInOrder(std::string_view path, size_t kept, size_t previousCount) const {
  if (partCount_ == kept) return false;  // the same key again, or a key after one below it
  if (kept == previousCount) return true;
  const PathPart& now = parts_[kept];
  const PathPart& before = previousSibling_;
  std::string_view nowText = path.substr(now.start, now.length);
  std::string_view beforeText = std::string_view(previousPath_).substr(before.start, before.length);
  // For "Drives" after "Drivers" the shared "Drive" is dropped and "s" is compared with "rs".
  // Escaped names are compared whole, as their bytes are not their characters.
  if (now.plain && before.plain && now.start == before.start) {
    // Up to where the paths' bytes differ, the names are the same.
    const size_t same = std::min({commonBytes_ - std::min(commonBytes_, now.start),
                                  now.length, before.length});
    nowText.remove_prefix(same);
    beforeText.remove_prefix(same);
  }
  return WithName(nowText, now.plain, now.name, [&](auto nowName) {
           return WithName(beforeText, before.plain, before.name,
                           [&](auto beforeName) { return CompareNameUnits(nowName, beforeName); });
         }) > 0;
}

// Parts read while indexing have no key or slot yet. The kept ones get them here from the keys
// still open, as FindOrAddKey starts from the last kept part.
void HiveParser::MakeIndexedKeys(size_t kept) {
  const std::vector<RegistryKey*> open = index_->MakeKeys(root_);
  index_->Clear();
  index_ = nullptr;
  for (size_t i = 0; i < kept; ++i) {
    parts_[i].key = open[i];
    parts_[i].slot = open[i]->Parent()->SubKeyCount() - 1;  // the last one made
  }
}

// Closes the levels that the new path leaves and opens one for each new component.
void HiveParser::IndexKey(std::string_view path, size_t kept) {
  index_->CloseBelow(kept);
  for (size_t i = kept; i < partCount_; ++i)
    index_->Open(path.substr(parts_[i].start, parts_[i].length), parts_[i].plain);
}

// Adds the components from `pos` on to parts_ and returns the position after "]". Elements of
// parts_ are reused from key to key, so plain and name are reset for each, while key and slot stay
// until FindOrAddKey sets them.
size_t HiveParser::ReadKeyPath(std::string_view path, size_t pos) {
  for (;;) {
    if (partCount_ == parts_.size()) parts_.emplace_back();
    PathPart& part = parts_[partCount_];
    part.plain = true;
    part.name.clear();
    size_t start = pos;
    size_t end = pos;
    bool last = false;
    for (;;) {
      if (pos >= path.size()) throw HiveSyntaxError("no \"]\" after the key path");
      char c = path[pos];
      if (c == ']') {
        end = pos++;
        last = true;
        break;
      }
      if (c != '\\') {
        size_t runEnd = PlainRunEnd(path, pos, '\\', ']');
        if (runEnd == pos) ThrowNotAscii();
        // A plain component is used as its raw text; a decoded name is built only once an escape
        // has turned up.
        if (!part.plain)
          for (; pos < runEnd; ++pos) part.name.push_back(CodeUnit(path[pos]));
        pos = runEnd;
        continue;
      }
      end = pos++;
      if (pos < path.size() && path[pos] == '\\') {  // "\\" separates components
        ++pos;
        break;
      }
      char16_t unit = ReadEscape(path, pos);
      if (unit == u'\\') break;  // an escaped "\" separates them too, as in Wine
      if (part.plain) {
        part.plain = false;
        // The first escape in a component: the plain text before it is copied, so that the name is
        // whole.
        for (size_t i = start; i < end; ++i) part.name.push_back(CodeUnit(path[i]));
      }
      part.name.push_back(unit);
    }
    part.start = start;
    part.length = end - start;
    // An empty component takes no part, so doubled separators inside a path collapse. "[]" has
    // none at all and names the root.
    if (part.length > 0) {
      if (++partCount_ > kMaxDepth)
        throw HiveSyntaxError("a key path deeper than 512 levels");
    } else if (partCount_ == 0 && !last) {
      throw HiveSyntaxError("a key path that starts with \"\\\"");
    }
    if (last) return pos;
  }
}

// Starts at the last kept part, so only new components are looked up. With no new ones it returns
// that part's key, or the root.
RegistryKey& HiveParser::FindOrAddKey(std::string_view path, size_t kept) {
  RegistryKey* key = kept == 0 ? &root_ : parts_[kept - 1].key;
  for (size_t i = kept; i < partCount_; ++i) {
    PathPart& part = parts_[i];
    key = part.plain ? &key->AddLoadedSubKey(path.substr(part.start, part.length), &part.slot)
                     : &key->AddLoadedSubKey(std::u16string_view(part.name), &part.slot);
    part.key = key;
  }
  return *key;
}

void HiveParser::ReadOption(std::string_view option) {
  // ReadKeyLine sets inBlocks_ at the first key, so the same method serves the prologue and the
  // blocks.
  if (!inBlocks_) {
    // Wine refuses a file made for another architecture; other options before
    // the first key mean nothing.
    if (option.starts_with("#arch=") && option != "#arch=win32" && option != "#arch=win64")
      throw HiveSyntaxError("an unknown architecture");
    if (option == "#arch=win64") win64_ = true;
    return;
  }
  if (option.starts_with("#time=")) {
    size_t pos = 6;
    while (pos < option.size() && IsHexDigit(option[pos])) ++pos;
    // At most 16 digits, as many as 64 bits need. The value is checked but not stored.
    if (pos == 6 || pos > 6 + 16) throw HiveSyntaxError("bad #time: expected 1 to 16 hex digits");
    RequireEnd(option, pos, "#time");
  } else if (option.starts_with("#class=")) {
    if (option.size() == 7 || option[7] != '"')
      throw HiveSyntaxError("bad #class: expected a quoted string");
    std::u16string keyClass;
    RequireEnd(option, ReadQuoted(option, 8, keyClass), "#class");
  } else if (option.starts_with("#link")) {
    // Refuses longer words such as "#linked", which pass the test above.
    RequireEnd(option, 5, "#link");
    MarkLink();
  }
  // Wine ignores other options, and so do we; the block keeps them.
}

// Applies to the key read last, so ReadKeyLine has to come before ReadOptions.
void HiveParser::MarkLink() {
  if (index_ != nullptr)
    index_->MarkLink();
  else
    key_->MarkLink();
}

void HiveParser::ReadHeaderComment(std::string_view comment) {
  if (!comment.starts_with(kRootComment)) return;
  // Built apart from rootPath_, so that a bad escape halfway leaves no partial path there.
  std::u16string path;
  try {
    for (size_t pos = kRootComment.size(); pos < comment.size();) {
      char c = comment[pos++];
      path.push_back(c == '\\' ? ReadEscape(comment, pos) : PlainUnit(c));
    }
  } catch (const HiveSyntaxError&) {
    return;  // only a comment: it names no root then
  }
  rootPath_ = std::move(path);
}

// A NUL byte anywhere in the file outranks a syntax error, so the part not read yet is searched
// first; ReadMore has already looked at the rest. The search overwrites the buffer, which is why
// `what` must not point into it.
void HiveParser::FailAt(uint64_t offset, const std::string& what) {
  const uint64_t size = file_.Size();
  for (uint64_t at = base_ + filled_; at < size;) {
    const size_t got = file_.ReadSome(at, buffer_.Data(), buffer_.Size());
    if (const void* nul = memchr(buffer_.Data(), '\0', got))
      FailForNul(at + static_cast<uint64_t>(static_cast<const char*>(nul) - buffer_.Data()));
    at += got;
  }
  Fail(file_.LineAt(offset), what);
}

void HiveParser::FailForNul(uint64_t offset) const { Fail(file_.LineAt(offset), "a NUL byte"); }

void HiveParser::Fail(size_t line, const std::string& what) const {
  throw PlatformError(file_.Name() + ":" + std::to_string(line) + ": " + what);
}
