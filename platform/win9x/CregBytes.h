// Little-endian integers at byte offsets of a file's bytes. The caller has
// checked that the bytes are there.
#ifndef QUOREL_PLATFORM_WIN9X_CREG_BYTES_H_
#define QUOREL_PLATFORM_WIN9X_CREG_BYTES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace creg {

inline uint16_t ReadU16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               static_cast<uint8_t>(bytes[at + 1]) << 8);
}

inline uint32_t ReadU32(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(ReadU16(bytes, at)) |
         static_cast<uint32_t>(ReadU16(bytes, at + 2)) << 16;
}

inline void WriteU16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

inline void WriteU32(std::string& bytes, size_t at, uint32_t value) {
  WriteU16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
  WriteU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace creg

#endif  // QUOREL_PLATFORM_WIN9X_CREG_BYTES_H_
