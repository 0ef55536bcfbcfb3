#pragma once
// An XML event writer for the files the program writes for other machines:
// the declaration on the first line, every start tag on a line of its own
// indented by two blanks per level, an element without children as one
// self-closing tag ending in " />", attributes in the order given, and no
// line feed after the root's closing tag.
//
// Attribute values always make well-formed XML: the five markup characters,
// line feed, carriage return and tab become character references, other
// control characters and bytes that are not UTF-8 become U+FFFD.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/byte_io.h"
#include "errors/error.h"
#include "errors/result.h"

namespace cli {

class XmlWriter {
 public:
  // Output is gathered and handed to `sink` in pieces of about this size.
  static constexpr std::size_t kChunk = 8192;

  explicit XmlWriter(corvel::ByteSink& sink);

  void start_element(std::string_view name);
  // Belongs to the element started last; only before its first child.
  void attribute(std::string_view name, std::string_view value);
  void end_element();

  // False once the sink has refused a write; what follows is dropped.
  bool ok() const { return !error_.has_value(); }
  // Hands the rest to the sink; the first error of the sink, if any.
  corvel::Result<void> finish();

 private:
  void close_start_tag();
  void new_line();
  void pass_on();

  corvel::ByteSink& sink_;
  std::string out_;
  std::vector<std::string> open_;
  bool start_tag_open_ = false;
  std::optional<corvel::Error> error_;
};

// `value` as the text of a double-quoted attribute value.
void append_xml_attribute_value(std::string& out, std::string_view value);

}  // namespace cli
