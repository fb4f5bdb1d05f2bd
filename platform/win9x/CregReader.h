// CregReader checks the bytes of a Windows 9x/Me registry file and indexes
// them (see CregTree). It refuses, with one PlatformError
// "<file>: <what> at 0x<offset>: <problem>", every file whose structure it
// cannot trust for reading or for editing in place: a wrong signature or
// version, sizes or offsets out of range, a cut file, a key tree with loops
// or shared children, a key whose record is missing or shared, records or
// key entries that overlap, broken free lists. It reads any bytes without
// crashing. Name hashes, the header's unknown fields and the leftovers of
// freed space are not checked: readers do not use them.
#ifndef QUOREL_PLATFORM_WIN9X_CREG_READER_H_
#define QUOREL_PLATFORM_WIN9X_CREG_READER_H_

#include <string>
#include <string_view>

#include "win9x/CregTree.h"

namespace creg {

// The index of `bytes`, the content of the file `fileName`.
CregTree ReadCregTree(std::string_view bytes, const std::string& fileName);

}  // namespace creg

#endif  // QUOREL_PLATFORM_WIN9X_CREG_READER_H_
