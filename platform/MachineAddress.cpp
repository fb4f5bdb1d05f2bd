/*
 * Turns an address into words, an installation or a default by asking the MachineKind it points
 * to, so that little here depends on which kind it is.
 */
#include "MachineAddress.h"

#include "PlatformError.h"
#include "wine/WinePrefix.h"

const MachineKind& KindOf(const MachineAddress& address) {
  return address.kind != nullptr ? *address.kind : kWinePrefixKind;
}

void NameDefault(MachineAddress& address, const Environment& environment) {
  if (address.kind != nullptr) return;
  // Only the kind and folder are filled in, and an address that already has a kind keeps its
  // folder, even an empty one.
  address.kind = &kWinePrefixKind;
  address.folder = WinePrefix::DefaultFolder(environment);
}

std::string InstallationFolder(const MachineAddress& address) { return address.folder; }

std::string InstallationName(const MachineAddress& address) {
  const MachineKind& kind = KindOf(address);
  return std::string("the ") + kind.label + (kind.oneFile ? " " : " in ") + InstallationFolder(address);
}

std::unique_ptr<Installation> OpenInstallation(const MachineAddress& address,
                                               const Environment& environment) {
  return KindOf(address).open(address, environment);
}

MachineAddress AddressFor(const std::string& kind, const std::string& folder,
                          const std::string& user) {
  const std::optional<RecordedKind> recorded = ReadRecordKind(kind);
  if (!recorded) throw PlatformError("no such machine kind: " + kind);
  MachineAddress address{recorded->kind, folder, recorded->partition, {}};
  // A user recorded with a kind that takes none is dropped: "wine" with a user gives an address
  // without one.
  if (recorded->kind->takesUser) address.user = user;
  return address;
}
