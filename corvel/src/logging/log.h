#pragma once
// Logging facade: records with a level, a target ("corvel::cos::doc") and a
// message go to one installed sink. With no sink installed nothing is
// formatted: callers check enabled() before building costly messages.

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
};

}  // namespace corvel::logging
