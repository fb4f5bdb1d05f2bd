#include "wine/HiveParser.h"

#include <algorithm>
#include <cstring>

#include "text/CaseFolding.h"
#include "PlatformError.h"

namespace {

constexpr std::string_view kFirstLine = "WINE REGISTRY Version 2";
constexpr std::string_view kRootComment = ";; All keys relative to ";
// Windows keeps keys at most 512 levels deep; the limit also bounds the
// recursion of the code that walks the tree.
constexpr size_t kMaxDepth = 512;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

void RequireEnd(std::string_view line, size_t pos, const char* what) {
  if (SkipBlanks(line, pos) != line.size())
    throw HiveSyntaxError(std::string("unexpected text after ") + what);
}

// Whether the line that starts at `line` is a value entry or a line of its hex
// data, which may go on on the next line.
bool CanGoOn(std::string_view text, size_t line) {
  const char first = text[SkipBlanks(text, line)];
  return first != ';' && first != '#' && first != '[';
}

}  // namespace

HiveParser::HiveParser(std::string_view text, std::string fileName, RegistryKey& root,
                       const ValueSource& values)
    : text_(text), fileName_(std::move(fileName)), root_(root), values_(values), lines_(text) {}

void HiveParser::Parse() {
  if (!lines_.Next() || lines_.Line() != kFirstLine)
    Fail(1, "not a Wine registry file (its first line is not \"WINE REGISTRY Version 2\")");
  if (text_.back() != '\n')
    Fail(LineAt(text_, text_.size()), "the file ends in the middle of a line: it was cut short");
  if (const void* nul = memchr(text_.data(), '\0', text_.size()))
    Fail(LineAt(text_, static_cast<const char*>(nul) - text_.data()), "a NUL byte");

  size_t keyLine = 0;
  try {
    keyLine = ReadPrologue();
  } catch (const HiveSyntaxError& error) {
    Fail(lines_.Number(), error.what());
  }
  prologue_ = text_.substr(0, contentEnd_);
  try {
    while (keyLine < text_.size()) keyLine = ReadBlock(keyLine);
  } catch (const HiveSyntaxError& error) {
    Fail(LineAt(text_, error.At()), error.what());
  }
  epilogue_ = text_.substr(contentEnd_);
}

size_t HiveParser::ReadPrologue() {
  contentEnd_ = lines_.End();
  while (lines_.Next()) {
    std::string_view line = lines_.Line();
    size_t pos = SkipBlanks(line, 0);
    if (pos == line.size()) continue;  // blank lines belong to what follows
    switch (line[pos]) {
      case '[':
        return lines_.Start();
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
    contentEnd_ = lines_.End();
  }
  return text_.size();
}

size_t HiveParser::ReadBlock(size_t keyLine) {
  const size_t blockStart = contentEnd_;
  const size_t keyLineEnd = text_.find('\n', keyLine) + 1;  // the text ends with one
  std::string_view line = text_.substr(keyLine, keyLineEnd - 1 - keyLine);
  if (line.ends_with('\r')) line.remove_suffix(1);
  try {
    ReadKeyLine(line, SkipBlanks(line, 0) + 1);
  } catch (const HiveSyntaxError& error) {
    throw HiveSyntaxError(error.what(), keyLine);
  }
  const size_t next = NextKeyLine(keyLineEnd);
  contentEnd_ = ContentEnd(keyLineEnd, next);
  ReadOptions(keyLineEnd, contentEnd_);
  key_->AddBlock(text_.substr(blockStart, contentEnd_ - blockStart), values_);
  return next;
}

size_t HiveParser::NextKeyLine(size_t from) const {
  while (from < text_.size()) {
    const void* bracket = memchr(text_.data() + from, '[', text_.size() - from);
    if (bracket == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(bracket) - text_.data());
    size_t start = at;
    while (IsBlank(text_[start - 1])) --start;  // the text starts with its first line
    if (text_[start - 1] == '\n') return start;
    from = at + 1;
  }
  return text_.size();
}

size_t HiveParser::ContentEnd(size_t keyLineEnd, size_t next) const {
  size_t last = next;  // after the last byte that is not blank
  while (last > keyLineEnd && (IsBlank(text_[last - 1]) || text_[last - 1] == '\n')) --last;
  size_t end = text_.find('\n', last - 1) + 1;
  const size_t lastLine = text_.rfind('\n', last - 1) + 1;
  if (last > keyLineEnd && text_[last - 1] == '\\' && CanGoOn(text_, lastLine)) {
    // Hex data that goes on takes the next line, even a blank one.
    if (end == text_.size())
      throw HiveSyntaxError("the hex data goes on past the end of the file", lastLine);
    if (end == next) throw HiveSyntaxError("bad hex data: it goes on into a key line", next);
    end = text_.find('\n', end) + 1;
  }
  return end;
}

void HiveParser::ReadOptions(size_t from, size_t to) {
  while (from < to) {
    const void* hash = memchr(text_.data() + from, '#', to - from);
    if (hash == nullptr) return;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hash) - text_.data());
    size_t start = at;
    while (IsBlank(text_[start - 1])) --start;
    const size_t end = text_.find('\n', at);
    if (text_[start - 1] == '\n') {
      std::string_view option = text_.substr(at, end - at);
      if (option.ends_with('\r')) option.remove_suffix(1);
      try {
        ReadOption(option);
      } catch (const HiveSyntaxError& error) {
        throw HiveSyntaxError(error.what(), start);
      }
    }
    from = end + 1;
  }
}

