// Whether a file or folder may be believed, the way ssh and sudo judge their
// own: it must belong to the user we run as, and no one else (group or
// others) may write it. Run as root, a record that another user could edit
// would make root put back whatever bytes, modes and owners that user chose.
#ifndef QUOREL_PLATFORM_FILE_TRUST_H_
#define QUOREL_PLATFORM_FILE_TRUST_H_

#include <sys/stat.h>

#include <string>

// Empty when the entry that `status` describes is trusted; else why not:
// "it belongs to user 1000" or "its group or others can write it".
std::string WhyNotTrusted(const struct stat& status);

#endif  // QUOREL_PLATFORM_FILE_TRUST_H_
