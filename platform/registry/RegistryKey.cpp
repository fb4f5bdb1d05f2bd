/*
 * Keeps a tree of keys whose values, and where a source was set also subkeys, are made from the
 * loaded file only when needed. The root owns the arena that holds the keys below it and the
 * record of changes, and a key reaches both by climbing its parents. Lookups by name go through a
 * slot function that gives either the place of a match or the place to insert, so callers compare
 * again at that slot. A change is recorded with its position before the list it concerns is
 * altered.
 */
#include "registry/RegistryKey.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "registry/SubKeySource.h"
#include "registry/ValueSource.h"
#include "text/CaseFolding.h"

RegistryKey::RegistryKey() { TheExtra().arena = std::make_unique<KeyArena>(); }

// The parent is set before the body runs because Arena climbs from this key to the root to find
// memory for the copy of the name. Of the parent's flags only the file order is inherited.
RegistryKey::RegistryKey(RegistryKey* parent, std::string_view asciiName)
    : parent_(parent),
      nameLength_(static_cast<uint32_t>(asciiName.size())),
      flags_(parent->flags_ & kFileOrder) {
  auto* copy = static_cast<char*>(Arena().Allocate(asciiName.size()));
  std::copy(asciiName.begin(), asciiName.end(), copy);
  name_.ascii = copy;
}

RegistryKey::RegistryKey(RegistryKey* parent, std::u16string_view name)
    : parent_(parent),
      nameLength_(static_cast<uint32_t>(name.size())),
      flags_(kWideName | (parent->flags_ & kFileOrder)) {
  auto* copy = static_cast<char16_t*>(Arena().Allocate(name.size() * sizeof(char16_t)));
  std::copy(name.begin(), name.end(), copy);
  name_.wide = copy;
}

// The root's arena is a member of its Extra and so still exists while this body destroys the
// subkeys that lie in it.
RegistryKey::~RegistryKey() {
  if (parent_ != nullptr) return;  // a subkey goes with Destroy
  for (RegistryKey* key : subKeys_) Destroy(key, *extra_->arena);
}

void RegistryKey::Destroy(RegistryKey* key, KeyArena& arena) {
  for (RegistryKey* subKey : key->subKeys_) Destroy(subKey, arena);
  if (key->flags_ & kWideName)
    arena.Release(key->name_.wide, key->nameLength_ * sizeof(char16_t));
  else
    arena.Release(key->name_.ascii, key->nameLength_);
  // The destructor must run because the key's Extra is on the heap; the arena would only mark the
  // key's own bytes. The name is released first, as its pointer is read from the key.
  std::destroy_at(key);
  arena.Release(key, sizeof(RegistryKey));
}

RegistryKey::Extra& RegistryKey::TheExtra() const {
  if (!extra_) extra_ = std::make_unique<Extra>();
  return *extra_;
}

const RegistryKey& RegistryKey::Root() const {
  const RegistryKey* root = this;
  while (root->parent_ != nullptr) root = root->parent_;
  return *root;
}

KeyArena& RegistryKey::Arena() const { return *Root().extra_->arena; }

// Record stores changes at the root alone, so the list is useful only when asked of the root.
const std::vector<RegistryChange>& RegistryKey::TreeChanges() const {
  return TheExtra().changes;
}

// Names are gathered from this key upward and then reversed: for C below B below A, they come as
// C, B, A and are stored as A, B, C.
void RegistryKey::Record(RegistryChange change) const {
  for (const RegistryKey* key = this; key->parent_ != nullptr; key = key->parent_)
    change.path.push_back(key->Name());
  std::reverse(change.path.begin(), change.path.end());
  Root().extra_->changes.push_back(std::move(change));
}

// Copies the whole subtree, reading the values that were not read yet, so its cost grows with all
// that lies below the key.
KeyContent RegistryKey::Content() const {
  KeyContent content{Name(), IsLink(), Values(), {}};
  content.subKeys.reserve(SubKeyCount());
  for (const RegistryKey* key : SubKeys()) content.subKeys.push_back(key->Content());
  return content;
}

std::u16string RegistryKey::Name() const {
  if (flags_ & kWideName) return std::u16string(name_.wide, nameLength_);
  std::u16string name;
  name.reserve(nameLength_);
  for (uint32_t i = 0; i < nameLength_; ++i) name.push_back(CodeUnit(name_.ascii[i]));
  return name;
}

// Empty for a wide name, which WithNameOf takes as the sign to use Name instead.
std::string_view RegistryKey::AsciiName() const {
  if (flags_ & kWideName) return {};
  return std::string_view(name_.ascii, nameLength_);
}

