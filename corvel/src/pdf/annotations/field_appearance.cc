#include "pdf/annotations/field_appearance.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/objects/number.h"
#include "cos/objects/text_string.h"
#include "lexing/char_class.h"
#include "pdf/annotations/form_fields.h"
#include "pdf/geometry/content_number.h"
#include "pdf/geometry/geometry_objects.h"
#include "pdf/geometry/rectangle.h"
#include "text/utf8.h"

namespace corvel::pdf {

namespace {

using cos::Dictionary;
using cos::Object;

// The size a font size of 0 (fit to the box) or an unlikely one is drawn at.
constexpr double kFallbackFieldFontSize = 11.0;
// Rows are this many font sizes apart.
constexpr double kFieldRowFactor = 1.2;
// A stored appearance is searched for its text part up to this size; a
// larger one (no real field has one) is drawn anew without its content.
constexpr std::size_t kMaxFieldLookBytes = std::size_t{4} << 20;
// Ff bit 18: a choice field that is a combo box shows one line.
constexpr std::uint32_t kComboFlag = 1u << 17;

// The object behind a value, one reference followed; none when it cannot
// be fetched or is null.
std::optional<Object> look_resolved(const cos::Document& doc, const Object& value) {
  Result<Object> resolved = doc.resolve(value);
  if (!resolved || resolved->is_null()) return std::nullopt;
  return std::move(*resolved);
}

std::optional<Dictionary> look_dictionary(const cos::Document& doc, const Object* value) {
  if (value == nullptr) return std::nullopt;
  std::optional<Object> resolved = look_resolved(doc, *value);
  if (!resolved || resolved->as_dictionary() == nullptr) return std::nullopt;
  return std::move(*resolved->as_dictionary());
}

std::string look_text(const std::optional<Object>& value) {
  if (!value) return {};
  const std::string* bytes = value->as_string_bytes();
  return bytes != nullptr ? cos::decode_text_string(*bytes) : std::string();
}

// The font size and the /DA as drawn: the number before the last "Tf"
// replaced by the size used when it is not one that draws well.
struct FieldDefaultLook {
  std::string da;
  std::string font;
  double size = kFallbackFieldFontSize;
};

// Whether `c` ends a token: white space or a delimiter.
bool is_look_delimiter(char c) { return !is_regular(static_cast<unsigned char>(c)); }

FieldDefaultLook read_default_look(std::string_view da) {
  FieldDefaultLook look;
  struct Token {
    std::size_t at;
    std::size_t length;
  };
  std::optional<Token> last_number;
  std::optional<double> last_value;
  std::string last_name;
  std::optional<Token> size_token;
  std::size_t i = 0;
  while (i < da.size()) {
    const char c = da[i];
    if (is_whitespace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '(') {  // a string: skipped, nesting and escapes honoured
      int depth = 0;
      for (; i < da.size(); ++i) {
        if (da[i] == '\\')
          ++i;
        else if (da[i] == '(')
          ++depth;
        else if (da[i] == ')' && --depth == 0)
          break;
      }
      ++i;
      continue;
    }
    const std::size_t start = i;
    ++i;
    while (i < da.size() && !is_look_delimiter(da[i])) ++i;
    const std::string_view token = da.substr(start, i - start);
    if (token.front() == '/') {
      last_name = std::string(token.substr(1));
    } else if (token == "Tf") {
      if (last_value && *last_value > 1.0 && *last_value < 1000.0) look.size = *last_value;
      size_token = last_number;
      look.font = last_name;
    } else {
      char* end = nullptr;
      const std::string text(token);
      const double value = std::strtod(text.c_str(), &end);
      if (end == text.c_str() + text.size() && std::isfinite(value)) {
        last_number = Token{start, token.size()};
        last_value = value;
      }
    }
  }
  look.da = std::string(da);
  if (size_token) {
    const std::string sized(da.substr(size_token->at, size_token->length));
    const double written = std::strtod(sized.c_str(), nullptr);
    // A size in a form that not every reader takes for a number ("1e1",
    // "0x10") is written out as well.
    const bool plain = sized.find_first_not_of("+-.0123456789") == std::string::npos;
    if (std::fabs(written - look.size) > 0.001 || !plain) {
      look.da.replace(size_token->at, size_token->length, cos::format_number(look.size));
    }
  }
  return look;
}

// Windows code page 1252 for 0x80 to 0x9F; the rest of it is Latin-1.
constexpr std::array<char16_t, 32> kWinAnsiHigh{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The bytes of the value in the font's encoding: Windows code page 1252
// for a font in WinAnsiEncoding, else printable ASCII, which every simple
// font's own encoding draws alike; '?' for a character it lacks.
std::string field_font_bytes(std::string_view text, bool win_ansi) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char read = read_utf8(text, at);
    at += read.lossy_length;
    const char32_t c = read.code;
    char byte = '?';
    if (c >= 0x20 && c < 0x7F) {
      byte = static_cast<char>(c);
    } else if (!win_ansi) {
      // '?' stands.
    } else if (c >= 0xA0 && c <= 0xFF) {
      byte = static_cast<char>(c);
    } else {
      for (std::size_t k = 0; k < kWinAnsiHigh.size(); ++k) {
        if (kWinAnsiHigh[k] != 0 && kWinAnsiHigh[k] == c) byte = static_cast<char>(0x80 + k);
      }
    }
    out += byte;
  }
  return out;
}

// A literal string of content.
void append_look_string(std::string_view bytes, std::string& out) {
  out += '(';
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      static constexpr char kDigits[] = "01234567";
      out += '\\';
      out += kDigits[(u >> 6) & 7];
      out += kDigits[(u >> 3) & 7];
      out += kDigits[u & 7];
    } else {
      out += c;
    }
  }
  out += ')';
}


