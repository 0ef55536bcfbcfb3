/*
 * Builds an indented XML document in a string and hands it to a byte sink in pieces. start_element
 * leaves its tag open so that attribute can still add to it, and the next start_element or
 * end_element settles whether it ends in ">" or " />". The text is passed on when an element ends
 * and at least kChunk bytes have gathered, so finish has to be called to send the rest and to
 * learn of a failed write. The first sink error is kept, and what is built after it is dropped.
 */
#include "xml_writer.h"

#include <cstdint>

namespace cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the UTF-8 sequence at `i` when it is a character XML allows
// (no surrogates, no U+FFFE or U+FFFF), 0 otherwise.
std::size_t xml_char_length(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only begin an overlong form of an ASCII
  // character.
  if (lead >= 0xc2 && lead <= 0xdf) {
    len = 2, cp = lead & 0x1fu, min = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    len = 3, cp = lead & 0x0fu, min = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    len = 4, cp = lead & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
  // is not read past it.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3fu);
  }
  // `min` catches overlong forms: E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must
  // reach.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  if (cp == 0xfffe || cp == 0xffff) return 0;
  return len;
}

}  // namespace

void append_xml_attribute_value(std::string& out, std::string_view value) {
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      // A literal tab would be read back as a blank (attribute values are
      // normalised), so it is kept as a reference.
      case '\t': out += "&#x9;"; break;
      default: {
        // XML 1.0 has no way to write the other C0 control characters, not
        // even as references.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += kReplacement;
          ++i;
          continue;
        }
        const std::size_t len = xml_char_length(value, i);
        // Only one byte is skipped, so decoding resumes at the next one: the surrogate ED A0 80
        // gives three U+FFFD.
        if (len == 0) {
          out += kReplacement;
          ++i;
          continue;
        }
        out.append(value, i, len);
        i += len;
        continue;
      }
    }
    ++i;
  }
}

XmlWriter::XmlWriter(corvel::ByteSink& sink) : sink_(sink) {
  out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}

void XmlWriter::new_line() {
  // start_element calls this before it pushes its name and end_element after it has popped it, so
  // both tags of an element get the same indent.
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
  // The buffer is emptied even after a failure, so a long document does not pile up in memory.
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