// A key contains itself, and null is contained in no key.
bool RegistryKey::Contains(const RegistryKey* key) const {
  for (; key != nullptr; key = key->parent_)
    if (key == this) return true;
  return false;
}

template <class NameText>
int RegistryKey::CompareWith(NameText name) const {
  if (flags_ & kWideName)
    return CompareNameUnits(std::u16string_view(name_.wide, nameLength_), name);
  return CompareNameUnits(std::string_view(name_.ascii, nameLength_), name);
}

// A binary search that needs subKeys_ in name order. It sees only the subkeys already made: with A
// and D there, C gives slot 1.
template <class NameText>
size_t RegistryKey::SlotAmongMade(NameText name) const {
  auto slot = std::lower_bound(subKeys_.begin(), subKeys_.end(), name,
                               [](const RegistryKey* key, NameText wanted) {
                                 return key->CompareWith(wanted) < 0;
                               });
  return static_cast<size_t>(slot - subKeys_.begin());
}

template <class NameText>
size_t RegistryKey::SubKeySlot(NameText name, const size_t* hint) const {
  const KeyList& subKeys = SubKeys();
  if (KeepsFileOrder()) {
    // File order allows no binary search. A name that is absent gives the size of the list, so a
    // new key goes last.
    auto found = std::find_if(subKeys.begin(), subKeys.end(),
                              [&](const RegistryKey* key) { return key->CompareWith(name) == 0; });
    return static_cast<size_t>(found - subKeys.begin());
  }
  // A file Wine wrote lists subkeys in order, so a new one mostly goes last;
  // else mostly right after the one the hint names.
  if (subKeys.Empty() || subKeys.Back()->CompareWith(name) < 0) return subKeys.Size();
  // With subkeys A, C, F and a hint of 0, B goes to slot 1 without a search, as A sorts before it
  // and C does not. A hint that does not fit only costs the comparisons.
  if (hint != nullptr && *hint + 1 < subKeys.Size() &&
      subKeys[*hint]->CompareWith(name) < 0 && subKeys[*hint + 1]->CompareWith(name) >= 0)
    return *hint + 1;
  return SlotAmongMade(name);
}

template <class NameText>
RegistryKey& RegistryKey::FindOrAdd(NameText name, bool loading, size_t* slot, size_t position) {
  size_t place = SubKeySlot(name, slot);
  // The slot is written back even when the key exists already, so the next call can use it as its
  // hint.
  if (slot != nullptr) *slot = place;
  if (place < subKeys_.Size() && subKeys_[place]->CompareWith(name) == 0)
    return *subKeys_[place];
  // With three subkeys in file order, position 1 puts the new key at 1, and kLastPosition is cut
  // down to 3, the end. In name order the position is ignored, since the searches depend on that
  // order.
  if (KeepsFileOrder()) place = std::min(place, position);
  static_assert(alignof(RegistryKey) <= KeyArena::kAlignment);
  KeyArena& arena = Arena();
  RegistryKey* key = new (arena.Allocate(sizeof(RegistryKey))) RegistryKey(this, name);
  // A loaded key is what the file already holds, so it is neither marked nor recorded. Record
  // needs only the parent pointers and works before the key is in the list.
  if (!loading) {
    key->MarkChanged();
    MarkChanged();
    key->Record({RegistryChange::Kind::kKeyAdded, {}, {}, {}, place});
  }
  subKeys_.Insert(place, key, arena);
  return *key;
}

RegistryKey* RegistryKey::FindSubKey(std::u16string_view name) const {
  // With a source still set, only the wanted subkey is made, and a name the source does not have
  // makes none.
  if (subKeySource_ != nullptr) return FindDeferredSubKey(name);
  size_t slot = SubKeySlot(name);
  if (slot == subKeys_.Size() || subKeys_[slot]->CompareWith(name) != 0) return nullptr;
  return subKeys_[slot];
}

RegistryKey& RegistryKey::AddSubKey(std::u16string_view name, size_t position) {
  return FindOrAdd(name, false, nullptr, position);
}

RegistryKey& RegistryKey::AddLoadedSubKey(std::string_view asciiName, size_t* slot) {
  return FindOrAdd(asciiName, true, slot);
}

RegistryKey& RegistryKey::AddLoadedSubKey(std::u16string_view name, size_t* slot) {
  return FindOrAdd(name, true, slot);
}

