/*
 * Turns the registry removals of a run into REGEDIT4 text. RegeditFile hands each key or value to
 * one Writer, which appends blocks to a single string, a key's subkeys by recursion, and Text puts
 * the header in front. Names and strings are tried in the code page first; where one does not
 * survive, the Writer leaves a comment line or, for REG_SZ data, writes hex.
 */
#include "record/RegeditFile.h"

#include <cstdio>
#include <optional>

namespace {

// Counts the closing backslash: a line of 72 characters still takes "xx," to reach 75, and the
// backslash makes 76. A long value name can go past it.
constexpr size_t kLineWidth = 76;

class Writer {
 public:
  Writer(const CodePage& codePage, bool ansiRegistry)
      : codePage_(codePage), ansiRegistry_(ansiRegistry) {}

  // The key's block, then its subkeys' blocks.
  void Key(const std::string& path, const KeyContent& key) {
    // Nothing below a link is written either, neither values nor subkeys.
    if (key.isLink) {
      Comment(path + " is a symbolic link, which regedit cannot make");
      return;
    }
    Block(path);
    for (const RegistryValue& value : key.values) Value(path, value);
    for (const KeyContent& subkey : key.subKeys) {
      std::optional<std::string> name = Ansi(subkey.name);
      if (name)
        Key(path + "\\" + *name, subkey);
      else
        Comment(path + "\\...: a key whose name code page " + std::to_string(codePage_.Number()) +
                " cannot hold");
    }
  }

  void Block(const std::string& path) {
    text_ += "\r\n[" + path + "]\r\n";
  }

  void Value(const std::string& path, const RegistryValue& value) {
    std::optional<std::string> name = Ansi(value.name);
    if (!name) {
      Comment(path + ": a value whose name code page " + std::to_string(codePage_.Number()) +
              " cannot hold");
      return;
    }
    // The unnamed default value is written as a bare @, without quotes.
    std::string line = value.name.empty() ? "@=" : "\"" + Escaped(*name) + "\"=";
    const std::u16string text = StringText(value.data);
    const std::optional<std::string> ansiText = Ansi(text);
    // Only data that comes back byte for byte from its own text can go in quotes; other REG_SZ
    // data falls through to hex.
    if (value.type == REG_SZ && value.data == StringData(text) && ansiText) {
      text_ += line + "\"" + Escaped(*ansiText) + "\"\r\n";
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
      // The data is little-endian: 01 02 00 00 gives dword:00000201. The casts to unsigned char
      // keep a byte such as ff from being sign-extended over the higher ones. A REG_DWORD of
      // another size ends up as hex.
      char number[16];
      snprintf(number, sizeof number, "dword:%08x",
               static_cast<unsigned>(static_cast<unsigned char>(value.data[0])) |
                   static_cast<unsigned>(static_cast<unsigned char>(value.data[1])) << 8 |
                   static_cast<unsigned>(static_cast<unsigned char>(value.data[2])) << 16 |
                   static_cast<unsigned>(static_cast<unsigned char>(value.data[3])) << 24);
      text_ += line + number + "\r\n";
    } else if (value.type == REG_LINK) {
      Comment(path + ": a link value, which regedit cannot make");
    } else if (value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) {
      std::optional<std::string> units = Ansi(DataUnits(value.data));
      if (units)
        HexData(line, value.type, *units);
      else
        Comment(path + ": a value whose text code page " + std::to_string(codePage_.Number()) +
                " cannot hold");
    } else if (value.type == REG_SZ) {
      HexData(line, value.type, ansiRegistry_ ? codePage_.FromUtf16(text) : value.data);
    } else {
      HexData(line, value.type, value.data);
    }
  }

  std::string Text() { return "REGEDIT4\r\n" + text_ + "\r\n"; }

 private:
  // Converts there and back: a character that the code page lacks does not return as it was, and
  // the result is then nullopt.
  std::optional<std::string> Ansi(std::u16string_view text) const {
    std::string ansi = codePage_.FromUtf16(text);
    if (codePage_.ToUtf16(ansi) != text) return std::nullopt;
    return ansi;
  }

  // C:\a becomes C:\\a, and a quote gets a backslash before it.
  static std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out;
  }

  void HexData(std::string line, uint32_t type, const std::string& bytes) {
    line += type == REG_BINARY ? "hex:" : "hex(" + std::to_string(type) + "):";
    for (size_t i = 0; i < bytes.size(); ++i) {
      char byte[4];
      snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
      line += byte;
      // Leaves before the comma, so the last byte has none and no line is continued after it.
      if (i + 1 == bytes.size()) break;
      line += ',';
      if (line.size() >= kLineWidth - 3) {
        text_ += line + "\\\r\n";
        line = "  ";
      }
    }
    text_ += line + "\r\n";
  }

  void Comment(const std::string& what) {
    text_ += "; " + what + "; quorel-clean --undo puts it back\r\n";
  }

  // Held by reference, so the code page has to outlive the Writer.
  const CodePage& codePage_;
  bool ansiRegistry_;
  std::string text_;
};

}  // namespace

std::string RegeditFile(const std::vector<Removal>& removals, const CodePage& codePage,
                        bool ansiRegistry) {
  Writer writer(codePage, ansiRegistry);
  for (const Removal& removal : removals) {
    // Files, folders and renames have no place in a registry file.
    if (removal.kind != Removal::Kind::kKey && removal.kind != Removal::Kind::kValue) continue;
    std::string path = removal.hive;
    for (const std::u16string& name : removal.keyPath) path += "\\" + codePage.FromUtf16(name);
    if (removal.kind == Removal::Kind::kKey) {
      writer.Key(path, removal.key);
    } else {
      // A lone value gets a block of its own, even when the removal before it was in the same key.
      writer.Block(path);
      writer.Value(path, removal.value);
    }
  }
  return writer.Text();
}