// The rows a field shows and the one on the grey band.
struct FieldRows {
  std::vector<std::string> lines;
  std::optional<std::size_t> highlight;
};

FieldRows field_rows(const std::string& value, const std::vector<std::string>& options,
                     std::size_t max_rows) {
  FieldRows rows;
  if (options.empty() || max_rows < 2) {
    rows.lines.push_back(value);
    return rows;
  }
  std::size_t found = 0;
  while (found < options.size() && options[found] != value) ++found;
  if (found == options.size()) {
    // The value first, then as many options as fit.
    rows.highlight = 0;
    rows.lines.push_back(value);
    for (std::size_t i = 0; i < options.size() && i + 1 < max_rows; ++i)
      rows.lines.push_back(options[i]);
    return rows;
  }
  // The selection second where it can be, the rows kept within the list.
  const auto count = static_cast<std::int64_t>(options.size());
  std::int64_t first = static_cast<std::int64_t>(found) - 1;
  std::int64_t last = static_cast<std::int64_t>(found + max_rows) - 2;
  if (first < 0) {
    last -= first;
    first = 0;
  }
  if (last >= count) {
    const std::int64_t over = last - count + 1;
    first = std::max<std::int64_t>(0, first - over);
    last -= over;
  }
  rows.highlight = found - static_cast<std::size_t>(first);
  for (std::int64_t i = first; i <= last; ++i)
    rows.lines.push_back(options[static_cast<std::size_t>(i)]);
  return rows;
}

// The text part of the look: the band, then the rows from the top. None
// when a position is not a number that page content can hold.
std::optional<std::string> field_text(const FieldRows& rows, const FieldDefaultLook& look,
                                      const Rectangle& box, bool win_ansi) {
  const double row = kFieldRowFactor * look.size;
  const double lines = static_cast<double>(rows.lines.size());
  double dy = box.y1 - ((box.y1 - box.y0 - lines * row) / 2.0);
  std::string out;
  if (rows.highlight) {
    out += "q\n0.85 0.85 0.85 rg\n";
    const std::array<double, 4> band{
        box.x0, box.y0 + dy - row * static_cast<double>(*rows.highlight + 1), box.x1 - box.x0, row};
    if (!append_content_numbers(band, out)) return std::nullopt;
    out += " re f\nQ\n";
  }
  dy -= look.size;
  out += "q\nBT\n" + look.da + "\n";
  for (std::size_t i = 0; i < rows.lines.size(); ++i) {
    const std::array<double, 2> move =
        i == 0 ? std::array<double, 2>{box.x0 + 1, box.y0 + dy} : std::array<double, 2>{0, -row};
    if (!append_content_numbers(move, out)) return std::nullopt;
    out += " Td\n";
    append_look_string(field_font_bytes(rows.lines[i], win_ansi), out);
    out += " Tj\n";
  }
  out += "ET\nQ\n";
  return out;
}

