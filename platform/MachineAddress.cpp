#include "MachineAddress.h"

#include "image/ImageInstallation.h"
#include "win9x/Win9xInstallation.h"
#include "wine/WinePrefix.h"

std::string InstallationFolder(const MachineAddress& address) {
  if (!address.driveFolder.empty()) return address.driveFolder;
  if (!address.imageFile.empty()) return address.imageFile;
  return address.prefixFolder.value_or(WinePrefix::DefaultFolder());
}

std::string InstallationName(const MachineAddress& address) {
  if (!address.imageFile.empty()) return "the Windows 9x disk image " + address.imageFile;
  return (address.driveFolder.empty() ? "the Wine prefix in " : "the Windows 9x drive in ") +
         InstallationFolder(address);
}

std::unique_ptr<Installation> OpenInstallation(const MachineAddress& address) {
  if (!address.driveFolder.empty())
    return std::make_unique<Win9xInstallation>(address.driveFolder, address.user);
  if (!address.imageFile.empty())
    return std::make_unique<ImageInstallation>(address.imageFile, address.partition, address.user);
  return std::make_unique<WinePrefix>(InstallationFolder(address));
}

MachineAddress AddressFor(const std::string& kind, const std::string& folder,
                          const std::string& user) {
  MachineAddress address;
  if (kind == "win9x") {
    address.driveFolder = folder;
    address.user = user;
  } else if (kind.starts_with("image")) {
    address.imageFile = folder;
    address.user = user;
    if (kind.starts_with("image-partition-")) address.partition = kind.back() - '0';
  } else {
    address.prefixFolder = folder;
  }
  return address;
}
