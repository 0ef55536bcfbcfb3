/*
 * Checks text measuring and the writing of PDF text blocks against exact widths, exact bytes and
 * an outside reader. Metrics are looked up by font name, write_text_block turns text, font size,
 * leading and alignment into operators on a byte sink, and the block() helper returns those bytes
 * with the reported size. Further tests feed in sizes that are not finite and a sink that fails
 * midway. The last test joins the parts: it writes one line per font into a document, saves it,
 * and compares the words pdftotext reports with the same width function.
 */
#include "pdf/text/font_sizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cos/filters/stream.h"
#include "support/read_file.h"
#include "support/save_docs.h"
#include "support/tool_oracle.h"

namespace corvel::pdf {
namespace {

using cos::Name;

// The lookup yields a pointer inside a result, hence the double dereference; the returned
// reference is to the metric set itself, not a copy. Pass a name the lookup accepts, since
// EXPECT_TRUE records a failure and carries on to the return.
const FontMetrics& metrics(std::string_view name) {
  auto found = standard_font_metrics(name);
  EXPECT_TRUE(found.has_value()) << name;
  return **found;
}

// What one write_text_block call produced: the operators and the size it reported for them.
struct Block {
  std::string bytes;
  TextBlockSize size;
};

// The sink appends straight into b.bytes, so the bytes need no copying afterwards. The size is set
// only when the write succeeds. The resource name is fixed as F1, which is why expected strings
// start their Tf line with /F1.
Block block(std::string_view text, TextAlignment alignment, double size = 12, double leading = 12,
            std::string_view font = "Helvetica") {
  Block b;
  StringSink sink(b.bytes);
  auto r = write_text_block(text, Name("F1"), metrics(font), size, leading, alignment, sink);
  // The message part of the macro is evaluated only when the check fails, so r.error() is not
  // touched on success.
  EXPECT_TRUE(r.has_value()) << r.error().render();
  if (r) b.size = *r;
  return b;
}

// The order matters to the last test: the index gives the resource name F0 to F11, the line's
// height on the page and the font expected for each word read back.
constexpr const char* kAllFonts[] = {
    "Courier",   "Courier-Bold",     "Courier-Oblique", "Courier-BoldOblique",
    "Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",    "Times-BoldItalic"};

TEST(FontSizer, AcceptsExactlyTheTwelveNames) {
  for (const char* font : kAllFonts) EXPECT_TRUE(standard_font_metrics(font).has_value()) << font;
  // The match is exact: a lower-case initial, a trailing space or a family name alone is refused.
  // Symbol and ZapfDingbats have no metrics here either, although a font dictionary can still be
  // made for Symbol.
  for (std::string_view refused : {"helvetica", "Helvetica ", "Symbol", "ZapfDingbats", "",
                                   "Times", "Courier-BoldItalic"}) {
    auto r = standard_font_metrics(refused);
    // ASSERT rather than EXPECT, because the lines below read the error, which exists only on
    // failure.
    ASSERT_FALSE(r.has_value()) << refused;
    EXPECT_EQ(r.error().font_name, refused);
    EXPECT_EQ(r.error().message(), std::string(refused) + " is not one of the 14 predefined PDF fonts.");
  }
  EXPECT_EQ(standard_font_metrics("Symbol").error().debug(),
            "NoSuchFontError { font_name: \"Symbol\" }");
  // These are pointers, so equality means that the oblique face shares one metric set with the
  // upright one, not merely equal numbers.
  EXPECT_EQ(standard_font_metrics("Helvetica-Oblique").value(),
            standard_font_metrics("Helvetica").value());
  EXPECT_EQ(&helvetica_metrics(), standard_font_metrics("Helvetica").value());
}

TEST(FontSizer, WidthsAndKerningFromTheMetricFiles) {
  struct Case {
    const char* font;
    // Because 0 selects the width check, a kerning pair whose right code is 0 cannot be put in
    // this table.
    unsigned char left, right;  // right 0: a width
    int expected;
  };
  // Values are thousandths of the font size, and codes are bytes of PDFDocEncoding. Kerning
  // depends on the order of the pair: A before V gives -70, V before A gives -80. It can also be
  // positive, as with f before 0x90, the right single quote.
  const Case cases[] = {
      {"Helvetica", ' ', 0, 278},       {"Helvetica", 'A', 0, 667},
      {"Helvetica", '?', 0, 556},       {"Helvetica-Bold", 'A', 0, 722},
      {"Times-Roman", ' ', 0, 250},     {"Times-Roman", 'A', 0, 722},
      {"Helvetica", 0xA0, 0, 556},      {"Helvetica", 0x95, 0, 556},  // Euro, Lslash
      {"Helvetica", 'A', 'V', -70},     {"Helvetica", 'V', 'A', -80},
      {"Helvetica", 'T', 'o', -120},    {"Helvetica", 'f', 0x90, 50},
      {"Times-Roman", 'A', 'V', -135},  {"Helvetica", 'A', 'B', 0},
      // Codes without a glyph take the metric set's fallback width.
      {"Helvetica", 0x00, 0, 536},      {"Helvetica", 0x7F, 0, 536},
      {"Helvetica-Bold", 0x9F, 0, 555}, {"Times-Roman", 0xAD, 0, 511},
      {"Times-Bold", 0x09, 0, 533},     {"Times-Italic", 0x17, 0, 509},
      {"Times-BoldItalic", 0x01, 0, 518},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.left) + " " + std::to_string(c.right));
    const FontMetrics& m = metrics(c.font);
    EXPECT_EQ(c.right == 0 ? m.width(c.left) : m.kern(c.left, c.right), c.expected);
  }
  // In the fixed-pitch faces even codes without a glyph are 600 wide, and no pair is kerned, so
  // the full range of codes is tried.
  for (const char* font : {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}) {
    const FontMetrics& m = metrics(font);
    // The counters are int: an 8-bit counter would wrap from 255 to 0 and the loop would not end.
    for (int a = 0; a < 256; ++a) {
      ASSERT_EQ(m.width(static_cast<std::uint8_t>(a)), 600) << a;
      for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(m.kern(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)), 0);
      }
    }
  }
}