// Where `word` stands as a whole token in `content` at or after `from`.
std::size_t find_look_word(std::string_view content, std::string_view word, std::size_t from) {
  for (std::size_t at = content.find(word, from); at != std::string_view::npos;
       at = content.find(word, at + 1)) {
    const bool starts = at == 0 || is_look_delimiter(content[at - 1]) || word.front() == '/';
    const std::size_t end = at + word.size();
    const bool ends = end == content.size() || is_look_delimiter(content[end]);
    if (starts && ends) return at;
  }
  return std::string_view::npos;
}

// The stored content with its text part ("/Tx BMC" to "EMC") replaced by
// `text`; without one, `text` is marked and added at the end.
std::string replaced_text_part(std::string_view content, const std::string& text) {
  const std::string marked = "/Tx BMC\n" + text + "EMC\n";
  for (std::size_t at = find_look_word(content, "/Tx", 0); at != std::string_view::npos;
       at = find_look_word(content, "/Tx", at + 1)) {
    std::size_t next = at + 3;
    while (next < content.size() && is_whitespace(static_cast<unsigned char>(content[next]))) ++next;
    if (content.substr(next, 3) != "BMC" ||
        (next + 3 < content.size() && !is_look_delimiter(content[next + 3]))) {
      continue;
    }
    const std::size_t end = find_look_word(content, "EMC", next + 3);
    if (end == std::string_view::npos) break;
    return std::string(content.substr(0, at)) + marked + std::string(content.substr(end + 3));
  }
  std::string out(content);
  if (!out.empty() && !is_whitespace(static_cast<unsigned char>(out.back()))) out += '\n';
  return out + marked;
}

// The decoded content of a stored appearance; none when it cannot be read
// or is larger than kMaxFieldLookBytes.
std::optional<std::string> look_content(const cos::Document& doc, const cos::Stream& stream) {
  std::string content;
  Result<void> read = doc.with_decoded_stream(
      "field appearance", stream, [&content](std::string_view piece) -> Result<void> {
        if (content.size() + piece.size() > kMaxFieldLookBytes) {
          return Error::msg("a field appearance larger than its budget");
        }
        content.append(piece);
        return ok();
      });
  if (!read) return std::nullopt;
  return content;
}

}  // namespace

std::optional<Object> inherited_field_entry(const cos::Document& doc, const Dictionary& widget,
                                            std::string_view key) {
  std::optional<Dictionary> node = widget;
  for (std::size_t depth = 0; node && depth < kMaxFieldDepth; ++depth) {
    if (const Object* value = node->get(key)) return look_resolved(doc, *value);
    node = look_dictionary(doc, node->get("Parent"));
  }
  return std::nullopt;
}

bool holds_text_value(const cos::Document& doc, const Dictionary& widget) {
  const std::optional<Object> type = inherited_field_entry(doc, widget, "FT");
  const cos::Name* name = type ? type->as_name() : nullptr;
  return name != nullptr && (name->as_bytes() == "Tx" || name->as_bytes() == "Ch");
}

