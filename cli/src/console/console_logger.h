#pragma once
// The console logger: one line per record on standard output, with the local
// time to the millisecond, the level word (coloured when the console allows
// it), the target and the message.

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "logging/log.h"

namespace cli {

// Looks up one environment variable (absent: nullopt). Tests pass their own.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

std::optional<std::string> process_env(std::string_view name);

// Whether colour codes may be written: NO_COLOR (non-empty) forbids them,
// CLICOLOR_FORCE (non-empty, not "0") demands them, CLICOLOR "0" forbids
// them, and otherwise only a terminal gets them.
bool colour_allowed(const EnvLookup& env, bool is_terminal);

// One log line without its line break, e.g.
// "2026-12-12 11:01:50,123 WARN  [corvel::cos] message".
std::string format_log_line(const corvel::logging::Record& record,
                            std::chrono::system_clock::time_point when, bool colour);

class ConsoleLogger : public corvel::logging::Sink {
 public:
  ConsoleLogger(std::FILE* out, bool colour) : out_(out), colour_(colour) {}

  void write(const corvel::logging::Record& record) override;

 private:
  std::mutex mutex_;  // keeps the lines of concurrent records whole
  std::FILE* out_;
  bool colour_;
};

}  // namespace cli
