/*
 * Builds a file image out of runs, each held in memory or left in another file, and reads it back
 * as one seekable stream. The sink takes the image in order: a large write that equals carried
 * stream data becomes a reference to that data, other large writes go to the spool file when there
 * is one, and the rest gathers in memory. Finishing hands the runs to a read-only source, which
 * shares them with the stream data objects it gives out, so they live as long as either does.
 */
#include "cos/store/spliced_source.h"

#include <algorithm>
#include <cstring>

#include "cos/store/file_handle.h"
#include "cos/store/stream_end.h"

namespace corvel::cos {

struct Splice {
  // Runs follow one another without gaps, each starting where the one before ends; the search in
  // `copy` depends on that order. A null `file` means the data are in `bytes`.
  struct Run {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    // In memory, or bytes [offset, offset + length) of `file`.
    std::string bytes;
    std::shared_ptr<const StreamDataFile> file;
    std::uint64_t offset = 0;
  };
  std::vector<Run> runs;
  std::uint64_t size = 0;
  std::string name;

  // Hands bytes [at, at + length) to `sink`, run by run.
  Result<void> copy(std::uint64_t at, std::uint64_t length, ByteSink& sink) const {
    // The sum is not checked for overflow: callers pass a range inside the image.
    const std::uint64_t end = at + length;
    // Finds the last run starting at or before `at`. With runs at 0 and 100, copying 20 bytes from
    // 90 steps back to the first, takes 90 to 100 from it, then 100 to 110 from the second.
    auto run = std::upper_bound(runs.begin(), runs.end(), at,
                                [](std::uint64_t pos, const Run& r) { return pos < r.start; });
    if (run != runs.begin()) --run;
    for (; run != runs.end() && run->start < end; ++run) {
      const std::uint64_t from = std::max(at, run->start);
      const std::uint64_t to = std::min(end, run->start + run->length);
      if (from >= to) continue;
      if (run->file == nullptr) {
        const std::string_view part(run->bytes.data() + (from - run->start), to - from);
        if (Result<void> r = sink.write(part); !r) return r;
      } else if (Result<void> r =
                     run->file->copy(run->offset + (from - run->start), to - from, false, sink);
                 !r) {
        return r;
      }
    }
    return ok();
  }
};

namespace {

// Writes into a span, never past it.
class SpanSink final : public ByteSink {
 public:
  explicit SpanSink(std::span<char> out) : out_(out) {}
  Result<void> write(std::string_view bytes) override {
    const std::size_t n = std::min(bytes.size(), out_.size() - done_);
    std::memcpy(out_.data() + done_, bytes.data(), n);
    done_ += n;
    return ok();
  }

 private:
  std::span<char> out_;
  std::size_t done_ = 0;
};

// The data of streams carried out of a spliced file: copies read the runs
// they cross.
class SplicedData final : public StreamDataFile {
 public:
  explicit SplicedData(std::shared_ptr<const Splice> splice) : splice_(std::move(splice)) {}
  Result<void> copy(std::uint64_t offset, std::uint64_t length, bool framed,
                    ByteSink& sink) const override {
    // Subtracting instead of adding keeps a huge offset or length from wrapping around and passing
    // the test.
    if (offset > splice_->size || length > splice_->size - offset) {
      return changed_file(splice_->name);
    }
    if (Result<void> r = splice_->copy(offset, length, sink); !r) return r;
    if (!framed) return ok();
    // A framed copy also demands the endstream keyword after the data; the tail is shorter when
    // the image ends soon after. The sink has the data by then, so a failure here comes after the
    // writing.
    const std::uint64_t at = offset + length;
    std::string tail(
        static_cast<std::size_t>(std::min<std::uint64_t>(kEndstreamTail, splice_->size - at)),
        '\0');
    SpanSink into(tail);
    if (Result<void> r = splice_->copy(at, tail.size(), into); !r) return r;
    if (!starts_with_endstream(tail)) return changed_file(splice_->name);
    return ok();
  }

 private:
  std::shared_ptr<const Splice> splice_;
};

class SplicedSource final : public ReadWriteSeek {
 public:
  explicit SplicedSource(std::shared_ptr<const Splice> splice) : splice_(std::move(splice)) {}

