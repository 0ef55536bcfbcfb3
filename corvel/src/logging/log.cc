/*
 * Routes log records to one installed sink and user warnings to a separate one when present.
 * Ordinary records pass through write, which counts repairs before delivery, while the uncounted
 * variants go straight to deliver. The sinks and the level are process-wide atomics, and the sinks
 * are borrowed, not owned. CaptureSink swaps itself in on construction and puts the earlier state
 * back on destruction.
 */
#include "logging/log.h"

#include "logging/repair_tally.h"

namespace corvel::logging {

std::atomic<std::uint8_t> g_max_level{0};

namespace {
std::atomic<Sink*> g_sink{nullptr};
std::atomic<Sink*> g_user_sink{nullptr};

void deliver(Level level, std::string_view target, std::string message) {
  Sink* sink = g_sink.load();
  // The level is checked again here because a repair tally lets warnings and errors through that
  // the log does not take.
  if (sink == nullptr || !log_takes(level)) return;
  sink->write(Record{level, std::string(target), std::move(message)});
}
}  // namespace

std::string_view level_word(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "OFF";
}

void install(Sink* sink, Level level) {
  g_sink.store(sink);
  // Without a sink the level drops to 0, below Error, so log_takes refuses every real level.
  g_max_level.store(sink ? static_cast<std::uint8_t>(level) : 0);
}

Level max_level() { return static_cast<Level>(g_max_level.load()); }

void write(Level level, std::string_view target, std::string message) {
  // Counting comes first because it reads the message that the next line moves away.
  count_repair(level, target, message);
  deliver(level, target, std::move(message));
}

void error_uncounted(std::string_view target, std::string message) {
  deliver(Level::Error, target, std::move(message));
}

void warn_uncounted(std::string_view target, std::string message) {
  deliver(Level::Warn, target, std::move(message));
}

// Never counted: a user warning is not a repair of the input.
void user_warn(std::string_view target, std::string message) {
  // This path skips the level check, so the user sink gets the warning even when the log is off.
  if (Sink* sink = g_user_sink.load(); sink != nullptr) {
    sink->write(Record{Level::Warn, std::string(target), std::move(message)});
    return;
  }
  deliver(Level::Warn, target, std::move(message));
}

void install_user_warnings(Sink* sink) { g_user_sink.store(sink); }

// The earlier sink and level are saved before install overwrites them.
CaptureSink::CaptureSink(Level level) : previous_(g_sink.load()), previous_level_(max_level()) {
  install(this, level);
}

CaptureSink::CaptureSink(Level level, bool user_warnings) : CaptureSink(level) {
  user_warnings_ = user_warnings;
  if (user_warnings_) previous_user_sink_ = g_user_sink.exchange(this);
}

// Nested captures must end in reverse order of creation, since each one puts back what it found.
CaptureSink::~CaptureSink() {
  if (user_warnings_) g_user_sink.store(previous_user_sink_);
  install(previous_, previous_level_);
}

void CaptureSink::write(const Record& record) {
  // Records may arrive from several threads, so every access to the list takes the lock, and
  // readers get copies.
  std::lock_guard lock(mutex_);
  records_.push_back(record);
}

std::vector<Record> CaptureSink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> CaptureSink::messages(Level level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Record& r : records_) {
    if (r.level == level) out.push_back(r.message);
  }
  return out;
}

bool CaptureSink::contains(Level level, std::string_view message) const {
  std::lock_guard lock(mutex_);
  for (const Record& r : records_) {
    if (r.level == level && r.message == message) return true;
  }
  return false;
}

void CaptureSink::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace corvel::logging
