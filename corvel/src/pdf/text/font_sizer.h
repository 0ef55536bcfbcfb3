#pragma once
// Text in the standard PDF fonts, without embedding any font program: the
// twelve accepted font names and their metrics, the width of a line, the
// font resource dictionary, and a block of lines written as content-stream
// text operators (left, centred or right aligned, with pair kerning). All
// text is measured and written as PDFDocEncoding bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "bytes/byte_io.h"
#include "cos/objects/name.h"
#include "cos/objects/object.h"
#include "errors/error.h"
#include "pdf/text/standard_font_tables.h"
#include "errors/result.h"

namespace corvel::pdf {

// The glyph widths and kerning pairs of one standard font, in thousandths of
// the font size. The metric sets are constants shared for the program's
// whole life; callers hold references and never own them.
class FontMetrics {
 public:
  explicit constexpr FontMetrics(const font_tables::MetricTables& tables) : tables_(tables) {}
  FontMetrics(const FontMetrics&) = delete;
  FontMetrics& operator=(const FontMetrics&) = delete;

  // The advance width of the glyph of a PDFDocEncoding code.
  std::int32_t width(std::uint8_t code) const { return tables_.widths[code]; }
  // The adjustment between two codes; negative brings them closer, 0 when
  // the pair has no entry.
  std::int32_t kern(std::uint8_t left, std::uint8_t right) const;

 private:
  const font_tables::MetricTables& tables_;
};

// A font name outside the twelve accepted ones.
struct NoSuchFontError {
  std::string font_name;

  // "X is not one of the 14 predefined PDF fonts."
  std::string message() const;
  // NoSuchFontError { font_name: "X" }
  std::string debug() const;
  // The same failure as the library's error (kind invalid input).
  Error to_error() const;
};

enum class TextAlignment : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// The metrics of one of the twelve names (compared byte for byte).
Result<const FontMetrics*, NoSuchFontError> standard_font_metrics(std::string_view font_name);

// The metric set of Helvetica, for callers that set text in it directly.
const FontMetrics& helvetica_metrics();

// /Type /Font /Subtype /Type1 /BaseFont /{font_name}, with an /Encoding that
// maps the PDFDocEncoding bytes this module writes to their glyphs. The name
// is not checked against the accepted list.
cos::Dictionary standard_font_dict(std::string_view font_name);

// The width of one line of UTF-8 text (no line breaks) in thousandths of the
// font size: widths and kerning summed in 64 bits, saturated to 32.
std::int32_t text_line_width(std::string_view line, const FontMetrics& metrics);

struct TextBlockSize {
  double width = 0.0;
  double height = 0.0;
};

// Writes the block's operators ("BT", "Tf", "TL", one "TJ T*" per line,
// "ET") to `sink`; the first line's baseline lies at the origin and each
// further line one leading below. A font size or leading that is not a
// finite 32-bit number is refused before anything is written; a failing
// sink ends the block with its error.
Result<TextBlockSize> write_text_block(std::string_view text, const cos::Name& font_resource,
                                       const FontMetrics& metrics, double font_size, double leading,
                                       TextAlignment alignment, ByteSink& sink);

}  // namespace corvel::pdf
