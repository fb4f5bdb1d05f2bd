// FatAttributes are a FAT entry's attribute bits as the mtools name them:
// R (read-only), H (hidden), S (system), A (archive). In a host folder that
// holds copies of a drive's files they are carried by each copy's permission
// bits, the way Samba maps them: read-only is a file without its owner's
// write bit, archive its owner's execute bit, system its group's execute bit,
// hidden its others'. A folder keeps its owner's bits (it must stay open to
// us) and carries S and H alone. So the attributes go wherever a file's mode
// goes: through a registry file saved anew, an undo record, a file put back.
#ifndef QUOREL_PLATFORM_IMAGE_FAT_ATTRIBUTES_H_
#define QUOREL_PLATFORM_IMAGE_FAT_ATTRIBUTES_H_

#include <sys/types.h>

#include <string>

// The letters of those bits that are set, in the order "AHRS"; unknown
// letters are left out.
using FatAttributes = std::string;

// The mode of a copy that carries `attributes`.
mode_t ModeCarrying(const FatAttributes& attributes, bool isFolder);
// The attributes the mode of a copy carries.
FatAttributes AttributesCarriedBy(mode_t mode, bool isFolder);

#endif  // QUOREL_PLATFORM_IMAGE_FAT_ATTRIBUTES_H_
