#pragma once
// Warnings the user must act on, shown once each: in the log when the log
// takes warnings, else on standard error, "Warning: " and the text, one
// line each. Every one of them is kept too, as it was shown, for the
// manifest's "warnings".

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "logging/log.h"

namespace cli {

// The text of a user warning as it is shown and kept: the record's message
// with its control characters escaped, so that it stays one line.
std::string user_warning_text(const corvel::logging::Record& record);

// "Warning: step 1 (Booklet): ..." without its line break.
std::string format_user_warning(const corvel::logging::Record& record);

// Keeps the text of every user warning, in the order they were made.
class UserWarningList : public corvel::logging::Sink {
 public:
  void write(const corvel::logging::Record& record) override;
  std::vector<std::string> texts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// The user-warning sink: hands each warning to `kept` (when given), then
// shows it as a WARN record of the log when the log takes warnings, else
// prints its line on `out`.
class UserWarningPrinter : public corvel::logging::Sink {
 public:
  explicit UserWarningPrinter(std::FILE* out, UserWarningList* kept = nullptr)
      : out_(out), kept_(kept) {}

  void write(const corvel::logging::Record& record) override;

 private:
  std::mutex mutex_;  // keeps the lines of concurrent warnings whole
  std::FILE* out_;
  UserWarningList* kept_;
};

// Shows the user warnings (in the log or on standard error) for the life of
// the process, and keeps them all.
void install_user_warning_printer();

// The texts of the user warnings shown since install_user_warning_printer,
// in order, each as its line shows it after "Warning: " (or as the log's
// WARN record gives it): the count lines of warnings not shown included.
std::vector<std::string> shown_user_warnings();

}  // namespace cli
