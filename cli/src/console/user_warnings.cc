#include "console/user_warnings.h"

#include "text/escaped_text.h"

namespace cli {

std::string format_user_warning(const corvel::logging::Record& record) {
  return "Warning: " + corvel::escape_controls(record.message);
}

void UserWarningPrinter::write(const corvel::logging::Record& record) {
  std::string line = format_user_warning(record);
  line += '\n';
  std::lock_guard lock(mutex_);
  // The program's own lines on standard output come first where both show.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void install_user_warning_printer() {
  // Worker threads may warn until the very end: never destroyed.
  static UserWarningPrinter* printer = new UserWarningPrinter(stderr);
  corvel::logging::install_user_warnings(printer);
}

}  // namespace cli
