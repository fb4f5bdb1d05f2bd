// Fuzzes the Windows 9x/Me registry file reader and its in-place editor. The
// input is a file's bytes. A file the reader refuses must be refused with a
// PlatformError, nothing else. A file it takes must give back its bytes
// unchanged; then up to three edits chosen by the input's last bytes
// (remove a value, remove a key, add a key with a value, add a value) are
// made, and the edited bytes must read again to the tree that was meant:
// the old one with exactly those edits, in the same order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win9x/CregImage.h"
#include "PlatformError.h"
#include "Require.h"

namespace {

// A key as the tree should read: its name and values, its subkeys in order.
struct Node {
  std::string name;
  std::vector<std::string> values;  // name, type and data of each
  std::vector<Node> subkeys;
};

std::string ValueText(std::string_view name, uint32_t type, std::string_view data) {
  return std::string(name) + '\0' + std::to_string(type) + '\0' + std::string(data);
}

Node NodeOf(const CregImage& hive, CregImage::KeyIndex key) {
  Node node{std::string(hive.Name(key)), {}, {}};
  for (size_t i = 0; i < hive.ValueCount(key); ++i) {
    const CregValue value = hive.Value(key, i);
    node.values.push_back(ValueText(value.name, value.type, value.data));
  }
  for (CregImage::KeyIndex subkey : hive.SubKeys(key)) node.subkeys.push_back(NodeOf(hive, subkey));
  return node;
}

bool operator==(const Node& a, const Node& b) {
  return a.name == b.name && a.values == b.values && a.subkeys == b.subkeys;
}

// Each key of the hive with the node of the expected tree that stands for
// it, in tree order; `path` holds the subkey positions from the root.
struct Place {
  CregImage::KeyIndex key;
  std::vector<size_t> path;
};

void Places(const CregImage& hive, CregImage::KeyIndex key, std::vector<size_t>& path,
            std::vector<Place>& places) {
  places.push_back({key, path});
  for (size_t i = 0; i < hive.SubKeys(key).size(); ++i) {
    path.push_back(i);
    Places(hive, hive.SubKeys(key)[i], path, places);
    path.pop_back();
  }
}

Node& NodeAt(Node& root, const std::vector<size_t>& path) {
  Node* node = &root;
  for (size_t i : path) node = &node->subkeys[i];
  return *node;
}

// Makes one edit, chosen by `choice`, to the hive and to the expected tree.
void Edit(CregImage& hive, Node& expected, uint32_t choice) {
  std::vector<Place> places;
  std::vector<size_t> path;
  Places(hive, CregImage::kRoot, path, places);
  const Place& place = places[choice % places.size()];
  Node& node = NodeAt(expected, place.path);
  const std::string text = "Fuzz " + std::to_string(choice % 1000);
  switch ((choice >> 16) % 4) {
    case 0:
      if (hive.ValueCount(place.key) > 0) {
        const size_t index = (choice >> 8) % hive.ValueCount(place.key);
        hive.DeleteValue(place.key, index);
        node.values.erase(node.values.begin() + static_cast<std::ptrdiff_t>(index));
        return;
      }
      [[fallthrough]];
    case 1:
      if (place.key != CregImage::kRoot) {
        hive.DeleteKey(place.key);
        Node& parent = NodeAt(expected, {place.path.begin(), place.path.end() - 1});
        parent.subkeys.erase(parent.subkeys.begin() + static_cast<std::ptrdiff_t>(place.path.back()));
        return;
      }
      [[fallthrough]];
    case 2: {
      // Anywhere among its siblings, the end included.
      const size_t position = (choice >> 8) % (node.subkeys.size() + 1);
      const CregImage::KeyIndex added = hive.AddKey(place.key, text, position);
      const std::string data(choice % 300, 'd');
      hive.AddValue(added, "", 1, data);
      node.subkeys.insert(node.subkeys.begin() + static_cast<std::ptrdiff_t>(position),
                          Node{text, {ValueText("", 1, data)}, {}});
      return;
    }
    default: {
      if (place.key == CregImage::kRoot) return;
      const size_t position = (choice >> 8) % (node.values.size() + 1);
      hive.AddValue(place.key, text, 3, std::string(choice % 700, 'v'), position);
      node.values.insert(node.values.begin() + static_cast<std::ptrdiff_t>(position),
                         ValueText(text, 3, std::string(choice % 700, 'v')));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::optional<CregImage> hive;
  try {
    hive.emplace(input, "fuzz.dat");
  } catch (const PlatformError&) {
    return 0;  // refused, with a message: what must happen to a file that is not sound
  }
  Require(hive->Bytes() == input, "an unchanged hive gives other bytes");
  Node expected = NodeOf(*hive, CregImage::kRoot);
  for (size_t edit = 0; edit < 3 && edit * 4 + 4 <= size; ++edit) {
    const uint8_t* choice = data + size - edit * 4 - 4;
    Edit(*hive, expected, static_cast<uint32_t>(choice[0] | choice[1] << 8 | choice[2] << 16 |
                                                static_cast<uint32_t>(choice[3]) << 24));
  }
  Require(NodeOf(*hive, CregImage::kRoot) == expected, "the edited hive is not the tree meant");
  try {
    const CregImage again(hive->Bytes(), "fuzz.dat");
    Require(NodeOf(again, CregImage::kRoot) == expected, "an edited file reads to another tree");
  } catch (const PlatformError& error) {
    Require(false, std::string("an edited file is refused: ") + error.what());
  }
  return 0;
}
