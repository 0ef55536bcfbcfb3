/*
 * Measures text in the standard fonts and writes it as content-stream operators. Text is split
 * into lines, each line is encoded to one-byte codes, and the codes are looked up in a FontMetrics
 * for widths and kerning. write_text_block needs two passes, because the widest line must be known
 * before the first line can be aligned. Measuring and writing use the same codes and the same kern
 * lookup, so the returned width matches what is shown. The shared state is the set of constant
 * metric objects at the top, to which callers get pointers or references.
 */
#include "pdf/text/font_sizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "cos/objects/number.h"
#include "cos/objects/string.h"
#include "cos/objects/text_string.h"
#include "pdf/geometry/content_number.h"
#include "text/quoted_text.h"

namespace corvel::pdf {
namespace {

// These must stay at namespace scope: standard_font_metrics and helvetica_metrics hand out their
// addresses, and the rows of kFonts hold references to them.
const FontMetrics kCourier(font_tables::courier());
const FontMetrics kHelvetica(font_tables::helvetica());
const FontMetrics kHelveticaBold(font_tables::helvetica_bold());
const FontMetrics kTimesRoman(font_tables::times_roman());
const FontMetrics kTimesBold(font_tables::times_bold());
const FontMetrics kTimesItalic(font_tables::times_italic());
const FontMetrics kTimesBoldItalic(font_tables::times_bold_italic());

struct NamedFont {
  std::string_view name;
  const FontMetrics& metrics;
};

// The oblique Helvetica fonts and the four Courier fonts share the metrics
// of their upright or plain font: their published metrics are identical.
const NamedFont kFonts[] = {
    {"Courier", kCourier},
    {"Courier-Bold", kCourier},
    {"Courier-Oblique", kCourier},
    {"Courier-BoldOblique", kCourier},
    {"Helvetica", kHelvetica},
    {"Helvetica-Oblique", kHelvetica},
    {"Helvetica-Bold", kHelveticaBold},
    {"Helvetica-BoldOblique", kHelveticaBold},
    {"Times-Roman", kTimesRoman},
    {"Times-Bold", kTimesBold},
    {"Times-Italic", kTimesItalic},
    {"Times-BoldItalic", kTimesBoldItalic},
};

// The codes at which PDFDocEncoding and WinAnsiEncoding name different
// glyphs: the accents at 0x18 to 0x1F, the punctuation and ligatures at 0x80
// to 0x9E, and the Euro at 0xA0. Everywhere else the two agree on every
// code this module writes.
cos::Array encoding_differences() {
  cos::Array differences;
  const auto add_run = [&](unsigned first, unsigned last) {
    bool open = false;
    for (unsigned code = first; code <= last; ++code) {
      const char* glyph = font_tables::glyph_name(static_cast<unsigned char>(code));
      if (glyph == nullptr) {
        open = false;
        continue;
      }
      // A number in a /Differences array sets the code of the next name, and further names take
      // the codes after it. A code without a glyph therefore closes the run: if 0x9F has none, the
      // run ends at 0x9E and 160 is pushed before the name for 0xA0. Without that number the name
      // would land on 0x9F.
      if (!open) differences.push(cos::Object::number(code));
      open = true;
      differences.push(cos::Object::name(glyph));
    }
  };
  add_run(0x18, 0x1F);
  add_run(0x80, 0xA0);
  return differences;
}

// A CR LF pair and a lone CR both end a line like LF; a final line break
// starts no further line.
std::vector<std::string_view> split_lines(std::string_view text, std::string& normalised) {
  // The returned views point into `normalised`, so the caller must keep that string alive and
  // unchanged while it uses them. For example "a\r\n\rb\r" becomes "a\n\nb\n" and gives "a", an
  // empty line and "b"; empty text gives no lines at all.
  normalised.clear();
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      normalised.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      normalised.push_back(text[i]);
    }
  }
  std::vector<std::string_view> lines;
  std::string_view rest = normalised;
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back(rest);
      break;
    }
    lines.push_back(rest.substr(0, lf));
    rest.remove_prefix(lf + 1);
  }
  return lines;
}

