#include "cos/store/xref_read.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cos/filters/stream.h"
#include "cos/objects/number.h"
#include "cos/objects/object_numbers.h"
#include "cos/lookup/resolver.h"
#include "cos/store/stream_end.h"
#include "cos/syntax/parser.h"
#include "logging/log.h"
#include "lexing/parse_state.h"
#include "errors/refuse.h"
#include "numbers/saturate.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kXrefReadLog = "corvel::cos::xreftable";
constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();

// The rows of one subsection arrive piece by piece; memory grows with the
// data actually read, never with the count the file declares.
constexpr std::size_t kRowPiece = 65536;

Result<void> read_exact(ByteSource& source, char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    auto got = source.read(std::span<char>(out + done, n - done));
    if (!got) return std::move(got).error();
    if (*got == 0) return Error::io(ErrorKind::UnexpectedEof, "failed to fill whole buffer");
    done += *got;
  }
  return ok();
}

// Reads up to `count` rows of `width` bytes into `rows`, or past them when
// `rows` is null; false when the data ended early.
bool read_rows(ByteSource& data, std::uint64_t width, std::uint64_t count, std::string* rows) {
  const std::uint64_t rows_per_piece = std::max<std::uint64_t>(1, kRowPiece / width);
  std::string piece;
  for (std::uint64_t left = count; left > 0;) {
    const std::uint64_t take = std::min(left, rows_per_piece);
    // At most kRowPiece bytes, or one row of at most three kMaxFieldWidth fields.
    piece.resize(static_cast<std::size_t>(take * width));
    // Read row by row within the piece so that complete rows are kept.
    for (std::uint64_t r = 0; r < take; ++r) {
      auto got = read_exact(data, piece.data() + r * width, static_cast<std::size_t>(width));
      if (!got) {
        logging::warn(kXrefReadLog,
                      "/XRefStm stream was shorter than expected: " + got.error().render());
        if (rows != nullptr) rows->append(piece.data(), static_cast<std::size_t>(r * width));
        return false;
      }
    }
    if (rows != nullptr) *rows += piece;
    left -= take;
  }
  return true;
}

// A number as the file writes it, for messages.
std::string number_text(const NumberToken& n) {
  std::string text;
  format_number(Number{n.value, n.form}, text);
  return text;
}

void drain(ByteSource& data) {
  std::uint64_t left = 0;
  char buf[4096];
  for (;;) {
    auto got = data.read(std::span<char>(buf, sizeof buf));
    if (!got) {
      logging::error(kXrefReadLog, "error while read /XRefStm: " + got.error().render());
      return;
    }
    if (*got == 0) break;
    left += *got;
  }
  if (left != 0)
    logging::warn(kXrefReadLog, std::to_string(left) + " bytes left unread in /XRefStm");
}

}  // namespace

Result<std::array<std::uint64_t, 3>> read_xref_stream_widths(const Dictionary& dict) {
  std::vector<std::uint64_t> widths;
  if (const Array* w = dict.get("W") ? dict.get("W")->as_array() : nullptr) {
    for (const Object& item : *w) {
      auto n = item.as_number();
      if (!n) continue;
      if (widths.size() == 3) break;
      const auto width = saturating_cast<std::uint64_t>(*n);
      if (width > XrefStream::kMaxFieldWidth) {
        return refuse(kXrefReadLog, "impossible value " + Object::number(*n).fmt_display() +
                                        " found in /W parameter of /XRefStm " + dict.fmt_display());
      }
      widths.push_back(width);
    }
  }
  if (widths.size() < 3) {
    return refuse(kXrefReadLog, "expected /XRefStm to have /W [1 2 3].  " + dict.fmt_display());
  }
  return std::array<std::uint64_t, 3>{widths[0], widths[1], widths[2]};
}

Result<std::vector<std::pair<std::uint64_t, std::uint64_t>>> read_xref_stream_index(
    const Dictionary& dict) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  const Object* index = dict.get("Index");
  if (index == nullptr || index->is_null()) {
    const Object* size = dict.get("Size");
    if (auto n = size ? size->as_number() : std::nullopt) {
      out.emplace_back(0, saturating_cast<std::uint64_t>(*n));
      return out;
    }
    logging::warn(kXrefReadLog, "Expected valid /Size or /Index in /XRefStm " + dict.fmt_display());
    out.emplace_back(0, kAll);
    return out;
  }
  const Array* items = index->as_array();
  if (items == nullptr) {
    return refuse(kXrefReadLog, "Strange value for /Index: " + index->fmt_display());
  }
  bool have_first = false;
  std::uint64_t first = 0;
  for (const Object& item : *items) {
    auto n = item.as_number();
    if (!n) {
      logging::warn(kXrefReadLog, "Unexpected " + item.fmt_display() + " in /XRefStm's /Index.");
      have_first = false;
      continue;
    }
    // Taken as the nearest whole number, it would give the rows to other
    // objects than the file's.
    if (*n < 0 || *n != std::floor(*n)) {
      return refuse(kXrefReadLog, "impossible value " + item.fmt_display() +
                                      " in /XRefStm's /Index " + dict.fmt_display());
    }
    if (!have_first) {
      first = saturating_cast<std::uint64_t>(*n);
      have_first = true;
      continue;
    }
    out.emplace_back(first, saturating_cast<std::uint64_t>(*n));
    have_first = false;
  }
  if (have_first) logging::warn(kXrefReadLog, "/Index contained an odd number of integers");
  return out;
}

