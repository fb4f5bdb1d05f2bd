/*
 * Loads a Windows 9x registry file into a hive and writes the hive's changes back as edits to the
 * same bytes. Read makes the image and Fill builds the hive's keys from it, each key holding only
 * the range of its value bytes, which Values decodes later. Write replays the hive's change record
 * on the image from applied_ on and then saves the image. The image therefore has to live as long
 * as the hive's keys are read, and applied_ and unwritten_ together tell how far the hive, the
 * image and the file on disk have drifted apart.
 */
#include "win9x/Win9xRegistryFile.h"

#include <utility>
#include <vector>

#include "PlatformError.h"
#include "registry/ValueSource.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"
#include "win9x/CregBytes.h"
#include "win9x/CregFile.h"
#include "win9x/CregLayout.h"
#include "win9x/CregValueData.h"

using KeyIndex = CregImage::KeyIndex;

namespace {

// The cast matters where char is signed: the byte 0xE9 would be negative there and pass as less
// than 0x80.
bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Where the key's values are in the file's bytes, from the end of its name to
// the end of its last value.
FileRange ValueBytes(const CregImage& file, KeyIndex key) {
  // The views of names and data point into the image's own bytes, so subtracting Bytes().data()
  // turns them into offsets. A key without values gets an empty range just after its name.
  const std::string_view name = file.Name(key);
  const char* start = name.data() + name.size();
  const char* end = start;
  if (const size_t count = file.ValueCount(key); count > 0) {
    const CregValue last = file.Value(key, count - 1);
    end = last.data.data() + last.data.size();
  }
  return {static_cast<uint64_t>(start - file.Bytes().data()), static_cast<uint64_t>(end - start)};
}

}  // namespace

// Reads the values of a key from its value bytes (see ValueBytes).
class Win9xRegistryFile::Values : public ValueSource {
 public:
  // Copies the code page, so that a block read later is decoded in the page its key's name was,
  // even if the caller's page has changed since. The image is only referred to.
  Values(const CodePage& codePage, const CregImage& image) : codePage_(codePage), image_(image) {}

  void ForEachValue(FileRange range,
                    const std::function<void(RegistryValue& value)>& each) const override {
    using namespace creg;
    const std::string_view block = std::string_view(image_.Bytes()).substr(range.offset, range.size);
    // Records follow each other without gaps: a name of 4 bytes and data of 6 put the next header
    // kValueHeaderSize + 10 bytes on. The sizes are taken as they stand, and the walk ends because
    // ValueBytes ends the range with the last value's data.
    for (size_t at = 0; at < block.size();) {
      const uint16_t nameSize = ReadU16(block, at + kValueNameSizeAt);
      const uint16_t dataSize = ReadU16(block, at + kValueDataSizeAt);
      const uint32_t type = ReadU32(block, at + kValueTypeAt);
      RegistryValue value{codePage_.ToUtf16(block.substr(at + kValueHeaderSize, nameSize)), type,
                          ModelData(type, block.substr(at + kValueHeaderSize + nameSize, dataSize),
                                    codePage_)};
      each(value);
      at += kValueHeaderSize + nameSize + dataSize;
    }
  }

  const CodePage& codePage() const { return codePage_; }

 private:
  CodePage codePage_;
  const CregImage& image_;
};

Win9xRegistryFile::Win9xRegistryFile(std::string path, RegistryHive& hive,
                                     const CodePage& codePage, TopKeyRule topKey,
                                     FileSystem& files)
    : RegistryFile(std::move(path)),
      hive_(hive),
      codePage_(codePage),
      topKey_(std::move(topKey)),
      files_(files) {}

Win9xRegistryFile::~Win9xRegistryFile() = default;

void Win9xRegistryFile::Read() {
  // A second load would mix two sets of keys, and replacing the image would pull the bytes from
  // under the blocks of the first.
  if (image_ || !hive_.Empty()) throw PlatformError(Path() + ": the hive is already loaded");
  image_ = std::make_unique<CregImage>(LoadCregFile(Path()));
  // Fill throws when the top key is missing. Hive and image are then emptied again, so that a
  // later Read is not refused as already loaded.
  try {
    Fill();
  } catch (...) {
    hive_.Clear();
    image_.reset();
    throw;
  }
}

// Works from the image in memory, not from the disk, so it needs an earlier Read.
void Win9xRegistryFile::Reload() { Fill(); }

// A match by name wins over the only-key rule. With the name "anna" and kTakeOnlyKey, a file whose
// one top-level key is ".DEFAULT" yields that key; one with two other keys is refused, and the
// message lists both.
KeyIndex Win9xRegistryFile::TopKey() const {
  if (topKey_.name.empty()) return CregImage::kRoot;
  const std::vector<KeyIndex>& keys = image_->SubKeys(CregImage::kRoot);
  for (KeyIndex key : keys)
    if (SameAsciiText(image_->Name(key), topKey_.name)) return key;
  if (topKey_.orOnlyKey && keys.size() == 1) return keys.front();
  std::string message = Path() + ": the file has no key \"" + topKey_.name + "\" at its top";
  if (topKey_.orOnlyKey && !keys.empty()) {
    message += ", and more than one other (";
    for (size_t i = 0; i < keys.size(); ++i)
      message += (i > 0 ? ", " : "") + ToUtf8(codePage_.ToUtf16(image_->Name(keys[i])));
    message += ")";
  }
  throw PlatformError(message);
}

