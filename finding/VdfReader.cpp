/*
 * Turns KeyValues text into a tree of entries by recursive descent, and looks up keys in a block
 * of it. ReadVdf starts a Reader at depth 0; Block calls itself for a braced value and Word for a
 * key or plain value, and they all move one shared position forward through the text. The first
 * malformed spot throws through Fail, so a caller gets the whole tree or none of it.
 */
#include "finding/VdfReader.h"

#include <cctype>
#include <optional>

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The entries up to the end of the text (depth 0) or to the closing brace.
  VdfBlock Block(int depth) {
    // Checked before reading on, which bounds the recursion, and so the stack, however many braces
    // the text holds. The top level is depth 0, so 32 nested blocks pass and the 33rd fails.
    if (depth > kMaxVdfDepth) Fail("blocks nested deeper than " + std::to_string(kMaxVdfDepth));
    VdfBlock block;
    for (;;) {
      SkipSpaceAndComments();
      if (AtEnd()) {
        if (depth > 0) Fail("a block is not closed");
        return block;
      }
      if (Peek() == '}') {
        if (depth == 0) Fail("'}' closes no block");
        ++at_;
        return block;
      }
      VdfEntry entry;
      entry.key = Word("a key");
      SkipSpaceAndComments();
      if (AtEnd()) Fail("the key \"" + entry.key + "\" has no value");
      if (Peek() == '{') {
        ++at_;
        entry.isBlock = true;
        entry.block = Block(depth + 1);
      } else {
        entry.value = Word("a value");
      }
      SkipCondition();
      block.entries.push_back(std::move(entry));
    }
  }

 private:
  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return text_[at_]; }

  [[noreturn]] void Fail(const std::string& what) const {
    size_t line = 1;
    for (size_t i = 0; i < at_ && i < text_.size(); ++i) line += text_[i] == '\n';
    throw VdfError("line " + std::to_string(line) + ": " + what);
  }

  void SkipSpaceAndComments() {
    while (!AtEnd()) {
      if (std::isspace(static_cast<unsigned char>(Peek()))) {
        ++at_;
      } else if (text_.substr(at_, 2) == "//") {
        while (!AtEnd() && Peek() != '\n') ++at_;
      } else {
        return;
      }
    }
  }

  // A bracketed condition after an entry, on the same line.
  void SkipCondition() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++at_;
    if (AtEnd() || Peek() != '[') return;
    const size_t end = text_.find(']', at_);
    if (end == std::string_view::npos || text_.substr(at_, end - at_).find('\n') != std::string_view::npos)
      Fail("a condition is not closed");
    at_ = end + 1;
  }

  // A quoted string or a bare word.
  std::string Word(const char* what) {
    if (Peek() == '"') return Quoted();
    std::string word;
    while (!AtEnd() && !std::isspace(static_cast<unsigned char>(Peek())) && Peek() != '"' &&
           Peek() != '{' && Peek() != '}')
      word += text_[at_++];
    if (word.empty()) Fail(std::string("expected ") + what + ", found '" + Peek() + "'");
    return word;
  }

  std::string Quoted() {
    std::string value;
    for (++at_; !AtEnd() && Peek() != '"'; ++at_) {
      char c = Peek();
      if (c == '\\' && at_ + 1 < text_.size()) {
        const char next = text_[at_ + 1];
        const std::optional<char> escaped = next == 'n'    ? '\n'
                                            : next == 't'  ? '\t'
                                            : next == '\\' ? '\\'
                                            : next == '"'  ? std::optional<char>('"')
                                                           : std::nullopt;
        if (escaped) {
          c = *escaped;
          ++at_;
        }
      }
      value += c;
    }
    if (AtEnd()) Fail("a quoted string is not closed");
    ++at_;
    return value;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// The pointer leads into `entries`, so it holds only while this block lives and its list is
// unchanged.
const VdfEntry* VdfBlock::Find(std::string_view key) const {
  for (const VdfEntry& entry : entries)
    if (SameIgnoringCase(entry.key, key)) return &entry;
  return nullptr;
}

VdfBlock ReadVdf(std::string_view text) { return Reader(text).Block(0); }
