#include "cos/store/reference_scan.h"

#include <limits>
#include <string>
#include <string_view>

#include "cos/store/reference_finder.h"
#include "lexing/char_class.h"
#include "numbers/saturate.h"

namespace corvel::cos {
namespace {

// Reads of this size cost a file little more than one read of all of it,
// and the window adds little to what a run holds.
constexpr std::size_t kWindowSize = std::size_t{64} << 10;
// What a hint's end must show: whitespace, then "endstream". Producers put
// one line end there; a few blank bytes more still count.
constexpr std::size_t kEndCheck = 64;
constexpr std::string_view kStreamKeyword = "stream";
constexpr std::string_view kEndStream = "endstream";
constexpr std::string_view kEnd = "end";

// The file's bytes around a position, read a window at a time.
class Window {
 public:
  explicit Window(SeekableSource& source) : source_(source), buffer_(kWindowSize, '\0') {}

  // The bytes from `at` on: at least `want` of them (at most kWindowSize),
  // unless the file ends sooner; empty at or past the end.
  Result<std::string_view> at(std::uint64_t at, std::size_t want) {
    const bool inside = at >= start_ && at - start_ <= size_;
    if (!inside || (size_ - (at - start_) < want && !reaches_end_)) {
      if (Result<void> loaded = load(at); !loaded) return std::move(loaded).error();
    }
    return std::string_view(buffer_).substr(static_cast<std::size_t>(at - start_),
                                            size_ - static_cast<std::size_t>(at - start_));
  }
  // Whether the bytes held run to the end of the file.
  bool reaches_end() const { return reaches_end_; }

 private:
  Result<void> load(std::uint64_t at) {
    start_ = at;
    size_ = 0;
    reaches_end_ = true;
    if (at > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return ok();
    auto moved = source_.seek(SeekFrom::Start, static_cast<std::int64_t>(at));
    if (!moved) return std::move(moved).error();
    reaches_end_ = false;
    while (size_ < buffer_.size()) {
      auto n = source_.read(std::span<char>(buffer_.data() + size_, buffer_.size() - size_));
      if (!n) return std::move(n).error();
      if (*n == 0) {
        reaches_end_ = true;
        break;
      }
      size_ += *n;
    }
    return ok();
  }

  SeekableSource& source_;
  std::string buffer_;
  std::uint64_t start_ = 0;
  std::size_t size_ = 0;
  bool reaches_end_ = false;
};

// Whether "endstream" (after whitespace) follows data of `length` bytes
// from `data`.
Result<bool> length_holds(Window& window, std::uint64_t data, std::uint64_t length) {
  auto bytes = window.at(saturating_add(data, length), kEndCheck);
  if (!bytes) return std::move(bytes).error();
  std::size_t i = 0;
  while (i < bytes->size() && is_whitespace(static_cast<unsigned char>((*bytes)[i]))) ++i;
  return bytes->substr(i).starts_with(kEndStream);
}

// The position of the first "endstream" or "endobj" from `from` on, or the
// end of the file.
Result<std::uint64_t> find_data_end(Window& window, std::uint64_t from) {
  constexpr std::size_t kLongest = kEndStream.size();
  for (;;) {
    auto bytes = window.at(from, kLongest);
    if (!bytes) return std::move(bytes).error();
    const std::string_view view = *bytes;
    if (view.empty()) return from;
    std::size_t next = view.size() - std::min(view.size(), kLongest - 1);
    for (std::size_t k = view.find(kEnd); k != std::string_view::npos; k = view.find(kEnd, k + 1)) {
      const std::string_view rest = view.substr(k + kEnd.size());
      if (rest.starts_with("stream") || rest.starts_with("obj")) return from + k;
      // Decided with the bytes that follow, unless there are none.
      if (k + kLongest > view.size() && !window.reaches_end()) {
        next = k;
        break;
      }
    }
    if (window.reaches_end() && next + kLongest > view.size()) return from + view.size();
    from += next;
  }
}

// Where the data that begin at `data` end: after the hinted length when
// "endstream" stands there, else at the next "endstream" or "endobj".
Result<std::uint64_t> data_end(Window& window, std::uint64_t data,
                               std::optional<std::uint64_t> length) {
  if (length) {
    Result<bool> holds = length_holds(window, data, *length);
    if (!holds) return std::move(holds).error();
    if (*holds) return saturating_add(data, *length);
  }
  return find_data_end(window, data);
}

}  // namespace

Result<void> scan_references(SeekableSource& source, ReferencedNumbers& found) {
  Window window(source);
  std::uint64_t at = 0;  // every byte before it is done
  for (;;) {
    const std::uint64_t start = at > kReferenceContext ? at - kReferenceContext : 0;
    const auto from = static_cast<std::size_t>(at - start);
    auto bytes = window.at(start, from + kStreamKeyword.size() + 2);
    if (!bytes) return std::move(bytes).error();
    const std::string_view text = *bytes;
    if (text.size() <= from) return ok();
    const bool input_end = window.reaches_end();
    // References are noted up to the first stream keyword, or to the end.
    std::size_t done = text.size();
    std::optional<StreamKeyword> stream;
    for (std::size_t s = find_keyword(text, from, kStreamKeyword); s != std::string_view::npos;
         s = find_keyword(text, s + 1, kStreamKeyword)) {
      StreamKeyword keyword;
      const StreamCheck check = check_stream_keyword(text, s, input_end, keyword);
      if (check == StreamCheck::NotStream) continue;
      done = s;
      if (check == StreamCheck::Stream) stream = keyword;
      break;
    }
    note_references(text.substr(0, done), from, found);
    if (stream) {
      Result<std::uint64_t> end = data_end(window, start + stream->data, stream->length);
      if (!end) return std::move(end).error();
      at = *end;
    } else if (done < text.size()) {
      at = start + done;  // the keyword's line ends in the bytes to come
    } else if (input_end) {
      return ok();
    } else {
      // A keyword cut off at the end is found again with the bytes after it.
      at = start + text.size() - (kStreamKeyword.size() - 1);
    }
  }
}

}  // namespace corvel::cos
