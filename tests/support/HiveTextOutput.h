// HiveTextOutput collects what HiveWriter writes into a string, reading the
// unchanged ranges from the file the keys were loaded from.
#ifndef QUOREL_TESTS_SUPPORT_HIVE_TEXT_OUTPUT_H_
#define QUOREL_TESTS_SUPPORT_HIVE_TEXT_OUTPUT_H_

#include <string>
#include <string_view>

#include "wine/HiveFile.h"
#include "wine/HiveWriter.h"

class HiveTextOutput : public HiveWriter::Output {
 public:
  HiveTextOutput(const HiveFile& file, std::string& text) : file_(file), text_(text) {}
  void Copy(FileRange range) override { text_ += file_.Read(range); }
  void Write(std::string_view text) override { text_ += text; }

 private:
  const HiveFile& file_;
  std::string& text_;
};

#endif  // QUOREL_TESTS_SUPPORT_HIVE_TEXT_OUTPUT_H_
