#include "win9x/Win9xRegistryFile.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "PlatformError.h"
#include "registry/ValueSource.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"
#include "win9x/CregBytes.h"
#include "win9x/CregFile.h"
#include "win9x/CregLayout.h"

using KeyIndex = CregImage::KeyIndex;

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The bytes of the key's values in the file, from the end of its name to the
// end of its last value. Where they start also tells the key apart: removals
// never move a record that stays.
std::string_view ValueBytes(const CregImage& file, KeyIndex key) {
  const std::string_view name = file.Name(key);
  const char* start = name.data() + name.size();
  const char* end = start;
  if (const size_t count = file.ValueCount(key); count > 0) {
    const CregValue last = file.Value(key, count - 1);
    end = last.data.data() + last.data.size();
  }
  return std::string_view(start, static_cast<size_t>(end - start));
}

// A value's data as the model holds it: string types as UTF-16LE ending in a
// NUL (Windows 9x stores REG_SZ without one), anything else as stored.
std::string ModelData(uint32_t type, std::string_view data, const CodePage& codePage) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return std::string(data);
  std::u16string text = codePage.ToUtf16(data);
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return StringData(text);
}

}  // namespace

// Reads the values of a key from its value bytes (see ValueBytes).
class Win9xRegistryFile::Values : public ValueSource {
 public:
  explicit Values(const CodePage& codePage) : codePage_(codePage) {}

  void ForEachValue(std::string_view block,
                    const std::function<void(RegistryValue& value)>& each) const override {
    using namespace creg;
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
};

Win9xRegistryFile::Win9xRegistryFile(std::string path, RegistryHive& hive, std::string topKey)
    : path_(std::move(path)), hive_(hive), topKey_(std::move(topKey)) {}

Win9xRegistryFile::~Win9xRegistryFile() = default;

void Win9xRegistryFile::Load(const CodePage& codePage) {
  if (file_ || !hive_.Empty()) throw PlatformError(path_ + ": the hive is already loaded");
  file_ = std::make_unique<CregImage>(LoadCregFile(path_));
  try {
    Fill(codePage);
  } catch (...) {
    hive_.Clear();
    file_.reset();
    throw;
  }
}

void Win9xRegistryFile::Reload(const CodePage& codePage) { Fill(codePage); }

KeyIndex Win9xRegistryFile::TopKey() const {
  if (topKey_.empty()) return CregImage::kRoot;
  for (KeyIndex key : file_->SubKeys(CregImage::kRoot))
    if (SameAsciiText(file_->Name(key), topKey_)) return key;
  throw PlatformError(path_ + ": the file has no key \"" + topKey_ + "\" at its top");
}

void Win9xRegistryFile::Fill(const CodePage& codePage) {
  hive_.Clear();
  values_ = std::make_unique<Values>(codePage);
  RegistryKey& root = hive_.Root();
  root.KeepFileOrder();
  const KeyIndex top = TopKey();
  if (top != CregImage::kRoot) root.AddBlock(ValueBytes(*file_, top), *values_);

  std::vector<std::pair<KeyIndex, RegistryKey*>> pending{{top, &root}};
  while (!pending.empty()) {
    const auto [key, model] = pending.back();
    pending.pop_back();
    for (KeyIndex subkey : file_->SubKeys(key)) {
      const std::string_view name = file_->Name(subkey);
      // A plain ASCII name is read straight from the file's bytes.
      RegistryKey& added = IsAscii(name) ? model->AddLoadedSubKey(name)
                                         : model->AddLoadedSubKey(codePage.ToUtf16(name));
      added.AddBlock(ValueBytes(*file_, subkey), *values_);
      pending.emplace_back(subkey, &added);
    }
  }
}

bool Win9xRegistryFile::HasUnsavedChanges() const {
  return file_ && (unwritten_ || hive_.Root().HasUnsavedChanges());
}

void Win9xRegistryFile::Save() {
  if (!file_) throw PlatformError(path_ + ": not saved, because it was not loaded");
  if (!HasUnsavedChanges()) return;
  const CodePage& codePage = values_->codePage();
  auto refuse = [&](std::u16string_view name) {
    throw PlatformError(path_ + ": not saved: only removals can be written to a Windows 9x "
                                "registry file, but \"" + ToUtf8(name) + "\" was added or changed");
  };

  // Each key of the hive, by where its values start in the file's bytes.
  std::unordered_map<const char*, const RegistryKey*> modelOf;
  std::vector<const RegistryKey*> changed;
  std::vector<const RegistryKey*> walk{&hive_.Root()};
  while (!walk.empty()) {
    const RegistryKey* key = walk.back();
    walk.pop_back();
    if (key != &hive_.Root() && key->BlockCount() == 0) refuse(key->Name());
    for (size_t i = 0; i < key->BlockCount(); ++i) modelOf[key->BlockAt(i).data()] = key;
    if (key->ChangedSinceLoading()) changed.push_back(key);
    for (size_t i = 0; i < key->SubKeyCount(); ++i) walk.push_back(&key->SubKeyAt(i));
  }

  // What went from the hive goes from the file: keys the hive no longer
  // holds, and values the changed keys no longer hold.
  std::vector<KeyIndex> goneKeys;
  std::vector<std::pair<KeyIndex, size_t>> goneValues;
  std::unordered_set<const RegistryValue*> kept;
  const KeyIndex top = TopKey();
  std::vector<KeyIndex> pending{top};
  while (!pending.empty()) {
    const KeyIndex key = pending.back();
    pending.pop_back();
    const RegistryKey* model = &hive_.Root();
    if (key != CregImage::kRoot) {
      auto found = modelOf.find(ValueBytes(*file_, key).data());
      if (found == modelOf.end()) {
        goneKeys.push_back(key);
        continue;
      }
      model = found->second;
    }
    if (model->ChangedSinceLoading()) {
      for (size_t i = 0; i < file_->ValueCount(key); ++i) {
        const CregValue value = file_->Value(key, i);
        const RegistryValue* held = model->FindValue(codePage.ToUtf16(value.name));
        if (held == nullptr) {
          goneValues.emplace_back(key, i);
        } else if (held->type != value.type ||
                   held->data != ModelData(value.type, value.data, codePage)) {
          refuse(held->name);
        } else {
          kept.insert(held);
        }
      }
    }
    const auto& subkeys = file_->SubKeys(key);
    pending.insert(pending.end(), subkeys.begin(), subkeys.end());
  }
  for (const RegistryKey* key : changed)
    for (size_t i = 0; i < key->ValueCount(); ++i)
      if (kept.count(&key->ValueAt(i)) == 0) refuse(key->ValueAt(i).name);

  // Values last to first, so that the indexes still to go stay valid.
  for (auto value = goneValues.rbegin(); value != goneValues.rend(); ++value)
    file_->DeleteValue(value->first, value->second);
  for (KeyIndex key : goneKeys) file_->DeleteKey(key);
  if (!goneKeys.empty() || !goneValues.empty()) unwritten_ = true;

  if (unwritten_) SaveCregFile(*file_, path_);
  unwritten_ = false;
  hive_.Root().MarkSaved();
}
