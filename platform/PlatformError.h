// PlatformError is the one exception class of the platform layer. It stands in
// for the class library's exceptions: it carries the message that the standard
// error display shows, in UTF-8 (a host path or a registry name in it reads
// the same in every front end), and nothing else.
#ifndef QUOREL_PLATFORM_PLATFORM_ERROR_H_
#define QUOREL_PLATFORM_PLATFORM_ERROR_H_

#include <stdexcept>
#include <string>

class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const std::string& message)
      : std::runtime_error(message) {}
};

#endif  // QUOREL_PLATFORM_PLATFORM_ERROR_H_
