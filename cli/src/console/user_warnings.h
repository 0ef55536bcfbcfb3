#pragma once
// Warnings the user must act on, printed on standard error when the log
// does not show them: "Warning: " and the text, one line each.

#include <cstdio>
#include <mutex>
#include <string>

#include "logging/log.h"

namespace cli {

// "Warning: step 1 (Booklet): ..." without its line break; control
// characters in the text are escaped, so that it stays one line.
std::string format_user_warning(const corvel::logging::Record& record);

class UserWarningPrinter : public corvel::logging::Sink {
 public:
  explicit UserWarningPrinter(std::FILE* out) : out_(out) {}

  void write(const corvel::logging::Record& record) override;

 private:
  std::mutex mutex_;  // keeps the lines of concurrent warnings whole
  std::FILE* out_;
};

// Prints the user warnings on standard error for the life of the process.
void install_user_warning_printer();

}  // namespace cli