// Clamps instead of wrapping: a sum of 3000000000 becomes 2147483647, where a plain cast would
// turn a very long line into a negative width.
std::int32_t saturate_i32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t codes_width(std::string_view codes, const FontMetrics& metrics) {
  if (codes.empty()) return 0;
  // char may be signed, so the cast keeps a code such as 0xA0 at index 160 instead of a negative
  // one.
  const auto code = [&](std::size_t i) { return static_cast<std::uint8_t>(codes[i]); };
  std::int64_t sum = metrics.width(code(0));
  // Starts at 1 because kerning belongs to a pair: n codes add n widths and n - 1 adjustments. Two
  // codes of width 600 with a kern of -70 give 1130.
  for (std::size_t i = 1; i < codes.size(); ++i) {
    sum += metrics.width(code(i));
    sum += metrics.kern(code(i - 1), code(i));
  }
  return saturate_i32(sum);
}

// One line: "[", the alignment offset, the runs of codes broken at every
// kerned pair, "] TJ T*".
void format_line(std::string_view codes, std::int64_t offset, const FontMetrics& metrics,
                 std::string& out) {
  out += '[';
  // TJ subtracts its numbers from the position, so the negative offsets passed in here move the
  // line to the right.
  if (offset != 0) {
    out += std::to_string(offset);
    out += ' ';
  }
  RenderOut render(out);
  std::size_t run_start = 0;
  for (std::size_t i = 1; i < codes.size(); ++i) {
    const std::int32_t k =
        metrics.kern(static_cast<std::uint8_t>(codes[i - 1]), static_cast<std::uint8_t>(codes[i]));
    if (k == 0) continue;
    cos::ParensString::render_bytes(codes.substr(run_start, i - run_start), render);
    // The sign flips for the same reason: a kern of -70 is written as 70, which pulls the next
    // glyph closer. Widening to 64 bits first keeps the negation from overflowing.
    out += std::to_string(-static_cast<std::int64_t>(k));
    run_start = i;
  }
  // An empty line has no run to write, but its "[] TJ T*" is still needed so that the following
  // line moves down.
  if (run_start < codes.size()) cos::ParensString::render_bytes(codes.substr(run_start), render);
  out += "] TJ T*\n";
}

}  // namespace

std::int32_t FontMetrics::kern(std::uint8_t left, std::uint8_t right) const {
  if (tables_.kern_start == nullptr) return 0;
  // `left + 1` is computed as int, so code 255 reads kern_start[256] and does not wrap to 0; the
  // table needs one entry more than there are codes. A left code without pairs has equal bounds,
  // and the search then returns `last`.
  const font_tables::KernPair* first = tables_.pairs + tables_.kern_start[left];
  const font_tables::KernPair* last = tables_.pairs + tables_.kern_start[left + 1];
  const font_tables::KernPair* found = std::lower_bound(
      first, last, right, [](const font_tables::KernPair& p, std::uint8_t r) { return p.right < r; });
  return found != last && found->right == right ? found->value : 0;
}

std::string NoSuchFontError::message() const {
  // A name pasted by mistake is shown in part, as every user text is.
  return corvel::quote_text(font_name, "", "") + " is not one of the 14 predefined PDF fonts.";
}

std::string NoSuchFontError::debug() const {
  return "NoSuchFontError { font_name: " + corvel::quote_text(font_name, "\"", "\"") + " }";
}

Error NoSuchFontError::to_error() const { return Error::io(ErrorKind::InvalidInput, message()); }

Result<const FontMetrics*, NoSuchFontError> standard_font_metrics(std::string_view font_name) {
  for (const NamedFont& font : kFonts) {
    if (font.name == font_name) return &font.metrics;
  }
  return NoSuchFontError{std::string(font_name)};
}

