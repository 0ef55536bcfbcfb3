/*
 * Checks how attribute values are escaped and how elements are laid out. The escaping is tested on
 * append_xml_attribute_value alone, the layout on an XmlWriter over a string; the last test sends
 * awkward values through the writer into a file and lets xmllint parse it. Elements are closed in
 * reverse order of opening, and finish comes last and returns the outcome.
 */
#include "jdf/xml_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run_program.h"
#include "tool_oracle.h"

namespace cli {
namespace {

std::string escaped(std::string_view value) {
  std::string out;
  append_xml_attribute_value(out, value);
  return out;
}

TEST(XmlWriter, AttributeValues) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // Tabs and line ends become references because a parser turns literal ones in attributes into
  // spaces. XML 1.0 forbids the other characters below 0x20 even as references, so they become
  // U+FFFD, as do U+FFFE and U+FFFF. Bytes that are not UTF-8 are replaced one by one: the encoded
  // surrogate ED A0 80 gives three. The length 13 keeps the NUL inside the view, and the literals
  // are split because the e of "esc" would extend \x07.
  for (const Case& c : {
           Case{"plain / text", "plain / text"},
           Case{"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
           Case{"line\nfeed\rreturn", "line&#xA;feed&#xD;return"},
           Case{"tab\there", "tab&#x9;here"},
           Case{std::string_view("nul\0bell\x07"
                                 "esc\x1b",
                                 13),
                "nul\xEF\xBF\xBD"
                "bell\xEF\xBF\xBD"
                "esc\xEF\xBF\xBD"},
           Case{"del\x7f", "del\x7f"},
           Case{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84",
                "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x84"},
           Case{"bad\xff\xc3", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
           Case{"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
           Case{"\xef\xbf\xbe|\xef\xbf\xbf", "\xEF\xBF\xBD|\xEF\xBF\xBD"},
       }) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(escaped(c.in), c.want);
  }
}

TEST(XmlWriter, Layout) {
  std::string out;
  corvel::StringSink sink(out);
  XmlWriter xml(sink);
  // How a start tag ends depends on what follows: b has no child and closes as <b />, c has one
  // and gets its own end tag. Attributes come before any child.
  xml.start_element("a");
  xml.attribute("k", "v");
  xml.start_element("b");
  xml.end_element();
  xml.start_element("c");
  xml.start_element("d");
  xml.attribute("x", "1");
  xml.attribute("y", "2");
  xml.end_element();
  xml.end_element();
  xml.end_element();
  ASSERT_TRUE(xml.finish().has_value());
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<a k=\"v\">\n"
            "  <b />\n"
            "  <c>\n"
            "    <d x=\"1\" y=\"2\" />\n"
            "  </c>\n"
            "</a>");
}

// Every control character, byte that is not UTF-8 and markup character in
// attribute values still gives a file that an XML parser accepts, and reads
// back as the text (tab and line ends included).
TEST(XmlWriter, HostileValuesStayWellFormed) {
  std::string all_bytes;
  // From 0x80 up, no two neighbours form a UTF-8 character, since a lead byte is followed by the
  // next higher byte and not by a continuation byte.
  for (int b = 1; b < 256; ++b) all_bytes += static_cast<char>(b);
  testing::TempDir dir;
  const auto path = dir.path() / "hostile.xml";
  {
    std::string out;
    corvel::StringSink sink(out);
    XmlWriter xml(sink);
    xml.start_element("r");
    xml.attribute("all", all_bytes);
    xml.attribute("tab", "a\tb\nc\rd");
    xml.end_element();
    ASSERT_TRUE(xml.finish().has_value());
    std::ofstream(path, std::ios::binary) << out;
  }
  const auto lint = corvel::testing::run_tool("xmllint --noout " + corvel::testing::quoted(path));
  EXPECT_EQ(lint.status, 0) << lint.output;
  const auto tab = corvel::testing::run_tool("xmllint --xpath 'string(/r/@tab)' " +
                                             corvel::testing::quoted(path));
  EXPECT_EQ(tab.output, "a\tb\nc\rd\n");  // xmllint ends its output with a line feed
}

}  // namespace
}  // namespace cli
