#include "cos/store/stream_end.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "lexing/char_class.h"
#include "cos/filters/stream.h"
#include "logging/log.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kKeyword = "endstream";
// Pieces large enough that a search costs few reads.
constexpr std::size_t kPiece = 65536;
// Blanks read between the end of the data and "endstream": real files have
// an end of line, sometimes a few spaces; more means the length is wrong.
constexpr std::size_t kMaxBlanksBeforeKeyword = 32;
static_assert(kEndstreamTail == kMaxBlanksBeforeKeyword + kKeyword.size());

}  // namespace

Result<std::optional<std::uint64_t>> find_endstream(SeekableSource& reader,
                                                    std::uint64_t data_start,
                                                    std::string_view stop) {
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
    std::size_t at = window.find(kKeyword);
    if (!stop.empty()) at = std::min(at, window.find(stop));
    if (at != std::string::npos) {
      std::uint64_t end = window_start + at;
      std::size_t i = at;
      if (i > 0 && window[i - 1] == '\n') --i, --end;
      if (i > 0 && window[i - 1] == '\r') --end;
      return std::optional<std::uint64_t>(end);
    }
    const std::size_t keep = std::min(window.size(), std::max(kKeyword.size(), stop.size()) - 1);
    window_start += window.size() - keep;
    window.erase(0, window.size() - keep);
  }
}

Result<bool> is_followed_by_endstream(SeekableSource& reader, std::uint64_t data_end) {
  if (data_end > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return false;
  }
  auto moved = reader.seek(SeekFrom::Start, static_cast<std::int64_t>(data_end));
  if (!moved) return std::move(moved).error();
  std::array<char, kEndstreamTail> buf;
  std::size_t filled = 0;
  while (filled < buf.size()) {
    auto got = reader.read(std::span<char>(buf.data() + filled, buf.size() - filled));
    if (!got) return std::move(got).error();
    if (*got == 0) break;
    filled += *got;
  }
  return starts_with_endstream(std::string_view(buf.data(), filled));
}

bool starts_with_endstream(std::string_view after) {
  std::size_t i = 0;
  while (i < after.size() && is_whitespace(static_cast<unsigned char>(after[i]))) ++i;
  return after.substr(i).starts_with(kKeyword);
}

Result<std::uint64_t> usable_length(const Stream& stream, std::uint64_t declared,
                                    SeekableSource& reader, std::string_view log_target) {
  const auto* file = stream.source.as_file();
  if (file == nullptr) return declared;
  auto size = reader.seek(SeekFrom::End, 0);
  if (!size) return std::move(size).error();
  // Data that would start past the end are not in the file at all: the
  // readers report that, whatever the length.
  if (file->offset >= *size) return declared;
  if (declared != kNoLength) {
    const std::uint64_t data_end =
        declared > kNoLength - file->offset ? kNoLength : file->offset + declared;
    auto holds = is_followed_by_endstream(reader, data_end);
    if (!holds) return std::move(holds).error();
    if (*holds) return declared;
  }
  auto end = find_endstream(reader, file->offset);
  if (!end) return std::move(end).error();
  const std::string what = declared == kNoLength ? "unusable /Length"
                                                 : "/Length " + std::to_string(declared) +
                                                       " (not followed by endstream)";
  if (*end) {
    if (declared != kNoLength) {
      // The endstream found is another object's when this one ends
      // (endobj) before it: data that fit before that end are taken at
      // their /Length, as where no endstream follows at all.
      auto object_end = find_endstream(reader, file->offset, "endobj");
      if (!object_end) return std::move(object_end).error();
      if (*object_end && **object_end < **end && declared <= **object_end - file->offset) {
        logging::warn(log_target, what + " of the stream at offset " +
                                      std::to_string(file->offset) +
                                      ", and no endstream before its object ends; its data are "
                                      "taken at that length");
        return declared;
      }
    }
    logging::warn(log_target, what + " of the stream at offset " + std::to_string(file->offset) +
                                  "; its data run to endstream (" + std::to_string(**end) +
                                  " bytes)");
    return **end;
  }
  // No "endstream" anywhere: the data end with the file at the latest, and
  // where no length can be read, they run to its end.
  const std::uint64_t rest = *size - file->offset;
  if (declared != kNoLength && declared <= rest) {
    // The data run into whatever follows them (the next object, the
    // cross-reference table): taken at their /Length, as other readers
    // take them, but never silently.
    logging::warn(log_target, what + " of the stream at offset " + std::to_string(file->offset) +
                                  ", and no endstream anywhere after it; its data are taken "
                                  "at that length, running into what follows them");
    return declared;
  }
  logging::warn(log_target, what + " of the stream at offset " + std::to_string(file->offset) +
                                "; its data run to the end of the file (" + std::to_string(rest) +
                                " bytes)");
  return rest;
}

}  // namespace corvel::cos
