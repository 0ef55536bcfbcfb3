/*
 * Holds one repair tally per input path and turns the tallies above zero into user warnings. An
 * opener asks find for an earlier tally and hands the one it used to keep. Tallies are shared, not
 * copied, so report gives the counts as they stand when it runs.
 */
#include "impose/input_repairs.h"

#include "console/log_setup.h"
#include "logging/log.h"
#include "text/path_display.h"

namespace cli {

namespace {

constexpr std::string_view kRepairsLog = "tavelkin::impose";

}  // namespace

std::shared_ptr<corvel::logging::RepairTally> InputRepairs::find(
    const std::filesystem::path& path) const {
  for (const File& file : files_) {
    // Paths compare as written: "a.pdf" and "./a.pdf" are two entries.
    if (file.path == path) return file.tally;
  }
  return nullptr;
}

void InputRepairs::keep(const std::filesystem::path& path,
                        std::shared_ptr<corvel::logging::RepairTally> tally) {
  // The first tally kept for a path stays; a different one passed later is dropped and its repairs
  // go unsaid.
  if (tally == nullptr || find(path) != nullptr) return;
  files_.push_back(File{path, std::move(tally)});
}

void InputRepairs::report() const {
  for (const File& file : files_) {
    const std::uint64_t count = file.tally->count();
    if (count == 0) continue;
    corvel::logging::user_warn(kRepairsLog,
                               repairs_warning(corvel::path_display(file.path), count));
  }
}

std::string repairs_warning(std::string_view name, std::uint64_t count) {
  std::string text(name);
  text += ": ";
  text += count == 1 ? "1 repair was" : std::to_string(count) + " repairs were";
  text += " made while reading this file; check the output before printing (";
  text += kLogLevelVariable;
  text += "=warn lists them)";
  return text;
}

}  // namespace cli
