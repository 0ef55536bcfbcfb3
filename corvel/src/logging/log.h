#pragma once
// Logging facade: records with a level, a target ("corvel::cos::doc") and a
// message go to one installed sink. With no sink installed nothing is
// formatted: callers check enabled() before building costly messages.
//
// A few warnings the user must act on (pages cut off by their cell, a key
// the steps do not have) are shown whether or not a log is kept: user_warn
// logs them as WARN records when the log takes warnings, and otherwise hands
// them to the user-warning sink, which the program prints on standard error.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvel::logging {

enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_word(Level level);

struct Record {
  Level level;
  std::string target;
  std::string message;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Called from any thread; implementations serialise their own output.
  virtual void write(const Record& record) = 0;
};

// Installs the sink for records up to `max_level` (nullptr or Off: none).
// The sink must outlive its installation.
void install(Sink* sink, Level max_level);
Level max_level();

inline bool enabled(Level level) {
  extern std::atomic<std::uint8_t> g_max_level;
  return static_cast<std::uint8_t>(level) <= g_max_level.load(std::memory_order_relaxed);
}

void write(Level level, std::string_view target, std::string message);

inline void error(std::string_view target, std::string message) {
  if (enabled(Level::Error)) write(Level::Error, target, std::move(message));
}
inline void warn(std::string_view target, std::string message) {
  if (enabled(Level::Warn)) write(Level::Warn, target, std::move(message));
}
// A warning the user must act on: a WARN record when warnings are logged,
// else a record for the user-warning sink (when one is installed). Either
// way it is shown once.
void user_warn(std::string_view target, std::string message);

// Installs the sink for user warnings that the log does not take (nullptr:
// none). The sink must outlive its installation.
void install_user_warnings(Sink* sink);

inline void info(std::string_view target, std::string message) {
  if (enabled(Level::Info)) write(Level::Info, target, std::move(message));
}
inline void debug(std::string_view target, std::string message) {
  if (enabled(Level::Debug)) write(Level::Debug, target, std::move(message));
}
inline void trace(std::string_view target, std::string message) {
  if (enabled(Level::Trace)) write(Level::Trace, target, std::move(message));
}

// Collects records while it lives (installed at `level`, the previous sink
// restored afterwards). Tests use it to assert exact log texts.
class CaptureSink : public Sink {
 public:
  explicit CaptureSink(Level level = Level::Trace);
  // With `user_warnings`, it is the user-warning sink too while it lives.
  CaptureSink(Level level, bool user_warnings);
  ~CaptureSink() override;
  CaptureSink(const CaptureSink&) = delete;
  CaptureSink& operator=(const CaptureSink&) = delete;

  void write(const Record& record) override;
  std::vector<Record> records() const;
  // The messages of the records at exactly `level`, in order.
  std::vector<std::string> messages(Level level) const;
  bool contains(Level level, std::string_view message) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
  Sink* previous_;
  Level previous_level_;
  bool user_warnings_ = false;
  Sink* previous_user_sink_ = nullptr;
};

}  // namespace corvel::logging