bool RegistryKey::DeleteSubKey(std::u16string_view name) {
  size_t slot = SubKeySlot(name);
  if (slot == subKeys_.Size() || subKeys_[slot]->CompareWith(name) != 0) return false;
  RegistryKey* removed = subKeys_[slot];
  // Recorded while the key still exists: its path comes from its parents and its content is
  // copied, both of which Destroy would end.
  removed->Record({RegistryChange::Kind::kKeyRemoved, {}, removed->Content(), {}, slot});
  Destroy(removed, Arena());
  subKeys_.Erase(slot);
  MarkChanged();
  return true;
}

namespace {

using ValueList = std::vector<RegistryValue>;

// Where the value of that name is, or else where it goes: last in file order,
// else in name order.
ValueList::iterator ValueSlot(ValueList& values, std::u16string_view name, bool fileOrder) {
  if (fileOrder)
    return std::find_if(values.begin(), values.end(),
                        [&](const RegistryValue& value) { return SameName(value.name, name); });
  // Values that arrive in name order are appended after one comparison.
  if (values.empty() || CompareNames(values.back().name, name) < 0)
    return values.end();
  return std::lower_bound(values.begin(), values.end(), name,
                          [](const RegistryValue& value, std::u16string_view wanted) {
                            return CompareNames(value.name, wanted) < 0;
                          });
}

bool Holds(const ValueList& values, ValueList::iterator slot,
           std::u16string_view name) {
  return slot != values.end() && SameName(slot->name, name);
}

// Adds the value, or gives the one of that name its type and data.
void Store(ValueList& values, RegistryValue&& value, bool fileOrder) {
  auto slot = ValueSlot(values, value.name, fileOrder);
  // When a name comes twice, the later type and data win, but the value keeps its first place and
  // spelling.
  if (Holds(values, slot, value.name)) {
    slot->type = value.type;
    slot->data = std::move(value.data);
  } else {
    values.insert(slot, std::move(value));
  }
}

}  // namespace

std::vector<RegistryValue>& RegistryKey::Values() const {
  std::optional<ValueList>& values = TheExtra().values;
  if (!values) {
    // Read into a list of its own, so that if the source throws, the values stay unset and the
    // next call reads them again. Blocks are taken in the order they were added, so a later one
    // overrides an earlier one.
    ValueList read;
    for (size_t i = 0; i < BlockCount(); ++i) {
      valueSource_->ForEachValue(BlockAt(i), [&](RegistryValue& value) {
        Store(read, std::move(value), KeepsFileOrder());
      });
    }
    values = std::move(read);
  }
  return *values;
}

// The pointer leads into the key's list of values, so adding or deleting a value, or AddBlock, can
// end its validity.
const RegistryValue* RegistryKey::FindValue(std::u16string_view name) const {
  ValueList& values = Values();
  auto slot = ValueSlot(values, name, KeepsFileOrder());
  return Holds(values, slot, name) ? &*slot : nullptr;
}

void RegistryKey::SetValue(std::u16string_view name, uint32_t type, std::string data,
                           size_t position) {
  ValueList& values = Values();
  auto slot = ValueSlot(values, name, KeepsFileOrder());
  const bool exists = Holds(values, slot, name);
  if (exists && slot->type == type && slot->data == data)
    return;  // setting the same data is no change, as in Wine
  // Only a new value in file order takes the position asked for; one at or past the end leaves the
  // slot at the end.
  if (!exists && KeepsFileOrder() && position < values.size())
    slot = values.begin() + static_cast<std::ptrdiff_t>(position);
  RegistryValue value{std::u16string(name), type, std::move(data)};
  // The record takes a copy before the data is moved into the list, and the position is worked out
  // before the insertion makes the slot invalid.
  Record({RegistryChange::Kind::kValueSet, {}, {}, value, static_cast<size_t>(slot - values.begin())});
  if (exists) {
    slot->type = value.type;
    slot->data = std::move(value.data);
  } else {
    values.insert(slot, std::move(value));
  }
  MarkChanged();
}

bool RegistryKey::DeleteValue(std::u16string_view name) {
  ValueList& values = Values();
  auto slot = ValueSlot(values, name, KeepsFileOrder());
  if (!Holds(values, slot, name)) return false;
  // The value is copied into the record before it is erased.
  Record({RegistryChange::Kind::kValueRemoved, {}, {}, *slot, static_cast<size_t>(slot - values.begin())});
  values.erase(slot);
  MarkChanged();
  return true;
}

