/*
 * Turns log records into single text lines and writes them to the stream the logger was given.
 * ConsoleLogger::write stamps a record with the current time, has format_log_line build the text,
 * and takes the mutex only for the output. Whether to colour is fixed when the logger is
 * constructed; colour_allowed can work that out beforehand from environment lookups such as
 * process_env.
 */
#include "console/console_logger.h"

#include <time.h>

#include <cstdlib>

namespace cli {
namespace {

using corvel::logging::Level;

constexpr std::string_view kReset = "\x1b[0m";

// The colour of a level word; TRACE has none.
std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Error:
      return "\x1b[31m";
    case Level::Warn:
      return "\x1b[33m";
    case Level::Info:
      return "\x1b[36m";
    case Level::Debug:
      return "\x1b[35m";
    case Level::Trace:
    case Level::Off:
      break;
  }
  // An empty result tells format_log_line to write the word plain and padded.
  return {};
}

std::string format_local_time(std::chrono::system_clock::time_point when) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto since_epoch = duration_cast<milliseconds>(when.time_since_epoch()).count();
  time_t seconds = static_cast<time_t>(since_epoch / 1000);
  long millis = static_cast<long>(since_epoch % 1000);
  // Division truncates toward zero, so times before 1970 leave a negative remainder. For -1 ms,
  // seconds 0 and millis -1 become -1 and 999.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  struct tm local {};
  localtime_r(&seconds, &local);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d,%03ld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  return buffer;
}

}  // namespace

std::optional<std::string> process_env(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise. An unset variable
  // gives nullopt, while one set to nothing gives an empty string.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool colour_allowed(const EnvLookup& env, bool is_terminal) {
  // The order decides conflicts: a non-empty NO_COLOR wins even when CLICOLOR_FORCE is set.
  std::optional<std::string> no_colour = env("NO_COLOR");
  if (no_colour && !no_colour->empty()) return false;
  std::optional<std::string> force = env("CLICOLOR_FORCE");
  if (force && !force->empty() && *force != "0") return true;
  std::optional<std::string> clicolour = env("CLICOLOR");
  if (clicolour && *clicolour == "0") return false;
  return is_terminal;
}

std::string format_log_line(const corvel::logging::Record& record,
                            std::chrono::system_clock::time_point when, bool colour) {
  std::string line = format_local_time(when);
  line += ' ';
  const std::string_view word = corvel::logging::level_word(record.level);
  const std::string_view code = colour ? level_colour(record.level) : std::string_view();
  if (code.empty()) {
    // The field is five wide; a coloured word already fills it with its codes.
    line += word;
    // Plain WARN gets one space, so its bracket lines up with that of ERROR. The test also keeps
    // the unsigned subtraction from wrapping on longer words.
    if (word.size() < 5) line.append(5 - word.size(), ' ');
  } else {
    line += code;
    line += word;
    line += kReset;
  }
  line += " [";
  line += record.target;
  line += "] ";
  line += record.message;
  return line;
}

void ConsoleLogger::write(const corvel::logging::Record& record) {
  std::string line = format_log_line(record, std::chrono::system_clock::now(), colour_);
  // The break joins the line before the single write under the lock, so another record cannot land
  // between them.
  line += '\n';
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

}  // namespace cli
