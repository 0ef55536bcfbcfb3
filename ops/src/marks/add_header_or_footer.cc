/*
 * Stamps a header or footer text on the selected pages of a document. The text is split once into
 * literal and placeholder pieces; each selected page then renders them with its own numbers, lays
 * them out as a text block, places that block by a matrix and appends it to the page's content.
 * One font object and one resource name serve the whole run. The encryption check, page count,
 * selection and metrics all come before the page walk, so a failure in them leaves every page
 * unstamped, while an error during the walk can follow pages already changed.
 */
#include "marks/add_header_or_footer.h"

#include <array>
#include <utility>

#include "bytes/byte_io.h"
#include "cos/mutation/path_mutate.h"
#include "errors/encrypted_input.h"
#include "numbers/saturate.h"
#include "pdf/content/content_streams.h"
#include "pdf/pages/mutate_pages.h"
#include "pdf/pages/page_attributes.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_walk.h"
#include "selection/every_page.h"
#include "selection/page_selection.h"

namespace ops {

namespace cos = corvel::cos;
namespace pdf = corvel::pdf;
using corvel::Error;
using corvel::Result;

namespace {

struct PlaceholderName {
  std::string_view key;
  PieceKind kind;
};
constexpr std::array<PlaceholderName, 5> kPlaceholders{{{"file-name", PieceKind::FileName},
                                                        {"page-count", PieceKind::PageCount},
                                                        {"page-number", PieceKind::PageNumber},
                                                        {"sheet-count", PieceKind::SheetCount},
                                                        {"sheet-number", PieceKind::SheetNumber}}};

// The match is exact, case included; without one, the parser keeps the bracket as ordinary text.
std::optional<PieceKind> placeholder_kind(std::string_view key) {
  for (const PlaceholderName& p : kPlaceholders) {
    if (p.key == key) return p.kind;
  }
  return std::nullopt;
}

// Whole UTF-8 sequences only: a file name that is not valid text is left out.
bool is_valid_utf8(std::string_view s) {
  // The lead byte fixes the length. 0xC0 and 0xC1 could only begin overlong forms, and bytes above
  // 0xF4 would lead past U+10FFFF, so both are refused, as is a sequence cut off by the end.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    if (c < 0x80) {
      len = 1;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      len = 4;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// The width is a minimum and never shortens a number: 7 at width 3 gives 007, and 1234 stays as it
// is.
std::string padded(std::uint64_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

HeaderFooterColumn mirrored(HeaderFooterColumn column) {
  switch (column) {
    case HeaderFooterColumn::Left:
      return HeaderFooterColumn::Right;
    case HeaderFooterColumn::Right:
      return HeaderFooterColumn::Left;
    case HeaderFooterColumn::Center:
      break;
  }
  return column;
}

pdf::TextAlignment alignment_of(HeaderFooterColumn column) {
  switch (column) {
    case HeaderFooterColumn::Left:
      return pdf::TextAlignment::Left;
    case HeaderFooterColumn::Center:
      return pdf::TextAlignment::Center;
    case HeaderFooterColumn::Right:
      break;
  }
  return pdf::TextAlignment::Right;
}

// Neighbouring literals are joined and empty ones dropped. A placeholder is kept even with an
// empty text, which means no minimum width.
void push_piece(std::vector<TextPiece>& pieces, PieceKind kind, std::string text) {
  if (kind == PieceKind::Literal) {
    if (text.empty()) return;
    if (!pieces.empty() && pieces.back().kind == PieceKind::Literal) {
      pieces.back().text += text;
      return;
    }
  }
  pieces.push_back(TextPiece{kind, std::move(text)});
}

}  // namespace

// Parsing cannot fail, because whatever is not a known placeholder stays as text: "x[foo]y" comes
// back as one literal. In "[page-number:000]" the part after the colon is kept as the piece's
// text, and its length is the width.
std::vector<TextPiece> parse_placeholders(std::string_view text) {
  std::vector<TextPiece> pieces;
  std::string literal;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      literal += text[i++];
      continue;
    }
    push_piece(pieces, PieceKind::Literal, std::move(literal));
    // A string that was moved from has no specified content, so it is emptied before it is used
    // again.
    literal.clear();
    ++i;
    std::string key;
    while (true) {
      if (i == text.size()) {
        literal += "[" + key;
        break;
      }
      const char c = text[i];
      if (c == '[') {  // this bracket starts the next placeholder
        // The index stays on the new bracket for the outer loop to read: "[a[page-count]" gives
        // the text "[a" and then a page count.
        literal += "[" + key;
        break;
      }
      if (c != ':' && c != ']') {
        key += c;
        ++i;
        continue;
      }
      const std::optional<PieceKind> kind = placeholder_kind(key);
      if (!kind) {
        // Only the part up to this character becomes text and scanning goes on after it, so in
        // "[x:[page-count]" the page count is still found.
        literal += "[" + key + c;
        ++i;
        break;
      }
      if (c == ']') {
        push_piece(pieces, *kind, "");
        ++i;
        break;
      }
      // Everything up to the next closing bracket belongs to the format, even an opening bracket.
      const std::size_t close = text.find(']', i + 1);
      if (close == std::string_view::npos) {
        literal += "[" + key + std::string(text.substr(i));
        i = text.size();
        break;
      }
      const std::string_view format = text.substr(i + 1, close - i - 1);
      // The length becomes a number of zeros to fill in, so it is limited; a longer format leaves
      // the whole placeholder as text.
      if (format.size() > kMaxNumberWidth) {
        literal += "[" + key + std::string(text.substr(i, close + 1 - i));
      } else {
        push_piece(pieces, *kind, std::string(format));
      }
      i = close + 1;
      break;
    }
  }
  push_piece(pieces, PieceKind::Literal, std::move(literal));
  return pieces;
}

std::string render_header_footer_text(const std::vector<TextPiece>& pieces,
                                      std::string_view file_name, std::uint64_t page_number,
                                      std::uint64_t page_count) {
  std::string out;
  for (const TextPiece& piece : pieces) {
    // For numbers the piece's text is only measured, whatever characters it holds; a file name
    // ignores it.
    const std::size_t width = piece.text.size();
    switch (piece.kind) {
      case PieceKind::Literal:
        out += piece.text;
        break;
      case PieceKind::FileName:
        out += file_name;
        break;
      case PieceKind::PageCount:
        out += padded(page_count, width);
        break;
      case PieceKind::PageNumber:
        out += padded(page_number, width);
        break;
      case PieceKind::SheetCount:
        // Two pages make a sheet, rounded up without adding to the count first, which could
        // overflow: 5 pages give 2 + 1 = 3 sheets.
        out += padded(page_count / 2 + page_count % 2, width);
        break;
      case PieceKind::SheetNumber:
        // Pages 1 and 2 both give sheet 1, and page 3 gives 1 + 1 = 2.
        out += padded(page_number / 2 + page_number % 2, width);
        break;
    }
  }
  return out;
}

Result<std::string> stamp_header_footer(const HeaderFooterEntry& entry, cos::Document& doc,
                                        const pdf::AncestorStack& stack,
                                        const cos::Name& font_resource,
                                        const pdf::FontMetrics& metrics) {
  std::string block;
  corvel::StringSink sink(block);
  // The block is laid out before it is placed, since the matrix needs its width and height.
  auto size = pdf::write_text_block(entry.text, font_resource, metrics, entry.font_size,
                                    entry.font_size, alignment_of(entry.column), sink);
  if (!size) return std::move(size).error();
  auto m = pdf::block_placement_matrix(
      doc, size->width, size->height, entry.row == HeaderFooterRow::Top,
      static_cast<std::uint8_t>(alignment_of(entry.column)), entry.margins, entry.font_size, stack);
  if (!m) return std::move(m).error();
  // The first Q closes the q that apply_header_footer_to puts ahead of the page's content, so that
  // transforms and colours set there do not reach the stamp. The text is then drawn in black
  // inside a q and Q of its own.
  std::string out = "\nQ q\n0 g 0 G\n";
  if (auto w = m->write(out); !w) return std::move(w).error();
  out += " cm\n";
  out += block;
  out += "\nQ\n";
  return out;
}

Result<void> apply_header_footer_to(cos::Document& doc, const HeaderFooterValues& values,
                                    const corvel::RandomName& random_name) {
  // Plain content appended to an encrypted file would read as garbage.
  if (doc.is_encrypted()) return corvel::encrypted_refusal();
  const std::vector<TextPiece> pieces = parse_placeholders(values.text);
  std::string file_name = doc.path().filename().string();
  // With the name emptied, [file-name] prints nothing and the run goes on.
  if (!is_valid_utf8(file_name)) file_name.clear();

  // [page-count] is the pages the tree holds, whatever its /Count says.
  auto count = walked_page_count(doc);
  if (!count) return std::move(count).error();
  const std::uint64_t n = *count;
  auto range_pages = range_page_count(n);
  if (!range_pages) return std::move(range_pages).error();
  auto selection = selected_page_indexes(values.page_range, *range_pages);
  if (!selection) return std::move(selection).error();
  const std::vector<std::uint64_t> selected = std::move(*selection);

  const cos::Id font = doc.add_object(pdf::standard_font_dict(values.font_name));
  auto metrics = pdf::standard_font_metrics(values.font_name);
  if (!metrics) return metrics.error().to_error();
  // A random name makes it unlikely that the entry replaces a font the page already has in its
  // resources.
  const cos::Name resource = cos::Name::from_string(random_name(10));

  const float font_size = corvel::narrow_to_float(values.font_size_in_points);
  const float margins = corvel::narrow_to_float(values.margins);
  std::uint64_t index = 0;
  // One cursor follows the selection beside the pages, so the indexes must ascend without repeats.
  // With 0 and 2 selected, page index 1 finds 2 waiting and is passed over, and index 2 then takes
  // it.
  std::size_t next_selected = 0;
  return pdf::mutate_pages(
      doc, cos::MutateOptions{.create = true, .indirect = true},
      [&](cos::Document& d, pdf::AncestorStack& stack) -> Result<void> {
        // Counted before the early return, so that it remains the position among all pages and not
        // among the selected ones.
        const std::uint64_t p = index++;
        if (p >= n || next_selected >= selected.size() || selected[next_selected] != p) {
          return corvel::ok();
        }
        ++next_selected;
        // Every other page is mirrored, counted over all pages, selected or not.
        const HeaderFooterColumn column =
            values.alternate_sides && p % 2 == 1 ? mirrored(values.column) : values.column;
        // The index starts at 0 and the printed number at 1, so with alternating sides the pages
        // numbered 2, 4 and so on are the mirrored ones.
        const HeaderFooterEntry entry{render_header_footer_text(pieces, file_name, p + 1, n),
                                      font_size, margins, values.row, column};
        auto suffix = stamp_header_footer(entry, d, stack, resource, **metrics);
        if (!suffix) return std::move(suffix).error();
        // The q and the suffix belong together: the suffix begins with the Q that matches it, so
        // adding one without the other would unbalance the page's graphics state.
        if (auto added = pdf::add_content_streams(d, "q\n", stack, std::move(*suffix)); !added) {
          return added;
        }
        const std::string_view font_path[] = {"Resources", "Font", resource.as_bytes()};
        return pdf::mutate_page_attribute(
            d, stack, cos::Path(font_path), cos::MutateOptions{.create = true},
            [font](cos::Document&, cos::Object& value) -> Result<void> {
              value = cos::Object(font);
              return corvel::ok();
            });
      });
}

corvel::Result<corvel::cos::Document> apply_header_footer(corvel::cos::Document doc,
                                                          const HeaderFooterValues& values,
                                                          const corvel::RandomName& random_name) {
  // The document is held by value here, so on an error a partly stamped one is discarded and the
  // caller gets only the error.
  if (auto done = apply_header_footer_to(doc, values, random_name); !done) {
    return std::move(done).error();
  }
  return doc;
}

}  // namespace ops
