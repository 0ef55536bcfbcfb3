#pragma once
// The repairs that reading a run's PDF files needed, said once per file when
// the run ends, whether the log is kept or not: "Warning: book.pdf: 3
// repairs were made while reading this file; check the output before
// printing (TAVELKIN_LOG_LEVEL=warn lists them)". The log's WARN records
// say what each repair was.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/repair_tally.h"

namespace cli {

class InputRepairs {
 public:
  // The tally to open `path` with: the one of an earlier opening of the same
  // path in this run (a file that several steps name is said once), else
  // null, and the document counts in a tally of its own.
  std::shared_ptr<corvel::logging::RepairTally> find(const std::filesystem::path& path) const;
  // Keeps the tally of a file that opened. A file that did not open is not
  // said: its error tells what is wrong with it, and no output holds it.
  void keep(const std::filesystem::path& path, std::shared_ptr<corvel::logging::RepairTally> tally);
  // One user warning for each file whose reading needed repairs, in the
  // order the files were first opened; files read cleanly say nothing.
  void report() const;

 private:
  struct File {
    std::filesystem::path path;
    std::shared_ptr<corvel::logging::RepairTally> tally;
  };
  std::vector<File> files_;
};

// The warning for `count` repairs in the file named `name` (as errors name it).
std::string repairs_warning(std::string_view name, std::uint64_t count);

}  // namespace cli
