/*
 * Describes each kind of machine as a table of texts, flags and two functions, one that opens an
 * installation from an address and one that recognizes an installation already open. Code
 * elsewhere can then go through the table instead of naming the classes. RecordKind writes an
 * installation's kind, with its partition if it has one, as a single string, and ReadRecordKind
 * takes that string apart again, so the two must change together.
 */
#include "MachineKind.h"

#include <typeinfo>

#include "MachineAddress.h"
#include "PlatformError.h"
#include "image/ImageInstallation.h"
#include "win9x/Win9xInstallation.h"
#include "wine/WinePrefix.h"

namespace {

// Compares the exact dynamic type, so a class derived from Kind does not match and needs a kind of
// its own.
template <class Kind>
bool Holds(const Installation& installation) {
  return typeid(installation) == typeid(Kind);
}

constexpr std::string_view kPartitionInfix = "-partition-";

}  // namespace

const MachineKind kWinePrefixKind = {
    .recordName = "wine",
    .jsonName = "wine-prefix",
    .label = "Wine prefix",
    .option = "--prefix",
    .oneFile = false,
    .takesUser = false,
    .takesPartition = false,
    .ansiRegistry = false,
    .howToNameAnother =
        "To clean another Wine prefix, start the program without --prefix to choose among those "
        "it finds, or name its folder:\nquorel-cleanup --prefix /path/to/prefix",
    .open = [](const MachineAddress& address, const Environment& environment) -> std::unique_ptr<Installation> {
      return std::make_unique<WinePrefix>(address.folder, FileSystem::Host(), UserFolders::Of(environment),
                                          environment.clock);
    },
    .holds = Holds<WinePrefix>,
};

// Its open passes on the folder and user only; a partition in the address has no effect, in
// keeping with takesPartition.
const MachineKind kWin9xDriveKind = {
    .recordName = "win9x",
    .jsonName = "win9x-drive",
    .label = "Windows 9x drive",
    .option = "--drive",
    .oneFile = false,
    .takesUser = true,
    .takesPartition = false,
    .ansiRegistry = true,
    .howToNameAnother =
        "To clean another Windows 9x drive, name its folder:\nquorel-cleanup --drive /path/to/drive\n"
        "(A virtual machine's disk image is cleaned with --image FILE.)",
    .open = [](const MachineAddress& address, const Environment&) -> std::unique_ptr<Installation> {
      return std::make_unique<Win9xInstallation>(address.folder, address.user);
    },
    .holds = Holds<Win9xInstallation>,
};

const MachineKind kDiskImageKind = {
    .recordName = "image",
    .jsonName = "win9x-image",
    .label = "Windows 9x disk image",
    .option = "--image",
    .oneFile = true,
    .takesUser = true,
    .takesPartition = true,
    .ansiRegistry = true,
    .howToNameAnother =
        "To clean another Windows 9x virtual machine, name its disk image:\n"
        "quorel-cleanup --image /path/to/disk.img",
    .open = [](const MachineAddress& address, const Environment&) -> std::unique_ptr<Installation> {
      return std::make_unique<ImageInstallation>(address.folder, address.partition, address.user);
    },
    .holds = Holds<ImageInstallation>,
};

std::span<const MachineKind* const> MachineKinds() {
  // KindOf and ReadRecordKind search this list, so a kind left out of it can be neither recognized
  // nor read back from a record.
  static const MachineKind* const kinds[] = {&kWinePrefixKind, &kWin9xDriveKind, &kDiskImageKind};
  return kinds;
}

const MachineKind& KindOf(const Installation& installation) {
  for (const MachineKind* kind : MachineKinds())
    if (kind->holds(installation)) return *kind;
  throw PlatformError(std::string("no machine kind describes ") + typeid(installation).name());
}

std::string RecordKind(const Installation& installation) {
  std::string name = KindOf(installation).recordName;
  // The partition is added only when the installation names one: "image" alone, or
  // "image-partition-2" for partition 2.
  if (const std::optional<int> partition = installation.Partition())
    name += std::string(kPartitionInfix) + std::to_string(*partition);
  return name;
}

std::optional<RecordedKind> ReadRecordKind(std::string_view recordKind) {
  for (const MachineKind* kind : MachineKinds()) {
    const std::string_view name = kind->recordName;
    if (recordKind == name) return RecordedKind{kind, std::nullopt};
    // A suffix is considered only for kinds that take a partition, so "wine-partition-1" matches
    // nothing.
    if (!kind->takesPartition || !recordKind.starts_with(name)) continue;
    const std::string_view rest = recordKind.substr(name.size());
    // Exactly one digit from 1 to 4 may follow the infix. For "image-partition-2" the rest is
    // "-partition-2", 12 characters against 11 + 1, and '2' - '0' gives 2; "image-partition-12" is
    // one character too long and is refused.
    if (rest.size() == kPartitionInfix.size() + 1 && rest.starts_with(kPartitionInfix) &&
        rest.back() >= '1' && rest.back() <= '4')
      return RecordedKind{kind, rest.back() - '0'};
  }
  return std::nullopt;
}
