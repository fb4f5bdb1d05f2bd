/*
 * Resolves code page paths to keys of the registry and reads, lists and deletes through the
 * current key. Paths and names become UTF-16 on the way in, and results return to the code page.
 * Resolve serves OpenKey, KeyExists and DeleteKey, so one set of path rules holds for them. The
 * open key is a bare pointer into the tree, valid while that key exists.
 */
#include "registry/TRegistry.h"

#include "PlatformError.h"
#include "text/Utf8.h"

namespace {

// The first byte of a text is never a trail byte, so comparing it alone is right on double-byte
// pages too.
bool IsAbsolute(const std::string& path) {
  return !path.empty() && path.front() == '\\';
}

}  // namespace

// The registry is held by reference and must outlive this object; the code page is a copy.
TRegistry::TRegistry(Registry& registry, const CodePage& codePage)
    : registry_(registry), codePage_(codePage) {}

void TRegistry::SetRootKey(HKEY root) {
  if (root == rootKey_) return;
  CloseKey();
  rootKey_ = root;
}

void TRegistry::CloseKey() {
  currentKey_ = nullptr;
  currentPath_.clear();
}

RegistryKey* TRegistry::Resolve(const std::string& path, Registry::LastLink lastLink) {
  bool absolute = IsAbsolute(path);
  RegistryKey* base = absolute || currentKey_ == nullptr
                          ? registry_.Root(rootKey_)
                          : currentKey_;
  if (base == nullptr) return nullptr;
  // Just one leading backslash is dropped; the rest goes to the registry as given.
  std::u16string relative = codePage_.ToUtf16(absolute ? path.substr(1) : path);
  return registry_.Open(*base, relative, lastLink);
}

bool TRegistry::OpenKey(const std::string& path) {
  RegistryKey* key = Resolve(path);
  if (key == nullptr) return false;
  bool absolute = IsAbsolute(path);
  // Built while currentKey_ still holds the previous key, which decides the form: "\Software"
  // gives "Software", and "Wine" opened from there gives "Software\Wine".
  currentPath_ = currentKey_ != nullptr && !absolute
                     ? currentPath_ + "\\" + path
                     : (absolute ? path.substr(1) : path);
  currentKey_ = key;
  return true;
}

bool TRegistry::KeyExists(const std::string& path) {
  return Resolve(path) != nullptr;
}

bool TRegistry::ValueExists(const std::string& name) const {
  return currentKey_ != nullptr &&
         currentKey_->FindValue(codePage_.ToUtf16(name)) != nullptr;
}

std::string TRegistry::ReadString(const std::string& name) const {
  if (currentKey_ == nullptr) return {};
  const RegistryValue* value = currentKey_->FindValue(codePage_.ToUtf16(name));
  // Tested before the type, so a value without data reads as empty whatever its type, and does not
  // throw.
  if (value == nullptr || value->data.empty()) return {};
  if (value->type != REG_SZ && value->type != REG_EXPAND_SZ)
    throw PlatformError("Invalid data type for '" + ToUtf8(codePage_.ToUtf16(name)) + "'");
  std::u16string text = StringText(value->data);
  return codePage_.FromUtf16(text);
}

void TRegistry::GetKeyNames(TStringList& list) const {
  list.clear();
  if (currentKey_ == nullptr) return;
  list.reserve(currentKey_->SubKeyCount());
  for (size_t i = 0; i < currentKey_->SubKeyCount(); ++i)
    list.push_back(codePage_.FromUtf16(currentKey_->SubKeyAt(i).Name()));
}

void TRegistry::GetValueNames(TStringList& list) const {
  list.clear();
  if (currentKey_ == nullptr) return;
  list.reserve(currentKey_->ValueCount());
  for (size_t i = 0; i < currentKey_->ValueCount(); ++i)
    list.push_back(codePage_.FromUtf16(currentKey_->ValueAt(i).name));
}

// Counting makes the deferred subkeys of the current key, as listing them does.
bool TRegistry::HasSubKeys() const {
  return currentKey_ != nullptr && currentKey_->SubKeyCount() > 0;
}

bool TRegistry::DeleteKey(const std::string& path) {
  // A link is deleted itself, never the key it links to.
  RegistryKey* key = Resolve(path, Registry::LastLink::kOpen);
  // Contains also covers the key itself, so currentKey_ is never left pointing at a destroyed key.
  if (key == nullptr || key->Parent() == nullptr || key->Contains(currentKey_))
    return false;
  return key->Parent()->DeleteSubKey(key->Name());
}

bool TRegistry::DeleteValue(const std::string& name) {
  return currentKey_ != nullptr &&
         currentKey_->DeleteValue(codePage_.ToUtf16(name));
}