// Subkeys still deferred are not made for this, since a key that does not exist yet cannot have
// been changed.
bool RegistryKey::HasUnsavedChanges() const {
  if (flags_ & kUnsaved) return true;
  for (const auto& key : subKeys_)
    if (key->HasUnsavedChanges()) return true;
  return false;
}

// Clears the marks only; the record of changes at the root stays.
void RegistryKey::MarkSaved() {
  flags_ &= ~kUnsaved;
  for (const auto& key : subKeys_) key->MarkSaved();
}

void RegistryKey::AddBlock(FileRange block, const ValueSource& source) {
  if (extra_) extra_->values.reset();  // read from the blocks again when asked for
  valueSource_ = &source;
  // The first block is kept in the key itself, so that a key with just one needs no Extra for it.
  // One source serves all the blocks and must live as long as they may be read.
  if (!(flags_ & kHasBlock)) {
    block_ = block;
    flags_ |= kHasBlock;
  } else {
    TheExtra().laterBlocks.push_back(block);
  }
}

// Nothing is read here. The key keeps only a pointer, so the source must outlive its use.
void RegistryKey::DeferSubKeys(const SubKeySource& source, uint32_t entry) {
  subKeySource_ = &source;
  entry_ = entry;
}

namespace {

// Calls `use` with the name of `key` as it holds it.
template <class Use>
auto WithNameOf(const RegistryKey& key, Use use) {
  const std::string_view ascii = key.AsciiName();
  // The string from Name lasts only until the call returns, so the callback must not keep the
  // view.
  return ascii.empty() ? use(std::u16string_view(key.Name())) : use(ascii);
}

}  // namespace

RegistryKey* RegistryKey::FindDeferredSubKey(std::u16string_view name) const {
  const size_t made = SlotAmongMade(name);
  // A subkey made before is returned as it is, with the changes made to it, without asking the
  // source.
  if (made < subKeys_.Size() && subKeys_[made]->CompareWith(name) == 0) return subKeys_[made];
  const std::optional<uint32_t> entry = subKeySource_->FindSubKey(entry_, name);
  if (!entry) return nullptr;
  // Made as a loaded key is, in its place among those made, none of the
  // others made with it.
  const SubKeySource* source = std::exchange(subKeySource_, nullptr);
  RegistryKey* key;
  try {
    key = &source->AddSubKey(const_cast<RegistryKey&>(*this), *entry);
  } catch (...) {
    subKeySource_ = source;
    throw;
  }
  // Put back on success too, as the other subkeys are still deferred.
  subKeySource_ = source;
  return key;
}

void RegistryKey::MakeSubKeys() const {
  // Stays null on success: from then on subKeys_ holds all the subkeys and FindSubKey searches it
  // directly.
  const SubKeySource* source = std::exchange(subKeySource_, nullptr);
  auto& self = const_cast<RegistryKey&>(*this);
  // All are made anew; each one made before takes the place of its new
  // twin, so that whoever holds it holds a key of the tree.
  const KeyList madeBefore = std::exchange(subKeys_, KeyList());
  try {
    source->AddSubKeys(self, entry_);
  } catch (...) {
    // As before this try: the next use tries again.
    while (!subKeys_.Empty()) {
      Destroy(subKeys_.Back(), Arena());
      subKeys_.Erase(subKeys_.Size() - 1);
    }
    subKeys_ = madeBefore;
    subKeySource_ = source;
    throw;
  }
  for (RegistryKey* key : madeBefore) {
    // If only B was made before and the source gives A, B, C, the new B at slot 1 is destroyed and
    // the old one put there. The slot is used without comparing, so the source must give the same
    // names again.
    const size_t slot = WithNameOf(*key, [&](auto name) { return SubKeySlot(name); });
    Destroy(subKeys_[slot], Arena());
    subKeys_.Replace(slot, key);
  }
}

FileRange RegistryKey::DeferredSubtree(uint32_t entry) const {
  return subKeySource_->Subtree(entry);
}

std::optional<FileRange> RegistryKey::UnreadSubtree() const {
  // A subkey made may have changed.
  if (subKeySource_ == nullptr || !subKeys_.Empty()) return std::nullopt;
  return subKeySource_->Subtree(entry_);
}

size_t RegistryKey::BlockCount() const {
  if (!(flags_ & kHasBlock)) return 0;
  return 1 + (extra_ ? extra_->laterBlocks.size() : 0);
}

FileRange RegistryKey::BlockAt(size_t index) const {
  // Index 2 of three blocks is laterBlocks[1]. The index must be below BlockCount.
  return index == 0 ? block_ : extra_->laterBlocks[index - 1];
}