TEST(FontSizer, LineWidths) {
  const FontMetrics& h = helvetica_metrics();
  EXPECT_EQ(text_line_width("", h), 0);
  // Kerning counts towards the line width: 667 + 667 - 70 = 1264. The block tests below rely on
  // this number for offsets and block width.
  EXPECT_EQ(text_line_width("AV", h), 667 + 667 - 70);
  // A character outside PDFDocEncoding is measured as "?".
  EXPECT_EQ(text_line_width("A\u4e00", h), 667 + 556);
  // A tab has no glyph: the fallback width.
  EXPECT_EQ(text_line_width("\t", h), 536);
  // 4 million W overflow 32 bits: the sum saturates instead of wrapping.
  EXPECT_EQ(text_line_width(std::string(4'000'000, 'W'), h), INT32_MAX);
}

TEST(FontSizer, BlockOperators) {
  struct Case {
    const char* name;
    std::string text;
    TextAlignment alignment;
    std::string expected;
  };
  // The lines each block starts with: begin text, font and size, leading. T* later moves down by
  // the leading set here.
  const std::string head = "BT\n/F1 12 Tf\n12 TL\n";
  // Numbers inside TJ are subtracted from the position, so signs flip: kerning of -70 is written
  // as 70, and a shift to the right is negative. AV is 1264 wide and T is 611, a gap of 653: right
  // alignment writes -653, centring writes -326 from 326.5. CR LF counts as one break, while LF CR
  // counts as two and leaves an empty line between them.
  const Case cases[] = {
      {"kerned", "AV", TextAlignment::Left, head + "[(A)70(V)] TJ T*\nET\n"},
      {"centre drops the half", "AV\nT", TextAlignment::Center,
       head + "[(A)70(V)] TJ T*\n[-326 (T)] TJ T*\nET\n"},
      {"right", "AV\nT", TextAlignment::Right, head + "[(A)70(V)] TJ T*\n[-653 (T)] TJ T*\nET\n"},
      {"left has no offsets", "AV\nT", TextAlignment::Left,
       head + "[(A)70(V)] TJ T*\n[(T)] TJ T*\nET\n"},
      {"empty text", "", TextAlignment::Center, head + "ET\n"},
      {"one line feed", "\n", TextAlignment::Left, head + "[] TJ T*\nET\n"},
      {"positive kerning", "f\u2019s", TextAlignment::Left,
       head + "[(f)-50(\x90)50(s)] TJ T*\nET\n"},
      {"escapes", "a(b)\\c\td", TextAlignment::Left, head + "[(a\\(b\\)\\\\c\\td)] TJ T*\nET\n"},
      {"line breaks", "a\r\nb\rc\n\rd", TextAlignment::Left,
       head + "[(a)] TJ T*\n[(b)] TJ T*\n[(c)] TJ T*\n[] TJ T*\n[(d)] TJ T*\nET\n"},
      {"latin-1 bytes unchanged", "\u00e9\u20ac", TextAlignment::Left,
       head + "[(\xe9\xa0)] TJ T*\nET\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(block(c.text, c.alignment).bytes, c.expected);
  }
}

TEST(FontSizer, BlockSizeAndNumbers) {
  Block b = block("AV", TextAlignment::Left);
  // The width is in text units, not thousandths: 1264 * 12 / 1000 = 15.168.
  EXPECT_DOUBLE_EQ(b.size.width, 12.0 / 1000.0 * 1264);
  EXPECT_DOUBLE_EQ(b.size.height, 12);
  b = block("a\nb\nc\n", TextAlignment::Left, 10.5, 10);
  // Height is lines times leading, not font size: 3 * 10 = 30. The line feed at the end closes the
  // third line and does not open a fourth.
  EXPECT_DOUBLE_EQ(b.size.height, 30);
  // The first 25 bytes reach just past the first string: 3 for BT, 12 for the Tf line, 6 for the
  // TL line and 4 for the start of the array.
  EXPECT_EQ(b.bytes.substr(0, 25), "BT\n/F1 10.5 Tf\n10 TL\n[(a)");
  // The digits show that numbers are written with 32-bit precision: a third becomes 0.33333334,
  // and 0.1 stays short.
  EXPECT_EQ(block("", TextAlignment::Left, 1.0 / 3, 0.1).bytes,
            "BT\n/F1 0.33333334 Tf\n0.1 TL\nET\n");
  b = block("", TextAlignment::Left);
  EXPECT_EQ(b.size.width, 0);
  EXPECT_EQ(b.size.height, 0);
}

TEST(FontSizer, NonFiniteSizeOrLeadingWritesNothing) {
  // 1e39 is finite as a double but above the 32-bit float limit of about 3.4e38, so it has to be
  // refused like the infinities.
  const double bad[] = {NAN, INFINITY, -INFINITY, 1e39};
  for (double v : bad) {
    // Each bad value is tried once as the size and once as the leading, with 12 for the other, so
    // neither check can hide behind the other.
    for (bool size : {true, false}) {
      SCOPED_TRACE(std::to_string(v) + (size ? " size" : " leading"));
      std::string out;
      StringSink sink(out);
      auto r = write_text_block("x", Name("F1"), helvetica_metrics(), size ? v : 12,
                                size ? 12 : v, TextAlignment::Left, sink);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
      EXPECT_NE(r.error().render().find("must be finite numbers"), std::string::npos);
      // The numbers must be checked before the first write, or the sink would be left with the
      // start of a block that never ends.
      EXPECT_TRUE(out.empty());
    }
  }
}

TEST(FontSizer, FailingSinkEndsTheBlock) {
  // Fails on exactly one write, the one that finds the counter at 0. Later writes would succeed
  // again with a negative counter, so a writer that ignored the error would show up as extra bytes
  // in got.
  struct FailAfter : ByteSink {
    int writes_left;
    std::string got;
    explicit FailAfter(int n) : writes_left(n) {}
    Result<void> write(std::string_view bytes) override {
      if (writes_left-- == 0) return Error::io(ErrorKind::WriteZero, "sink full");
      got.append(bytes);
      return ok();
    }
  };
  // Two writes cover the three opening lines and the whole first text line. A writer that split
  // its output into other pieces would need another count here.
  FailAfter sink(2);
  auto r = write_text_block("a\nb\nc", Name("F1"), helvetica_metrics(), 12, 12,
                            TextAlignment::Left, sink);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().render(), "sink full");
  EXPECT_EQ(sink.got, "BT\n/F1 12 Tf\n12 TL\n[(a)] TJ T*\n");
}

