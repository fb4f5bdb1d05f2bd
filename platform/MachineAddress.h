// Which machine to clean: a Wine prefix, or a Windows 95/98/Me drive C:, as
// a folder or in a virtual machine's disk image, with one of its user
// profiles. The command line, the finder, the wizard
// and an undo record each name a machine this way; OpenInstallation loads it.
#ifndef QUOREL_PLATFORM_MACHINE_ADDRESS_H_
#define QUOREL_PLATFORM_MACHINE_ADDRESS_H_

#include <memory>
#include <optional>
#include <string>

#include "Environment.h"
#include "Installation.h"
#include "MachineKind.h"

struct MachineAddress {
  // None: the address names no machine; NameDefault makes it the default.
  const MachineKind* kind = nullptr;
  std::string folder;            // the machine's folder (a disk image: its file)
  std::optional<int> partition;  // the image's partition; none: its first FAT one
  std::string user;              // the drive's user profile
};

// The kind the address names: the default is a Wine prefix.
const MachineKind& KindOf(const MachineAddress& address);

// Makes an address that names no machine name the Wine prefix the user
// means (see WinePrefix::DefaultFolder).
void NameDefault(MachineAddress& address, const Environment& environment);

// The folder of the installation the address names (an image: its file).
std::string InstallationFolder(const MachineAddress& address);

// What the address names, in words for a message: "the Wine prefix in DIR",
// "the Windows 9x drive in DIR" or "the Windows 9x disk image FILE".
std::string InstallationName(const MachineAddress& address);

// The address of the machine of a record's kind (see RecordKind), folder and
// user. Throws PlatformError when the kind is none of ours.
MachineAddress AddressFor(const std::string& kind, const std::string& folder,
                          const std::string& user);

// Loads the installation the address names, for the user `environment`
// describes. Throws PlatformError when it cannot be cleaned; nothing is
// changed then.
std::unique_ptr<Installation> OpenInstallation(const MachineAddress& address,
                                               const Environment& environment);

#endif  // QUOREL_PLATFORM_MACHINE_ADDRESS_H_
