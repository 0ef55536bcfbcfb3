#include "cos/store/stream_end.h"

#include <limits>
#include <string>
#include <string_view>

#include "cos/filters/stream.h"
#include "log.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kKeyword = "endstream";
// Pieces large enough that a search costs few reads.
constexpr std::size_t kPiece = 65536;

}  // namespace

Result<std::optional<std::uint64_t>> find_endstream(SeekableSource& reader,
                                                    std::uint64_t data_start) {
  if (data_start > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::optional<std::uint64_t>();
  }
  auto moved = reader.seek(SeekFrom::Start, static_cast<std::int64_t>(data_start));
  if (!moved) return std::move(moved).error();
  // `window` holds the tail of the previous piece, so that a keyword split
  // between two pieces is found; `window_start` is its offset in the data.
  std::string window;
  std::uint64_t window_start = 0;
  std::string piece(kPiece, '\0');
  for (;;) {
    auto got = reader.read(std::span<char>(piece.data(), piece.size()));
    if (!got) return std::move(got).error();
    if (*got == 0) return std::optional<std::uint64_t>();
    window.append(piece.data(), *got);
    const std::size_t at = window.find(kKeyword);
    if (at != std::string::npos) {
      std::uint64_t end = window_start + at;
      std::size_t i = at;
      if (i > 0 && window[i - 1] == '\n') --i, --end;
      if (i > 0 && window[i - 1] == '\r') --end;
      return std::optional<std::uint64_t>(end);
    }
    const std::size_t keep = std::min(window.size(), kKeyword.size() - 1);
    window_start += window.size() - keep;
    window.erase(0, window.size() - keep);
  }
}

Result<std::uint64_t> usable_length(const Stream& stream, std::uint64_t declared,
                                    SeekableSource& reader, std::string_view log_target) {
  const auto* file = stream.source.as_file();
  if (declared != kNoLength || file == nullptr) return declared;
  auto end = find_endstream(reader, file->offset);
  if (!end) return std::move(end).error();
  if (!*end) return declared;
  logging::warn(log_target, "unusable /Length of the stream at offset " +
                                std::to_string(file->offset) + "; its data run to endstream (" +
                                std::to_string(**end) + " bytes)");
  return **end;
}

}  // namespace corvel::cos