TEST(FontSizer, FontDictionaryNamesTheGlyphsOfTheWrittenBytes) {
  // In /Differences a number sets the code and the names after it take successive codes. From 128
  // for bullet, quoteright lands on 144 (0x90) and Lslash on 149 (0x95), with Euro on 160 (0xA0):
  // the very bytes the block and width tests expect.
  const cos::Dictionary dict = standard_font_dict("Times-Bold");
  std::string out;
  ASSERT_TRUE(cos::Object(dict).render_append(out, 1).has_value());
  EXPECT_EQ(out,
            "<</Type/Font/Subtype/Type1/BaseFont/Times-Bold/Encoding<</Type/Encoding"
            "/BaseEncoding/WinAnsiEncoding/Differences[24/breve/caron/circumflex/dotaccent"
            "/hungarumlaut/ogonek/ring/tilde 128/bullet/dagger/daggerdbl/ellipsis/emdash/endash"
            "/florin/fraction/guilsinglleft/guilsinglright/minus/perthousand/quotedblbase"
            "/quotedblleft/quotedblright/quoteleft/quoteright/quotesinglbase/trademark/fi/fl"
            "/Lslash/OE/Scaron/Ydieresis/Zcaron/dotlessi/lslash/oe/scaron/zcaron 160/Euro]>>>>");
  // The symbolic fonts keep their own encoding.
  EXPECT_EQ(standard_font_dict("Symbol").size(), 3u);
}

