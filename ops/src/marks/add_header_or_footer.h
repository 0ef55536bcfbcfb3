#pragma once
// Headers and footers: a line or a few lines of text at the top or bottom
// of pages, left, centred or right (optionally mirrored on every other
// page), in a standard font, with placeholders for the page and sheet
// numbers and counts and the document's file name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document/document.h"
#include "errors/result.h"
#include "files/save_files.h"
#include "pdf/pages/ancestor_stack.h"
#include "pdf/text/font_sizer.h"
#include "steps/nest_values.h"

namespace ops {

enum class PieceKind : std::uint8_t {
  Literal,
  FileName,
  PageCount,
  PageNumber,
  SheetCount,
  SheetNumber
};

// A literal text, or a placeholder with its format text (after the colon).
struct TextPiece {
  PieceKind kind = PieceKind::Literal;
  std::string text;
  bool operator==(const TextPiece&) const = default;
};

// Zero padding wider than this is no page number anyone prints; such a
// placeholder is kept as literal text.
inline constexpr std::size_t kMaxNumberWidth = 65535;

// "[page-number]", "[page-count]", "[sheet-number]", "[sheet-count]" and
// "[file-name]", each optionally with ":format" before the bracket; the
// format's length is the zero-padded width of a number. Anything else,
// malformed placeholders included, is literal text. Cannot fail.
std::vector<TextPiece> parse_placeholders(std::string_view text);

// The pieces for one page (1-based number) of a document of `page_count`
// pages; sheets count two pages each.
std::string render_header_footer_text(const std::vector<TextPiece>& pieces,
                                      std::string_view file_name, std::uint64_t page_number,
                                      std::uint64_t page_count);

// What one stamped page gets.
struct HeaderFooterEntry {
  std::string text;
  float font_size = 0;
  float margins = 0;
  HeaderFooterRow row = HeaderFooterRow::Top;
  HeaderFooterColumn column = HeaderFooterColumn::Left;
};

// The content drawn after the page's own: the text block placed on the
// page as it is shown, in black, in a fresh graphics state.
corvel::Result<std::string> stamp_header_footer(const HeaderFooterEntry& entry,
                                                corvel::cos::Document& doc,
                                                const corvel::pdf::AncestorStack& stack,
                                                const corvel::cos::Name& font_resource,
                                                const corvel::pdf::FontMetrics& metrics);

// Stamps the pages "pageRange" selects. Refuses an encrypted document and
// a font outside the standard ones.
corvel::Result<void> apply_header_footer_to(corvel::cos::Document& doc,
                                            const HeaderFooterValues& values,
                                            const corvel::RandomName& random_name);

// The HeaderFooter step: apply_header_footer_to on the document, handed back.
corvel::Result<corvel::cos::Document> apply_header_footer(corvel::cos::Document doc,
                                                          const HeaderFooterValues& values,
                                                          const corvel::RandomName& random_name);

}  // namespace ops
