#pragma once
// Captures the warnings logged while it lives, for tests of the steps'
// warnings.

#include <mutex>
#include <string>
#include <vector>

#include "logging/log.h"

namespace ops::testing {

class WarningLog : public corvel::logging::Sink {
 public:
  WarningLog() { corvel::logging::install(this, corvel::logging::Level::Warn); }
  ~WarningLog() override { corvel::logging::install(nullptr, corvel::logging::Level::Off); }
  void write(const corvel::logging::Record& record) override {
    std::lock_guard lock(mutex_);
    records_.push_back({record.target, record.message});
  }
  // Each warning as its target, a space and its text.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Line& line : records_) out.push_back(line.target + " " + line.message);
    return out;
  }
  // Each warning's text alone.
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Line& line : records_) out.push_back(line.message);
    return out;
  }

 private:
  struct Line {
    std::string target;
    std::string message;
  };
  std::mutex mutex_;
  std::vector<Line> records_;
};

}  // namespace ops::testing
