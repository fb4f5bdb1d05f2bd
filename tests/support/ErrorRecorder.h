// An error display that keeps the messages it was asked to show.
#ifndef QUOREL_TESTS_SUPPORT_ERROR_RECORDER_H_
#define QUOREL_TESTS_SUPPORT_ERROR_RECORDER_H_

#include <string>
#include <vector>

#include "engine/ErrorDisplay.h"

class ErrorRecorder : public ErrorDisplay {
 public:
  void ShowError(const std::string& message) override { messages_.push_back(message); }
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
};

#endif  // QUOREL_TESTS_SUPPORT_ERROR_RECORDER_H_