void HiveParser::ReadKeyLine(std::string_view line, size_t pos) {
  pos += KeepRepeatedParts(line.substr(pos));
  size_t kept = partCount_;
  pos = SkipBlanks(line, ReadKeyPath(line, pos));
  // The time of the last change in seconds since 1970, which Wine may leave out.
  size_t digits = 0;
  uint64_t seconds = 0;
  while (pos < line.size() && IsDecimalDigit(line[pos]) && digits <= 10) {
    seconds = seconds * 10 + static_cast<uint64_t>(line[pos++] - '0');
    ++digits;
  }
  if (seconds > UINT32_MAX || digits > 10)
    throw HiveSyntaxError("bad time after the key path");
  RequireEnd(line, pos, "the key path");
  key_ = &FindOrAddKey(kept);
}

size_t HiveParser::KeepRepeatedParts(std::string_view path) {
  size_t common = 0;
  size_t most = std::min(path.size(), previousPath_.size());
  while (common + 8 <= most && memcmp(&path[common], &previousPath_[common], 8) == 0)
    common += 8;
  while (common < most && path[common] == previousPath_[common]) ++common;
  size_t kept = 0;
  size_t resume = 0;
  for (; kept < partCount_; ++kept) {
    size_t start = static_cast<size_t>(parts_[kept].text.data() - previousPath_.data());
    size_t end = start + parts_[kept].text.size();
    if (end > common || path.substr(end, 2) != "\\\\") break;
    parts_[kept].text = path.substr(start, end - start);
    resume = end + 2;
  }
  partCount_ = kept;
  previousPath_ = path;
  return resume;
}

size_t HiveParser::ReadKeyPath(std::string_view line, size_t pos) {
  for (;;) {
    if (partCount_ == parts_.size()) parts_.emplace_back();
    PathPart& part = parts_[partCount_];
    part.plain = true;
    part.name.clear();
    size_t start = pos;
    size_t end = pos;
    bool last = false;
    for (;;) {
      if (pos >= line.size()) throw HiveSyntaxError("no \"]\" after the key path");
      char c = line[pos];
      if (c == ']') {
        end = pos++;
        last = true;
        break;
      }
      if (c != '\\') {
        size_t runEnd = PlainRunEnd(line, pos, '\\', ']');
        if (runEnd == pos) ThrowNotAscii();
        if (!part.plain)
          for (; pos < runEnd; ++pos) part.name.push_back(CodeUnit(line[pos]));
        pos = runEnd;
        continue;
      }
      end = pos++;
      if (pos < line.size() && line[pos] == '\\') {  // "\\" separates components
        ++pos;
        break;
      }
      char16_t unit = ReadEscape(line, pos);
      if (unit == u'\\') break;  // an escaped "\" separates them too, as in Wine
      if (part.plain) {
        part.plain = false;
        for (size_t i = start; i < end; ++i) part.name.push_back(CodeUnit(line[i]));
      }
      part.name.push_back(unit);
    }
    part.text = line.substr(start, end - start);
    if (!part.text.empty()) {
      if (++partCount_ > kMaxDepth)
        throw HiveSyntaxError("a key path deeper than 512 levels");
    } else if (partCount_ == 0 && !last) {
      throw HiveSyntaxError("a key path that starts with \"\\\"");
    }
    if (last) return pos;
  }
}

RegistryKey& HiveParser::FindOrAddKey(size_t kept) {
  RegistryKey* key = kept == 0 ? &root_ : parts_[kept - 1].key;
  for (size_t i = kept; i < partCount_; ++i) {
    PathPart& part = parts_[i];
    key = part.plain ? &key->AddLoadedSubKey(part.text, &part.slot)
                     : &key->AddLoadedSubKey(std::u16string_view(part.name), &part.slot);
    part.key = key;
  }
  return *key;
}

void HiveParser::ReadOption(std::string_view option) {
  if (key_ == nullptr) {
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
    if (pos == 6 || pos > 6 + 16) throw HiveSyntaxError("bad #time: expected 1 to 16 hex digits");
    RequireEnd(option, pos, "#time");
  } else if (option.starts_with("#class=")) {
    if (option.size() == 7 || option[7] != '"')
      throw HiveSyntaxError("bad #class: expected a quoted string");
    std::u16string keyClass;
    RequireEnd(option, ReadQuoted(option, 8, keyClass), "#class");
  } else if (option.starts_with("#link")) {
    RequireEnd(option, 5, "#link");
    key_->MarkLink();
  }
  // Wine ignores other options, and so do we; the block keeps them.
}

void HiveParser::ReadHeaderComment(std::string_view comment) {
  if (!comment.starts_with(kRootComment)) return;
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

void HiveParser::Fail(size_t line, const std::string& what) const {
  throw PlatformError(fileName_ + ":" + std::to_string(line) + ": " + what);
}
