#pragma once
// The reader of PDF objects: direct objects of every kind with "N G R"
// folded into references, indirect objects "N G obj ... endobj" with their
// streams, trailers, the file header, and single objects from bytes.
//
// Lenient: malformed input gives a warning with the parse context and the
// best object that can be made. Only an indirect object holding nothing or
// numbered beyond 32 bits and a trailer without a dictionary are errors.
// Inside an array or a dictionary only its close ends it, and "endobj" or
// "stream" where the object really ends: any other token that starts no
// object ("xref", "endstream", a stray ")" ...) is read on past with a
// warning naming the object and the offset, so the entries after it are kept.
// A reference whose numbers are not whole numbers from 0 ("8 -1 R",
// "8 1.5 R") names no object, as to every reader: it reads as null, never
// as its two numbers.
//
// To read at a file offset, position the source there and make the
// ParseState with that offset as its start position: log positions and
// stream data offsets are then offsets in the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bytes/byte_io.h"
#include "cos/syntax/byte_span.h"
#include "cos/objects/object.h"
#include "cos/lookup/resolver.h"
#include "lexing/parse_state.h"
#include "errors/result.h"

namespace corvel::cos {

// Deeper nesting only comes from broken or hostile files; the bound keeps
// work per container small and stays far from any stack limit. Past it the
// parser warns and reads on as if the too-deep container had ended.
inline constexpr std::size_t kMaxNesting = 500;

struct DirectObject {
  Object object;
  // True only for a number token of digits alone (see parse_number).
  bool integer = false;
};

// None when no object starts at the lookahead ("]", ">", "endobj", end).
std::optional<DirectObject> parse_direct_object(ParseState& state);

// Objects up to the first token that starts none (possibly none). With
// `spans`, it receives one span per object returned ("3 0 R" folded into
// one reference spans all three tokens): parsing the bytes of a span alone
// gives that object again.
std::vector<Object> parse_object_list(ParseState& state, std::vector<ByteSpan>* spans = nullptr);
// The objects of the indirect object `id`, as parse_object_list reads them;
// its warnings name the object.
std::vector<Object> parse_object_body(ParseState& state, Id id);
// The first object of what parse_object_list would read, or none; past an
// integer it reads up to two more tokens, so that "N G R" is one reference.
std::optional<Object> parse_first_object(ParseState& state);
// The lookahead is "[".
Array parse_array(ParseState& state);
// The lookahead is the second "<" of "<<".
Dictionary parse_dictionary(ParseState& state);

struct IndirectObject {
  Id id;
  // A dictionary followed by "stream" becomes a Stream whose data is left
  // in the source: StreamSource::File at the data's offset.
  Object object;
};
// The state is at the object number. A number beyond the range an Id
// keeps is refused (is_object_number_beyond in cos/objects/object_numbers.h).
Result<IndirectObject> parse_indirect_object(ParseState& state);
// The state is before the keyword "trailer".
Result<Dictionary> parse_trailer(ParseState& state);

// The first object of the bytes, or Null; further objects are dropped.
Object parse_object_from_bytes(ByteSource& source);
Object parse_object_from_bytes(std::string_view bytes);

struct PdfHeader {
  std::uint64_t offset = 0;  // of the "%" of "%PDF-"
  std::uint8_t major = 1;
  std::uint8_t minor = 0;
};
// A file's header is looked for only this far into it: "%PDF-" must lie
// whole within its first kPdfHeaderWindow bytes. Whatever tells a PDF file
// by its content follows the same rule.
inline constexpr std::size_t kPdfHeaderWindow = 4096;
// Where "%PDF-" starts within the first kPdfHeaderWindow bytes of
// `file_start` (the start of a file), or none.
std::optional<std::size_t> find_pdf_header(std::string_view file_start);
// Looks for "%PDF-" (find_pdf_header) in the first read of at most
// kPdfHeaderWindow bytes.
std::optional<PdfHeader> parse_header(ByteSource& source);

}  // namespace corvel::cos
