#pragma once
// A file written into memory but for its large data, which stay where they
// already lie (an image's own file, the spool): the source a document made
// from an image is read from, holding little more than its syntax.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cos/objects/object.h"
#include "cos/store/document_source.h"
#include "cos/store/spool_file.h"
#include "errors/result.h"

namespace corvel::cos {

// Data that lie in a file: a write of exactly these bytes is kept as a
// reference to bytes [0, length) of `file` rather than in memory.
struct CarriedData {
  std::shared_ptr<const StreamDataFile> file;
  std::uint64_t length = 0;
  // Whether the written bytes are the data, checked before they are left
  // out of memory.
  std::function<bool(std::string_view)> same;
};

// The bytes of a spliced file: runs in memory and runs of other files.
struct Splice;

// Takes a file's bytes as they are written. A large write that is one of
// the carried data becomes a reference to its file; another large one goes
// to the spool (when there is one); the rest is kept in memory.
class SplicingSink final : public ByteSink {
 public:
  // Writes smaller than this are kept in memory (a document's syntax).
  static constexpr std::size_t kSpliceAtLeast = 8192;

  SplicingSink(std::vector<CarriedData> carried, std::shared_ptr<SpoolFile> spool);
  ~SplicingSink() override;
  Result<void> write(std::string_view bytes) override;
  // The file written, to be read (the sink is used up). `name` names it in
  // errors.
  std::unique_ptr<ReadWriteSeek> finish(std::string name);
  // How many bytes of the file are held in memory, lie in the carried
  // data's files, and went into the spool.
  std::uint64_t held() const { return held_; }
  std::uint64_t carried() const { return carried_bytes_; }
  std::uint64_t spooled() const { return spooled_; }

 private:
  std::vector<CarriedData> carried_;
  std::shared_ptr<SpoolFile> spool_;
  std::shared_ptr<Splice> splice_;
  std::uint64_t held_ = 0;
  std::uint64_t carried_bytes_ = 0;
  std::uint64_t spooled_ = 0;
};

}  // namespace corvel::cos
