/*
 * Routes each user warning to a kept list and then to one visible place, the log or the printer's
 * stream. The list and the printer each guard their own state with a mutex, so threads may warn at
 * the same time.
 */
#include "console/user_warnings.h"

#include "text/escaped_text.h"

namespace cli {
namespace {

// Worker threads may warn until the very end: never destroyed.
UserWarningList& kept_warnings() {
  static UserWarningList* list = new UserWarningList();
  return *list;
}

}  // namespace

std::string user_warning_text(const corvel::logging::Record& record) {
  return corvel::escape_controls(record.message);
}

std::string format_user_warning(const corvel::logging::Record& record) {
  return "Warning: " + user_warning_text(record);
}

void UserWarningPrinter::write(const corvel::logging::Record& record) {
  if (kept_ != nullptr) kept_->write(record);
  if (corvel::logging::log_takes(corvel::logging::Level::Warn)) {
    corvel::logging::warn_uncounted(record.target, record.message);
    return;
  }
  // The line is built before the lock is taken, which then covers just the output.
  std::string line = format_user_warning(record);
  line += '\n';
  std::lock_guard lock(mutex_);
  // The program's own lines on standard output come first where both show.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void UserWarningList::write(const corvel::logging::Record& record) {
  std::string text = user_warning_text(record);
  std::lock_guard lock(mutex_);
  texts_.push_back(std::move(text));
}

std::vector<std::string> UserWarningList::texts() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so later warnings cannot disturb the caller's vector.
  return texts_;
}

void install_user_warning_printer() {
  // The printer holds a pointer to the list, which is safe to keep because neither is ever
  // destroyed.
  static UserWarningPrinter* printer = new UserWarningPrinter(stderr, &kept_warnings());
  corvel::logging::install_user_warnings(printer);
}

std::vector<std::string> shown_user_warnings() { return kept_warnings().texts(); }

}  // namespace cli
