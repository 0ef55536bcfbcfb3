#pragma once
// Reading one cross-reference section from a file: a classic table with its
// trailer, or a cross-reference stream whose dictionary is its trailer.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cos/objects/object.h"
#include "cos/store/document_source.h"
#include "cos/store/xref_stream.h"
#include "cos/store/xref_table.h"
#include "errors/result.h"

namespace corvel {
class ParseState;
}

namespace corvel::cos {

struct XrefSectionRead {
  std::unique_ptr<XrefSection> section;
  Dictionary trailer;
};

// The section at the reader's position.
Result<XrefSectionRead> read_xref_section(BufferedReader& reader, const std::string& label);

// Reads "xref" and its subsections; the state ends after the last line read.
// `at_trailer`, when given, tells whether the reading stopped at the "t" of
// the trailer (and not at a malformed subsection or the end of the input).
// An entry numbered beyond the object numbers an Id keeps refuses the file
// (cos/objects/object_numbers.h).
Result<XrefTable> parse_xref_table(ParseState& state, bool* at_trailer = nullptr);

// The same for a table whose lines are not 20 bytes long: each entry is
// read from its own text line.
Result<XrefTable> parse_xref_table_by_lines(ParseState& state);

// /W of a cross-reference stream's dictionary: three widths of 0 to 8 bytes.
Result<std::array<std::uint64_t, 3>> read_xref_stream_widths(const Dictionary& dict);
// /Index (or /Size) as (first number, count) pairs.
Result<std::vector<std::pair<std::uint64_t, std::uint64_t>>> read_xref_stream_index(
    const Dictionary& dict);
// The rows of every subsection, read from the decoded data. A row numbered
// beyond the object numbers an Id keeps refuses the file
// (cos/objects/object_numbers.h).
Result<XrefStream> read_xref_stream_rows(
    ByteSource& data, const std::array<std::uint64_t, 3>& widths,
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& index);

}  // namespace corvel::cos
