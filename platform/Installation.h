// Installation is a Windows installation on disk that a front end cleans: a
// Wine prefix, or a Windows drive C:. It loads the Machine from its files and
// writes back the registry files that a real run changed.
#ifndef QUOREL_PLATFORM_INSTALLATION_H_
#define QUOREL_PLATFORM_INSTALLATION_H_

#include <string>

#include "Machine.h"

class Installation {
 public:
  virtual ~Installation() = default;

  // The host folder the installation was opened from.
  virtual const std::string& Folder() const = 0;
  // The machine as last loaded; Refresh may replace it.
  virtual Machine& machine() = 0;

  // Loads the machine again when a registry file changed on disk since it was
  // loaded or saved, so that a run never works on, or saves, a stale registry.
  virtual void Refresh() = 0;
  // Readies the installation for a real run. Throws PlatformError when it is
  // in use and a real run would be lost or do harm; otherwise holds it until
  // destroyed.
  virtual void ClaimForRealRun() = 0;
  // Writes back each registry file that changed since loading. Throws
  // PlatformError; a file that could not be written still holds what it held.
  virtual void SaveChanges() = 0;
};

#endif  // QUOREL_PLATFORM_INSTALLATION_H_
