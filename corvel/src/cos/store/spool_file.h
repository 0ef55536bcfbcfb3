#pragma once
// One file without a name in the temporary folder that holds data made while
// inputs are read (an image's samples compressed again), shared by every
// document that refers to it: one descriptor however many data it holds.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "cos/objects/object.h"
#include "errors/result.h"

namespace corvel::cos {

class SpoolFile final : public StreamDataFile {
 public:
  // The spool in `folder` that the process shares: made when first asked
  // for, and gone (with its space) once nothing refers to it.
  static Result<std::shared_ptr<SpoolFile>> shared_in(const std::filesystem::path& folder);

  ~SpoolFile() override;
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // Appends `bytes`; gives the offset they start at.
  Result<std::uint64_t> append(std::string_view bytes);
  // The spool is this program's own: no other program can open it, and
  // nothing frames its data.
  Result<void> copy(std::uint64_t offset, std::uint64_t length, bool framed,
                    ByteSink& sink) const override;

 private:
  explicit SpoolFile(int fd) : fd_(fd) {}
  int fd_;
  std::mutex lock_;
  std::uint64_t end_ = 0;
};

}  // namespace corvel::cos