// The words of a page as pdftotext -bbox sees them: text and width.
struct Word {
  std::string text;
  double width;
};
// The final dash sends pdftotext's result to standard output, where run.output picks it up. Words
// come back in the tool's order, which the caller relies on.
std::vector<Word> bbox_words(const std::filesystem::path& pdf) {
  const testing::ToolRun run = testing::run_tool("pdftotext -bbox " + testing::quoted(pdf) + " -");
  EXPECT_EQ(run.status, 0) << run.output;
  std::vector<Word> words;
  // The groups are xMin, xMax and the text. The raw string needs its own delimiter because the
  // pattern contains a closing parenthesis followed by a quote.
  const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  // The iterator keeps pointers into run.output and to the regex, so both have to be named objects
  // that outlive the loop.
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), word);
       it != std::sregex_iterator(); ++it) {
    std::string text = (*it)[3];
    for (auto [entity, c] : {std::pair{"&apos;", "'"}, {"&amp;", "&"}, {"&quot;", "\""}}) {
      // Searching from the start each time ends once no entity is left, because no replacement
      // contains the entity it stands for.
      for (std::size_t at; (at = text.find(entity)) != std::string::npos;) {
        text.replace(at, std::string_view(entity).size(), c);
      }
    }
    words.push_back({text, std::stod((*it)[2]) - std::stod((*it)[1])});
  }
  return words;
}