  Result<std::size_t> read(std::span<char> buf) override {
    if (pos_ >= splice_->size) return std::size_t{0};
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), splice_->size - pos_));
    SpanSink into(buf.first(n));
    if (Result<void> r = splice_->copy(pos_, n, into); !r) return std::move(r).error();
    pos_ += n;
    return n;
  }
  Result<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override {
    const std::uint64_t base = from == SeekFrom::Start ? 0
                               : from == SeekFrom::End ? splice_->size
                                                       : pos_;
    // Adding one before negating keeps the lowest int64 value from overflowing: -3 becomes 2, then
    // 3. A position past the end is accepted, and reading there gives 0 bytes.
    if (offset < 0 ? static_cast<std::uint64_t>(-(offset + 1)) + 1 > base
                   : static_cast<std::uint64_t>(offset) > UINT64_MAX - base) {
      return Error::io(ErrorKind::InvalidInput,
                       "invalid seek to a negative or overflowing position");
    }
    pos_ = offset < 0 ? base - (static_cast<std::uint64_t>(-(offset + 1)) + 1)
                      : base + static_cast<std::uint64_t>(offset);
    return pos_;
  }
  Result<void> write(std::string_view) override { return read_only(); }
  Result<void> flush() override { return ok(); }
  Result<void> truncate(std::uint64_t) override { return read_only(); }
  // Runs of other files are read in few large pieces.
  bool wants_buffering() const override { return true; }
  Result<std::shared_ptr<const StreamDataFile>> share_stream_data(std::string) override {
    return std::shared_ptr<const StreamDataFile>(std::make_shared<SplicedData>(splice_));
  }

 private:
  static Result<void> read_only() {
    return Error::io(ErrorKind::InvalidInput, "a document made from an image is not written to");
  }
  std::shared_ptr<const Splice> splice_;
  std::uint64_t pos_ = 0;
};

}  // namespace

SplicingSink::SplicingSink(std::vector<CarriedData> carried, std::shared_ptr<SpoolFile> spool)
    : carried_(std::move(carried)), spool_(std::move(spool)), splice_(std::make_shared<Splice>()) {}

SplicingSink::~SplicingSink() = default;

Result<void> SplicingSink::write(std::string_view bytes) {
  Splice& splice = *splice_;
  if (bytes.size() >= kSpliceAtLeast) {
    Splice::Run run;
    run.start = splice.size;
    run.length = bytes.size();
    for (auto data = carried_.begin(); data != carried_.end(); ++data) {
      if (data->length != bytes.size() || !data->same(bytes)) continue;
      // Each carried entry serves one write: its file is moved out and the entry erased, which
      // invalidates the iterator, so the loop must stop here. The run's offset stays 0.
      run.file = std::move(data->file);
      carried_.erase(data);
      carried_bytes_ += bytes.size();
      break;
    }
    if (run.file == nullptr && spool_ != nullptr) {
      Result<std::uint64_t> at = spool_->append(bytes);
      if (!at) return std::move(at).error().context("Writing into the temporary folder");
      run.file = spool_;
      run.offset = *at;
      spooled_ += bytes.size();
    }
    if (run.file != nullptr) {
      splice.runs.push_back(std::move(run));
      splice.size += bytes.size();
      return ok();
    }
  }
  // Consecutive writes kept in memory extend one run; a new one starts only at the beginning or
  // after a run that lies in a file.
  if (splice.runs.empty() || splice.runs.back().file != nullptr) {
    Splice::Run run;
    run.start = splice.size;
    splice.runs.push_back(std::move(run));
  }
  splice.runs.back().bytes.append(bytes);
  splice.runs.back().length += bytes.size();
  splice.size += bytes.size();
  held_ += bytes.size();
  return ok();
}

std::unique_ptr<ReadWriteSeek> SplicingSink::finish(std::string name) {
  splice_->name = std::move(name);
  for (Splice::Run& run : splice_->runs) run.bytes.shrink_to_fit();
  // Gives the runs away, so the sink must not be written to or finished again.
  return std::make_unique<SplicedSource>(std::move(splice_));
}

}  // namespace corvel::cos
