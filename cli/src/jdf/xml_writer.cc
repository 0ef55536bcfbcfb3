#include "jdf/xml_writer.h"

#include "console/markup_escape.h"
#include "text/utf8.h"

namespace cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// U+FFFE and U+FFFF, which XML does not allow, in UTF-8.
bool is_noncharacter_at(std::string_view s, std::size_t i) {
  return s.size() - i >= 3 && s[i] == '\xEF' && s[i + 1] == '\xBF' &&
         (s[i + 2] == '\xBE' || s[i + 2] == '\xBF');
}

}  // namespace

void append_xml_attribute_value(std::string& out, std::string_view value) {
  // Bytes that are not UTF-8 become U+FFFD first, as in every path shown.
  const std::string text = corvel::utf8_display(value);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (append_markup_reference(out, c, "&apos;")) continue;
    switch (c) {
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      // A literal tab would be read back as a blank (attribute values are
      // normalised), so it is kept as a reference.
      case '\t':
        out += "&#x9;";
        break;
      default:
        // XML 1.0 has no way to write the other C0 control characters, not
        // even as references.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += kReplacement;
        } else if (is_noncharacter_at(text, i)) {
          out += kReplacement;
          i += 2;
        } else {
          out += c;
        }
    }
  }
}

XmlWriter::XmlWriter(corvel::ByteSink& sink) : sink_(sink) {
  out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}

void XmlWriter::new_line() {
  out_ += '\n';
  out_.append(2 * open_.size(), ' ');
}

void XmlWriter::close_start_tag() {
  if (!start_tag_open_) return;
  out_ += '>';
  start_tag_open_ = false;
}

void XmlWriter::start_element(std::string_view name) {
  close_start_tag();
  new_line();
  out_ += '<';
  out_ += name;
  open_.emplace_back(name);
  start_tag_open_ = true;
}

void XmlWriter::attribute(std::string_view name, std::string_view value) {
  if (!start_tag_open_) return;
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  append_xml_attribute_value(out_, value);
  out_ += '"';
}

void XmlWriter::end_element() {
  if (open_.empty()) return;
  std::string name = std::move(open_.back());
  open_.pop_back();
  if (start_tag_open_) {
    out_ += " />";
    start_tag_open_ = false;
  } else {
    new_line();
    out_ += "</";
    out_ += name;
    out_ += '>';
  }
  pass_on();
}

void XmlWriter::pass_on() {
  if (out_.size() < kChunk) return;
  if (error_) {
    out_.clear();
    return;
  }
  corvel::Result<void> written = sink_.write(out_);
  out_.clear();
  if (!written) error_ = std::move(written).error();
}

corvel::Result<void> XmlWriter::finish() {
  if (!error_ && !out_.empty()) {
    corvel::Result<void> written = sink_.write(out_);
    if (!written) error_ = std::move(written).error();
  }
  out_.clear();
  if (error_) return *error_;
  return corvel::ok();
}

}  // namespace cli
