#pragma once
// Logging facade: records with a level, a target ("corvel::cos::doc") and a
// message go to one installed sink. With no sink installed nothing is
// formatted: callers check enabled() before building costly messages. While
// a repair tally is current (logging/repair_tally.h) warnings and errors are
// made whatever the log takes, so that they are counted.
//
// User warnings are the few warnings a reader of the output must act on,
// shown whether or not a log is kept: user_warn hands each one to the
// user-warning sink, which shows it as it sees fit (in the log when the log
// takes warnings, or elsewhere), or, with no such sink installed, makes it
// a WARN record of the log. No repair tally counts them.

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

// Whether the installed sink takes records of that level.
inline bool log_takes(Level level) {
  extern std::atomic<std::uint8_t> g_max_level;
  return static_cast<std::uint8_t>(level) <= g_max_level.load(std::memory_order_relaxed);
}

// Whether a repair tally is current on this thread.
bool counting_repairs();

// Whether a record of that level is wanted: by the log, or (warnings and
// errors) by the current repair tally. Only the warning path pays for the
// second question.
inline bool enabled(Level level) {
  if (log_takes(level)) return true;
  return (level == Level::Warn || level == Level::Error) && counting_repairs();
}

// Counts the record in the current repair tally (warnings and errors of
// corvel targets), then hands it to the sink when the log takes its level.
void write(Level level, std::string_view target, std::string message);

inline void error(std::string_view target, std::string message) {
  if (enabled(Level::Error)) write(Level::Error, target, std::move(message));
}
inline void warn(std::string_view target, std::string message) {
  if (enabled(Level::Warn)) write(Level::Warn, target, std::move(message));
}
// Records that say nothing is wrong with the input being read (a version or
// a filter the library does not handle, a file it could not clean up): the
// log shows them, no repair tally counts them.
void error_uncounted(std::string_view target, std::string message);
void warn_uncounted(std::string_view target, std::string message);
// A warning the user must act on: a record for the user-warning sink when
// one is installed, else a WARN record of the log (uncounted) when the log
// takes warnings.
void user_warn(std::string_view target, std::string message);

// Installs the sink that gets every user warning (nullptr: none, and user
// warnings go to the log). The sink must outlive its installation.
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
