#pragma once
// The metric data of the standard fonts, generated from their AFM files by
// scripts/gen_font_metrics.py (standard_font_tables.cc). Everything here is
// constant and indexed by PDFDocEncoding code.

#include <cstdint>

namespace corvel::pdf::font_tables {

// One kerning pair of a left code: the right code and the adjustment in
// thousandths of the font size.
struct KernPair {
  std::uint8_t right;
  std::int16_t value;
};

struct MetricTables {
  // The advance width of every code; codes without a glyph carry the
  // metric set's fallback width.
  const std::int16_t* widths;
  // The pairs of left code c are pairs[kern_start[c]] up to
  // pairs[kern_start[c + 1]], sorted by right code. Null without kerning.
  const std::uint16_t* kern_start;
  const KernPair* pairs;
};

const MetricTables& courier();
const MetricTables& helvetica();
const MetricTables& helvetica_bold();
const MetricTables& times_roman();
const MetricTables& times_bold();
const MetricTables& times_italic();
const MetricTables& times_bold_italic();

// The glyph that PDFDocEncoding assigns to `code`; null for codes without one.
const char* glyph_name(unsigned char code);

}  // namespace corvel::pdf::font_tables