std::optional<cos::Id> value_appearance(cos::Document& doc, const Dictionary& widget,
                                        const Dictionary& form) {
  const std::optional<Object> type = inherited_field_entry(doc, widget, "FT");
  const cos::Name* type_name = type ? type->as_name() : nullptr;
  if (type_name == nullptr) return std::nullopt;
  const bool choice = type_name->as_bytes() == "Ch";
  if (!choice && type_name->as_bytes() != "Tx") return std::nullopt;

  // The stored normal appearance, when it is one stream.
  std::optional<cos::Stream> stored;
  if (const std::optional<Dictionary> ap = look_dictionary(doc, widget.get("AP"))) {
    if (const Object* normal = ap->get("N")) {
      if (std::optional<Object> value = look_resolved(doc, *normal)) {
        if (cos::Stream* stream = value->as_stream()) stored = std::move(*stream);
      }
    }
  }
  std::optional<Rectangle> box;
  if (stored) {
    if (const Object* bbox = stored->dictionary.get("BBox")) {
      if (Result<Rectangle> read = Rectangle::from_object(doc, *bbox)) box = *read;
    }
  }
  if (!box) {
    const Object* rect = widget.get("Rect");
    if (rect == nullptr) return std::nullopt;
    Result<Rectangle> read = Rectangle::from_object(doc, *rect);
    if (!read) return std::nullopt;
    box = Rectangle{0, 0, read->width(), read->height()};
  }

  std::optional<Object> da = inherited_field_entry(doc, widget, "DA");
  if (!da || da->as_string_bytes() == nullptr) {
    if (const Object* form_da = form.get("DA")) da = look_resolved(doc, *form_da);
  }
  const std::string* da_bytes = da ? da->as_string_bytes() : nullptr;
  const FieldDefaultLook look = read_default_look(da_bytes != nullptr ? *da_bytes : std::string());

  // The resources: the stored ones, with the /DA font taken from /DR when
  // they lack it.
  Dictionary resources;
  if (stored) {
    if (std::optional<Dictionary> own = look_dictionary(doc, stored->dictionary.get("Resources"))) {
      resources = std::move(*own);
    }
  } else {
    resources.set("ProcSet", Object(cos::Array{Object::name("PDF"), Object::name("Text")}));
  }
  Dictionary fonts = look_dictionary(doc, resources.get("Font")).value_or(Dictionary());
  std::optional<Dictionary> font;
  if (!look.font.empty()) {
    if (const Object* own = fonts.get(look.font)) {
      font = look_dictionary(doc, own);
    } else if (std::optional<Dictionary> dr = look_dictionary(doc, form.get("DR"))) {
      const std::optional<Dictionary> dr_fonts = look_dictionary(doc, dr->get("Font"));
      if (const Object* shared = dr_fonts ? dr_fonts->get(look.font) : nullptr) {
        fonts.insert(cos::Name::from_bytes(look.font), *shared);
        resources.set("Font", Object(fonts));
        font = look_dictionary(doc, shared);
      }
    }
  }
  bool win_ansi = false;
  if (font) {
    const Object* encoding = font->get("Encoding");
    const cos::Name* name = encoding != nullptr ? encoding->as_name() : nullptr;
    win_ansi = name != nullptr && name->as_bytes() == "WinAnsiEncoding";
  }

  const std::string value = look_text(inherited_field_entry(doc, widget, "V"));
  std::vector<std::string> options;
  if (choice) {
    const std::optional<Object> flags = inherited_field_entry(doc, widget, "Ff");
    const std::optional<double> bits = flags ? flags->as_number() : std::nullopt;
    const bool combo = bits && *bits >= 0 && *bits <= 4294967295.0 &&
                       (static_cast<std::uint32_t>(*bits) & kComboFlag) != 0;
    const std::optional<Object> opt = inherited_field_entry(doc, widget, "Opt");
    if (!combo && opt && opt->as_array() != nullptr) {
      for (const Object& item : *opt->as_array()) {
        if (const std::string* bytes = item.as_string_bytes()) {
          options.push_back(cos::decode_text_string(*bytes));
        }
      }
    }
  }
  const double row = kFieldRowFactor * look.size;
  const double fit = std::floor((box->y1 - box->y0) / row);
  const std::size_t max_rows = fit > 0 && fit < 1e6 ? static_cast<std::size_t>(fit) : 0;
  const std::optional<std::string> text =
      field_text(field_rows(value, options, max_rows), look, *box, win_ansi);
  if (!text) return std::nullopt;

  std::optional<std::string> old;
  if (stored) old = look_content(doc, *stored);
  const std::string content = replaced_text_part(old.value_or(std::string()), *text);

  Dictionary dict;
  if (stored) {
    dict = std::move(stored->dictionary);
    for (std::string_view key : {"Length", "Filter", "DecodeParms", "DL"}) dict.remove(key);
  }
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Form"));
  set_rectangle(dict, "BBox", *box);
  dict.set("Resources", Object(std::move(resources)));
  dict.set("Length", Object::number(static_cast<double>(content.size())));
  return doc.add_object(
      Object::from_stream(cos::Stream{std::move(dict), cos::StreamSource::in_memory(content)}));
}

}  // namespace corvel::pdf
