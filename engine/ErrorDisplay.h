// ErrorDisplay is the front end's standard error display: a message box in the
// wizard, a line on standard error in the headless front end. The engine shows
// the errors it handles itself through it. Messages, like those of every
// PlatformError, are UTF-8 text.
#ifndef QUOREL_ENGINE_ERROR_DISPLAY_H_
#define QUOREL_ENGINE_ERROR_DISPLAY_H_

#include <string>

class ErrorDisplay {
 public:
  virtual ~ErrorDisplay() = default;
  virtual void ShowError(const std::string& message) = 0;
};

#endif  // QUOREL_ENGINE_ERROR_DISPLAY_H_
