// Indirect objects, trailers, the file header, single objects from bytes,
// and numbers read out of arrays.

#include <algorithm>
#include <array>
#include <cmath>

#include "cos/objects/number.h"
#include "cos/objects/object_numbers.h"
#include "cos/syntax/parser.h"
#include "logging/log.h"
#include "errors/refuse.h"
#include "numbers/saturate.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kTarget = "corvel::cos";

void warn_indirect(const ParseState& state, const std::string& what) {
  if (logging::enabled(logging::Level::Warn)) logging::warn(kTarget, state.fmt_context() + what);
}

// The generation at the lookahead (see kept_generation); 0 with a warning
// when the token is not an integer.
std::uint16_t read_generation(ParseState& state) {
  const NumberToken n = parse_number(state);
  if (n.integer) return saturating_cast<std::uint16_t>(n.value);
  warn_indirect(state, ": Expected a generation number");
  return 0;
}

// The offset of the first data byte after the keyword "stream". The end of
// line should be CR LF or LF; files in the wild also have a lone CR, blanks
// before the end of line, or none at all. Whatever is not end of line is
// data and must not be dropped.
std::uint64_t stream_data_offset(ParseState& state) {
  while (state.lookahead_is(' ') || state.lookahead_is('\t')) state.bump();
  if (state.lookahead_is('\r')) state.bump();
  if (state.lookahead_is('\n')) state.bump();
  // At the end of the input the data would start after the last byte.
  return state.has_lookahead() ? state.position() : state.position() + 1;
}

bool is_whole_number(const Object& object) {
  const std::optional<double> n = object.as_number();
  return n && *n >= 0 && *n <= 4294967295.0 && *n == std::floor(*n);
}

// Reads "N.M" after "%PDF-"; digit runs above 255 saturate.
std::uint8_t read_version_digits(std::string_view bytes, std::size_t& i, bool& present) {
  unsigned value = 0;
  present = false;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
    value = std::min(value * 10 + static_cast<unsigned>(bytes[i] - '0'), 1000u);
    present = true;
    ++i;
  }
  return static_cast<std::uint8_t>(std::min(value, 255u));
}

}  // namespace

Result<IndirectObject> parse_indirect_object(ParseState& state) {
  state.mark();
  state.skip_whitespace();
  IndirectObject result;
  const NumberToken number = parse_number(state);
  if (!number.integer) {
    warn_indirect(state, ": Expected an object number");
  } else if (number.value > static_cast<double>(kMaxObjectNumber)) {
    // The digits as written: beyond 2^53 the value read is rounded.
    const std::string_view recorded = state.recorded();
    const std::size_t begin = std::min(recorded.find_first_of("0123456789"), recorded.size());
    const std::size_t end = std::min(recorded.find_first_not_of("0123456789", begin), recorded.size());
    return object_number_beyond(recorded.substr(begin, end - begin));
  } else {
    result.id.index = static_cast<std::uint32_t>(number.value);
  }
  state.skip_whitespace();
  result.id.generation = read_generation(state);
  state.skip_whitespace();
  state.expect_keyword("obj");
  std::vector<Object> objects = parse_object_body(state, result.id);
  if (objects.empty()) return refuse(kTarget, state.fmt_context() + ": Expected an object");
  // A missing "endobj": the list ran on into the next object's "N G obj",
  // whose two numbers are no part of this object, whatever the form of its
  // generation ("8 -1 obj").
  const bool ran_on = objects.size() > 2 && state.lookahead_is('o') &&
                      objects.back().as_number().has_value() &&
                      is_whole_number(objects[objects.size() - 2]);
  if (ran_on) {
    objects.resize(objects.size() - 2);
    warn_indirect(state,
                  ": expected endobj; the object ends where the next object's header begins");
  }
  if (objects.size() > 1) {
    warn_indirect(state, ": Expected one object, found " + std::to_string(objects.size()));
  }
  result.object = std::move(objects.back());
  state.skip_whitespace();
  if (state.lookahead_is('s')) {
    state.expect_keyword("stream");
    const std::uint64_t offset = stream_data_offset(state);
    if (Dictionary* d = result.object.as_dictionary()) {
      result.object = Object::from_stream(Stream{std::move(*d), StreamSource::file(offset)});
      return result;
    }
    warn_indirect(state, ": stream keyword followed object that wasn't a dictionary");
  }
  state.skip_whitespace();
  if (!ran_on) state.expect_keyword("endobj");
  return result;
}

Result<Dictionary> parse_trailer(ParseState& state) {
  state.skip_whitespace();
  state.mark();
  state.expect_keyword("trailer");
  state.skip_whitespace();
  if (state.lookahead_is('<')) {
    state.bump();
    if (state.lookahead_is('<')) return parse_dictionary(state);
  }
  return refuse(kTarget, state.fmt_context() + ": Expected trailer dictionary");
}

Object parse_object_from_bytes(ByteSource& source) {
  ParseState state(source, "");
  std::vector<Object> objects = parse_object_list(state);
  if (objects.empty()) return Object();
  return std::move(objects.front());
}

Object parse_object_from_bytes(std::string_view bytes) {
  ParseState state(bytes, "");
  std::vector<Object> objects = parse_object_list(state);
  if (objects.empty()) return Object();
  return std::move(objects.front());
}

std::optional<std::size_t> find_pdf_header(std::string_view file_start) {
  // Only the start of a file is searched: a header further in is no header.
  const std::size_t at = file_start.substr(0, kPdfHeaderWindow).find("%PDF-");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::optional<PdfHeader> parse_header(ByteSource& source) {
  std::array<char, kPdfHeaderWindow> buf;
  Result<std::size_t> n = source.read(buf);
  if (!n) return std::nullopt;
  const std::string_view bytes(buf.data(), std::min(*n, buf.size()));
  const std::optional<std::size_t> at = find_pdf_header(bytes);
  if (!at) return std::nullopt;
  PdfHeader header;
  header.offset = *at;
  std::size_t i = *at + 5;
  bool present = false;
  const std::uint8_t major = read_version_digits(bytes, i, present);
  header.major = present ? major : 1;
  if (i < bytes.size() && bytes[i] == '.') ++i;
  const std::uint8_t minor = read_version_digits(bytes, i, present);
  header.minor = present ? minor : 0;
  if (header.major > 2 || (header.major == 2 && header.minor != 0)) {
    logging::warn_uncounted(kTarget, "This software was not designed to work with PDF version " +
                                         std::to_string(header.major) + "." +
                                         std::to_string(header.minor) + ".");
  }
  return header;
}

}  // namespace corvel::cos
