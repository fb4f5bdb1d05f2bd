// Conversion between UTF-16 and UTF-8, the encoding of file names on the host
// disk. Neither direction fails: an unpaired surrogate, and each byte of a
// sequence that is not UTF-8, become U+FFFD, a character no ANSI code page
// holds, so such a name never equals one the engine can spell.
#ifndef QUOREL_PLATFORM_TEXT_UTF8_H_
#define QUOREL_PLATFORM_TEXT_UTF8_H_

#include <string>
#include <string_view>

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

#endif  // QUOREL_PLATFORM_TEXT_UTF8_H_