// One page, one line per font, in each alignment: pdftotext reads every line back as written,
// and every word is as wide as the metrics say.
TEST(FontSizer, OutsideReaderSeesTheTextAndItsWidths) {
  // Five words chosen to cross the encoding: Latin-1 letters, straight quotes that the tool's
  // markup may escape, and Euro and Lslash, which are reached through /Differences.
  const std::string line = "Gr\u00f6sse \u00e9 'q' \u20ac \u0141fi";
  constexpr double kSize = 14;
  cos::Document doc = testing::one_page_document(4, 400);
  cos::Dictionary fonts;
  std::string content;
  for (std::size_t i = 0; i < std::size(kAllFonts); ++i) {
    const std::string resource = "F" + std::to_string(i);
    fonts.set(resource, cos::Object(doc.add_object(standard_font_dict(kAllFonts[i]))));
    // Baselines run from 380 down to 105 in steps of 25, in the order of the font list. The q here
    // and the Q after the block keep each shift from adding to the next one.
    content += "q 1 0 0 1 20 " + std::to_string(380 - 25 * static_cast<int>(i) + 0) + " cm\n";
    StringSink sink(content);
    // Alignment only moves shorter lines; each block here is one line.
    const auto alignment = static_cast<TextAlignment>(i % 3);
    auto r = write_text_block(line, Name::from_bytes(resource), metrics(kAllFonts[i]), kSize,
                              kSize, alignment, sink);
    ASSERT_TRUE(r.has_value());
    content += "Q\n";
  }
  // Page 3 of the fixture grows to 400 x 400 and gets the text.
  auto page = doc.get_object(cos::Id{3, 0});
  ASSERT_TRUE(page.has_value());
  cos::Dictionary& dict = *page->as_dictionary();
  dict.set("MediaBox", cos::Array{testing::num(0), testing::num(0), testing::num(400),
                                  testing::num(400)});
  dict.set("Resources", cos::Dictionary{{Name("Font"), fonts}});
  dict.set("Contents", cos::Object(doc.add_object(cos::Object::from_stream(cos::new_stream(content)))));
  // The edits above were made on the object held in page; storing it under its number puts them
  // into the document before it is saved.
  doc.set_object(cos::Id{3, 0}, std::move(*page));
  auto bytes = cos::Document::serialize(std::move(doc));
  ASSERT_TRUE(bytes.has_value()) << bytes.error().render();
  const auto dir = testing::fresh_dir("fontsizer");
  const auto pdf = dir / "text.pdf";
  { std::ofstream(pdf, std::ios::binary) << *bytes; }
  // The stream in the block above is closed at the end of its statement, so the bytes are on disk
  // before qpdf opens the file.
  EXPECT_EQ(testing::qpdf_check(pdf).status, 0) << testing::qpdf_check(pdf).output;

  const testing::ToolRun text = testing::run_tool("pdftotext -layout " + testing::quoted(pdf) + " -");
  std::size_t lines = 0;
  // Each search starts one past the last hit, so the count is of separate places where the whole
  // line appears.
  for (std::size_t at = 0; (at = text.output.find(line, at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, std::size(kAllFonts)) << text.output;

  const std::vector<Word> words = bbox_words(pdf);
  const std::vector<std::string> expected_words = {"Gr\u00f6sse", "\u00e9", "'q'", "\u20ac",
                                                   "\u0141fi"};
  ASSERT_EQ(words.size(), expected_words.size() * std::size(kAllFonts));
  for (std::size_t i = 0; i < words.size(); ++i) {
    // With five words per line, i / 5 is the font and i % 5 the word. Word 12, for example,
    // belongs to font 2 and is the third word.
    const char* font = kAllFonts[i / expected_words.size()];
    SCOPED_TRACE(std::string(font) + " " + words[i].text);
    EXPECT_EQ(words[i].text, expected_words[i % expected_words.size()]);
    // The word is measured alone, so the spaces beside it do not count. In Courier, 'q' with its
    // quotes is 3 * 600 * 14 / 1000 = 25.2 wide.
    const double expected = kSize * text_line_width(words[i].text, metrics(font)) / 1000.0;
    EXPECT_NEAR(words[i].width, expected, 0.01);
  }
}

}  // namespace
}  // namespace corvel::pdf
