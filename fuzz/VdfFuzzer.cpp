// Fuzzes the reader of Steam's KeyValues text (libraryfolders.vdf, a game's
// appmanifest). The input is the text. The reader must take it or refuse it
// with a VdfError, nothing else; a document it takes, written again with
// every key and value quoted, must read back to the same entries.
#include <cstdint>
#include <string>
#include <string_view>

#include "Require.h"
#include "finding/VdfReader.h"

namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

std::string Written(const VdfBlock& block) {
  std::string text;
  for (const VdfEntry& entry : block.entries)
    text += Quoted(entry.key) + (entry.isBlock ? " {\n" + Written(entry.block) + "}\n" : " " + Quoted(entry.value) + "\n");
  return text;
}

bool Same(const VdfBlock& a, const VdfBlock& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const VdfEntry& x = a.entries[i];
    const VdfEntry& y = b.entries[i];
    if (x.key != y.key || x.value != y.value || x.isBlock != y.isBlock || !Same(x.block, y.block)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  VdfBlock document;
  try {
    document = ReadVdf(text);
  } catch (const VdfError&) {
    return 0;
  }
  const std::string written = Written(document);
  VdfBlock again;
  try {
    again = ReadVdf(written);
  } catch (const VdfError& error) {
    Require(false, std::string("the written document is refused: ") + error.what() + "\n" + written);
  }
  Require(Same(document, again), "the written document reads back otherwise:\n" + written);
  return 0;
}
