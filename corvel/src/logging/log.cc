#include "logging/log.h"

namespace corvel::logging {

std::atomic<std::uint8_t> g_max_level{0};

namespace {
std::atomic<Sink*> g_sink{nullptr};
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
  g_max_level.store(sink ? static_cast<std::uint8_t>(level) : 0);
}

Level max_level() { return static_cast<Level>(g_max_level.load()); }

void write(Level level, std::string_view target, std::string message) {
  Sink* sink = g_sink.load();
  if (sink == nullptr || !enabled(level)) return;
  sink->write(Record{level, std::string(target), std::move(message)});
}

CaptureSink::CaptureSink(Level level) : previous_(g_sink.load()), previous_level_(max_level()) {
  install(this, level);
}

CaptureSink::~CaptureSink() { install(previous_, previous_level_); }

void CaptureSink::write(const Record& record) {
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