const FontMetrics& helvetica_metrics() { return kHelvetica; }

cos::Dictionary standard_font_dict(std::string_view font_name) {
  cos::Dictionary dict{
      {cos::Name("Type"), cos::Object::name("Font")},
      {cos::Name("Subtype"), cos::Object::name("Type1")},
      {cos::Name("BaseFont"), cos::Object::name(font_name)},
  };
  // The symbolic fonts keep their built-in encoding.
  if (font_name != "Symbol" && font_name != "ZapfDingbats") {
    // The codes on which the two encodings differ are overridden on top of the base, so that the
    // bytes written by write_text_block select the glyphs whose widths were summed.
    dict.set("Encoding", cos::Dictionary{
                             {cos::Name("Type"), cos::Object::name("Encoding")},
                             {cos::Name("BaseEncoding"), cos::Object::name("WinAnsiEncoding")},
                             {cos::Name("Differences"), encoding_differences()},
                         });
  }
  return dict;
}

// Encodes with the same call and the same '?' argument as write_text_block, so both arrive at the
// same width for a line.
std::int32_t text_line_width(std::string_view line, const FontMetrics& metrics) {
  return codes_width(cos::pdfdoc_encode_str(line, '?'), metrics);
}

Result<TextBlockSize> write_text_block(std::string_view text, const cos::Name& font_resource,
                                       const FontMetrics& metrics, double font_size, double leading,
                                       TextAlignment alignment, ByteSink& sink) {
  // Both numbers are written in the content number form, as 32-bit values:
  // one that is not finite there would be no number a reader can take.
  Result<std::string> size_text = format_content_number(font_size);
  Result<std::string> leading_text = format_content_number(leading);
  if (!size_text || !leading_text) {
    std::string message = "The font size (";
    cos::format_number_display(font_size, message);
    message += ") and the leading (";
    cos::format_number_display(leading, message);
    message += ") of a text block must be finite numbers within ±2147483647.";
    return Error::io(ErrorKind::InvalidInput, std::move(message));
  }
  // Declared in this scope because the views in `lines` refer to it until the encoding loop has
  // finished.
  std::string normalised;
  const std::vector<std::string_view> lines = split_lines(text, normalised);
  std::vector<std::string> codes;
  codes.reserve(lines.size());
  std::vector<std::int32_t> widths;
  widths.reserve(lines.size());
  std::int32_t widest = 0;
  double height = 0.0;
  for (std::string_view line : lines) {
    codes.push_back(cos::pdfdoc_encode_str(line, '?'));
    widths.push_back(codes_width(codes.back(), metrics));
    widest = std::max(widest, widths.back());
    height += leading;
  }

  std::string out = "BT\n";
  font_resource.render_append(out);
  out += ' ';
  out += *size_text;
  out += " Tf\n";
  // T* moves down by the leading that TL sets, so TL has to be written before the first line.
  out += *leading_text;
  out += " TL\n";
  if (Result<void> r = sink.write(out); !r) return std::move(r).error();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    std::int64_t offset = 0;
    // Never negative, since `widest` is the maximum of these widths. It is taken in 64 bits
    // because a saturated negative width could push the difference past 32 bits. With a widest
    // line of 1000 and a line of 499, the gap is 501: right alignment gives -501, centring -250.
    const std::int64_t gap = std::int64_t{widest} - widths[i];
    if (alignment == TextAlignment::Right) offset = -gap;
    if (alignment == TextAlignment::Center) offset = -(gap / 2);
    out.clear();
    format_line(codes[i], offset, metrics, out);
    if (Result<void> r = sink.write(out); !r) return std::move(r).error();
  }
  if (Result<void> r = sink.write("ET\n"); !r) return std::move(r).error();
  // Widths are in thousandths of the font size: a widest line of 2500 at size 12 is 30 units wide.
  // Text without lines gives a width and height of 0.
  return TextBlockSize{font_size / 1000.0 * widest, height};
}

}  // namespace corvel::pdf
