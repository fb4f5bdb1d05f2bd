// ErrorDisplay is the front end's standard error display: a message box in the
// wizard, a line on standard error in the headless front end. The engine shows
// the errors it handles itself through it; the message is ANSI text in the
// machine's code page.
#ifndef QUOREL_ENGINE_ERROR_DISPLAY_H_
#define QUOREL_ENGINE_ERROR_DISPLAY_H_

#include <string>

class ErrorDisplay {
 public:
  virtual ~ErrorDisplay() = default;
  virtual void ShowError(const std::string& message) = 0;
};

#endif  // QUOREL_ENGINE_ERROR_DISPLAY_H_