void Win9xRegistryFile::Fill() {
  hive_.Clear();
  applied_ = 0;
  // Replaced only after the hive is cleared, as the old keys' blocks are read through the old
  // reader, and made before the first AddBlock, which is handed the new one.
  values_ = std::make_unique<Values>(codePage_, *image_);
  RegistryKey& root = hive_.Root();
  root.KeepFileOrder();
  const KeyIndex top = TopKey();
  // A top-level key taken as the root gives the hive's root its values; the file's own root adds
  // none.
  if (top != CregImage::kRoot) root.AddBlock(ValueBytes(*image_, top), *values_);

  // A list of keys still to visit stands in for recursion, so a deep file cannot exhaust the call
  // stack. All subkeys of a key are added before the next key is taken, which keeps siblings in
  // file order.
  std::vector<std::pair<KeyIndex, RegistryKey*>> pending{{top, &root}};
  while (!pending.empty()) {
    const auto [key, model] = pending.back();
    pending.pop_back();
    for (KeyIndex subkey : image_->SubKeys(key)) {
      const std::string_view name = image_->Name(subkey);
      RegistryKey& added = IsAscii(name) ? model->AddLoadedSubKey(name)
                                         : model->AddLoadedSubKey(codePage_.ToUtf16(name));
      added.AddBlock(ValueBytes(*image_, subkey), *values_);
      pending.emplace_back(subkey, &added);
    }
  }
}

bool Win9xRegistryFile::HasUnsavedChanges() const {
  // With 5 changes of which 3 are applied, the second test holds. With all 5 applied but the save
  // failed, only unwritten_ still tells.
  return unwritten_ || applied_ < hive_.Changes().size();
}

// Goes down one level per name, carrying every key that matches so far: "Foo" and "FOO" below one
// parent both stay in. An empty path gives the top key, and a name found nowhere gives an empty
// list.
std::vector<KeyIndex> Win9xRegistryFile::KeysAt(const std::vector<std::u16string>& path) const {
  const CodePage& codePage = values_->codePage();
  std::vector<KeyIndex> keys{TopKey()};
  for (const std::u16string& name : path) {
    std::vector<KeyIndex> below;
    for (KeyIndex key : keys)
      for (KeyIndex subkey : image_->SubKeys(key))
        if (SameName(codePage.ToUtf16(image_->Name(subkey)), name)) below.push_back(subkey);
    keys = std::move(below);
  }
  return keys;
}

// Text in the file's code page; throws when a character has no place in it.
std::string Win9xRegistryFile::FileText(std::u16string_view text) const {
  const CodePage& codePage = values_->codePage();
  std::string bytes = codePage.FromUtf16(text);
  // Converting back shows whether a character was lost or replaced on the way.
  if (codePage.ToUtf16(bytes) != text)
    throw PlatformError(Path() + ": not saved: \"" + ToUtf8(text) +
                        "\" cannot be written in code page " +
                        std::to_string(codePage.Number()));
  return bytes;
}

void Win9xRegistryFile::Apply(const RegistryChange& change) {
  using Kind = RegistryChange::Kind;
  const CodePage& codePage = values_->codePage();
  if (change.kind == Kind::kKeyAdded) {
    std::vector<std::u16string> parentPath(change.path.begin(), change.path.end() - 1);
    const std::vector<KeyIndex> parents = KeysAt(parentPath);
    // Without a parent in the file there is nowhere to add the key, and one already there under
    // any letter case is kept, not doubled.
    if (parents.empty() || !KeysAt(change.path).empty()) return;
    image_->AddKey(parents.front(), FileText(change.path.back()), change.position);
    return;
  }
  const std::vector<KeyIndex> keys = KeysAt(change.path);
  for (KeyIndex key : keys) {
    // Every spelling goes, or the one left would bring the key back at the next load.
    if (change.kind == Kind::kKeyRemoved) {
      image_->DeleteKey(key);
      continue;
    }
    // Last to first, so that the indexes still to go stay valid.
    for (size_t i = image_->ValueCount(key); i-- > 0;)
      if (SameName(codePage.ToUtf16(image_->Value(key, i).name), change.value.name))
        image_->DeleteValue(key, i);
  }
  // A value set goes, to the first of the keys, where the hive has it.
  if (change.kind == Kind::kValueSet && !keys.empty())
    image_->AddValue(keys.front(), FileText(change.value.name), change.value.type,
                     FileData(change.value, codePage), change.position);
}

// Checks that every change still to be written can be, before any is.
void Win9xRegistryFile::CheckWritable(const RegistryChange& change) const {
  if (change.kind == RegistryChange::Kind::kKeyAdded) FileText(change.path.back());
  if (change.kind != RegistryChange::Kind::kValueSet) return;
  FileText(change.value.name);
  // Only these types hold text that has to fit the code page.
  if (change.value.type == REG_SZ || change.value.type == REG_EXPAND_SZ ||
      change.value.type == REG_MULTI_SZ)
    FileText(DataUnits(change.value.data));
}

void Win9xRegistryFile::Write() {
  if (!image_) throw PlatformError(Path() + ": not saved, because it was not loaded");
  const std::vector<RegistryChange>& changes = hive_.Changes();
  // A separate pass, so that a refused name or string leaves the image without a part of the
  // changes.
  for (size_t i = applied_; i < changes.size(); ++i) CheckWritable(changes[i]);
  // Counts in the member itself: if a step throws, the next Write goes on after the last change
  // applied and repeats none.
  for (; applied_ < changes.size(); ++applied_) {
    Apply(changes[applied_]);
    unwritten_ = true;
  }
  // If this throws, unwritten_ stays true and the next Write saves the image again, even with no
  // new change to apply.
  SaveCregFile(*image_, Path(), files_);
  unwritten_ = false;
  hive_.Root().MarkSaved();
}