Result<XrefStream> read_xref_stream_rows(
    ByteSource& data, const std::array<std::uint64_t, 3>& widths,
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& index) {
  XrefStream stream(widths);
  const std::uint64_t width = stream.row_width();
  bool more = width != 0;  // rows of no bytes: nothing to read, nothing to loop over
  for (const auto& [first, count] : index) {
    const std::uint64_t wanted = clamp_subsection_count(first, count);
    std::string rows;
    if (more) more = read_rows(data, width, wanted, &rows);
    // A row numbered beyond the range an Id keeps is an object it cannot
    // hold.
    if (more && count > wanted) {
      more = read_rows(data, width, 1, nullptr);
      if (more) return object_number_beyond(std::to_string(std::max(first, kMaxObjectNumber + 1)));
    }
    if (first <= kMaxObjectNumber) {
      stream.add_subsection(static_cast<std::uint32_t>(first), std::move(rows));
    }
  }
  if (width != 0) drain(data);
  return stream;
}

}  // namespace corvel::cos

namespace corvel::cos {

namespace {

bool starts_number(int c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The lookahead and the 19 bytes after it, taken as they are.
bool read_line(ParseState& state, std::string& lines) {
  for (std::size_t i = 0; i < XrefTable::kLineSize; ++i) {
    if (!state.has_lookahead()) return false;
    lines.push_back(static_cast<char>(state.peek()));
    state.bump_unrecorded();
  }
  return true;
}

}  // namespace

Result<XrefTable> parse_xref_table(ParseState& state, bool* at_trailer) {
  XrefTable table;
  if (at_trailer != nullptr) *at_trailer = false;
  state.skip_whitespace();
  state.expect_keyword("xref");
  for (;;) {
    state.skip_whitespace();
    if (!state.has_lookahead()) {
      logging::warn(kXrefReadLog, state.fmt_context() + ": Stream ended in xref table");
      break;
    }
    if (state.lookahead_is('t')) {
      if (at_trailer != nullptr) *at_trailer = true;
      break;
    }
    if (!starts_number(state.peek())) {
      logging::warn(kXrefReadLog, state.fmt_context() + ": Expected object number in xref table");
      break;
    }
    const NumberToken first = parse_number(state);
    // A first number that is no whole number would number the lines as
    // other objects than the file's.
    if (first.value < 0 || first.value != std::floor(first.value)) {
      logging::warn(kXrefReadLog, state.fmt_context() + ": Expected object number in xref table");
      break;
    }
    state.skip_whitespace();
    if (!starts_number(state.peek())) {
      logging::warn(kXrefReadLog, state.fmt_context() + ": Expected object count in xref table");
      break;
    }
    const double count = parse_number(state).value;
    state.skip_whitespace();
    const auto first_number = saturating_cast<std::uint64_t>(first.value);
    const std::uint64_t declared = saturating_cast<std::uint64_t>(count);
    const std::uint64_t wanted = clamp_subsection_count(first_number, declared);
    std::string lines;
    bool complete = true;
    for (std::uint64_t i = 0; i < wanted && complete; ++i) {
      complete = read_line(state, lines);
      if (!complete) {
        lines.resize(lines.size() - lines.size() % XrefTable::kLineSize);
        logging::warn(
            kXrefReadLog,
            state.fmt_context() + ": Error while reading xref table: failed to fill whole buffer");
      }
    }
    if (complete && declared > wanted) {
      const std::string_view beyond = state.peek_ahead(XrefTable::kLineSize);
      if (beyond.size() == XrefTable::kLineSize && XrefTable::is_readable_line(beyond)) {
        return object_number_beyond(
            wanted == 0 ? number_text(first) : std::to_string(first_number + wanted));
      }
    }
    if (first_number <= kMaxObjectNumber) {
      table.add_subsection(static_cast<std::uint32_t>(first_number), std::move(lines));
    }
  }
  if (table.empty()) {
    return Error::io(ErrorKind::InvalidInput,
                     state.fmt_context() + ": no subsection in the xref table");
  }
  return table;
}

namespace {

Result<XrefSectionRead> read_stream_section(BufferedReader& reader, ParseState& state) {
  auto parsed = parse_indirect_object(state);
  if (!parsed) return std::move(parsed).error();
  Stream* stream = parsed->object.as_stream();
  if (stream == nullptr) {
    return refuse(kXrefReadLog, state.fmt_context() + ": expected an XRefStm stream");
  }
  NullResolver none;
  const std::uint64_t declared = read_length(*stream, none);
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace(kXrefReadLog,
                   Object::from_stream(Stream{stream->dictionary, stream->source}).fmt_display());
  }
  auto widths = read_xref_stream_widths(stream->dictionary);
  if (!widths) return std::move(widths).error();
  auto index = read_xref_stream_index(stream->dictionary);
  if (!index) return std::move(index).error();
  auto chain = parse_filter_chain(none, stream->dictionary);
  if (!chain) return std::move(chain).error();
  const std::uint64_t offset = stream->source.as_file()->offset;
  std::uint64_t length = declared;
  if (declared == kNoLength) {
    // Every cross-reference section is followed by "startxref": data that
    // ran past it would take the bytes of later updates as rows.
    auto end = find_endstream(reader, offset, "startxref");
    if (!end) return std::move(end).error();
    if (*end) {
      logging::warn(kXrefReadLog, "unusable /Length of the stream at offset " +
                                      std::to_string(offset) + "; its data run to endstream (" +
                                      std::to_string(**end) + " bytes)");
      length = **end;
    }
  }
  auto raw = StreamDataReader::open(stream->source, reader, length);
  if (!raw) return std::move(raw).error();
  DecoderStack decoders(*raw);
  auto built = build_filter_chain(*chain, decoders);
  if (!built) return std::move(built).error();
  XrefSectionRead out;
  auto rows = read_xref_stream_rows(decoders.top(), *widths, *index);
  if (!rows) return std::move(rows).error();
  out.section = std::make_unique<XrefStream>(std::move(*rows));
  out.trailer = std::move(stream->dictionary);
  return out;
}

}  // namespace

Result<XrefSectionRead> read_xref_section(BufferedReader& reader, const std::string& label) {
  auto here = reader.position();
  if (!here) return std::move(here).error();
  ParseState state(reader, label, *here);
  state.skip_whitespace();
  const int c = state.peek();
  if (c == 'x') {
    bool at_trailer = false;
    auto table = parse_xref_table(state, &at_trailer);
    if (!table && is_object_number_beyond(table.error())) return std::move(table).error();
    auto trailer =
        table ? parse_trailer(state) : Result<Dictionary>(Error::io(ErrorKind::InvalidInput));
    if (trailer && at_trailer && !table->has_unreadable_line()) {
      return XrefSectionRead{std::make_unique<XrefTable>(std::move(*table)), std::move(*trailer)};
    }
    // Lines of the wrong length make the fixed-size reading miss the
    // trailer, or, when their lengths happen to add up, cut entries in the
    // middle; the table is read again line by line, and the first reading
    // stands when that fails too, or when it reached the trailer and the
    // lines read one by one are no more readable (a generation beyond
    // 65535 is unreadable however the line is read).
    auto moved = reader.seek(SeekFrom::Start, static_cast<std::int64_t>(*here));
    if (!moved) return std::move(moved).error();
    ParseState again(reader, label, *here);
    auto by_lines = parse_xref_table_by_lines(again);
    if (!by_lines && is_object_number_beyond(by_lines.error())) return std::move(by_lines).error();
    auto repaired =
        by_lines ? parse_trailer(again) : Result<Dictionary>(Error::io(ErrorKind::InvalidInput));
    if (!repaired || (trailer && at_trailer && by_lines->has_unreadable_line())) {
      if (!table) return std::move(table).error();
      if (!trailer) return std::move(trailer).error();
      return XrefSectionRead{std::make_unique<XrefTable>(std::move(*table)), std::move(*trailer)};
    }
    logging::warn(kXrefReadLog, label + ": the cross-reference table at " + std::to_string(*here) +
                                    " does not have 20-byte lines; it was read line by line");
    return XrefSectionRead{std::make_unique<XrefTable>(std::move(*by_lines)), std::move(*repaired)};
  }
  if (c >= '0' && c <= '9') return read_stream_section(reader, state);
  return refuse(kXrefReadLog, state.fmt_context() + ": expected a cross reference table");
}

}  // namespace corvel::cos
