// Headers and footers: placeholders, where the text lands on the page as
// shown (read back by pdftotext -bbox), and the refusals.

#include <gtest/gtest.h>

#include <regex>

#include "marks/add_header_or_footer.h"
#include "support/labelled_book.h"
#include "support/marks_docs.h"

namespace ops {
namespace {

namespace cos = corvel::cos;

struct Word {
  std::string text;
  double x0, y0, x1, y1;  // from the top left of the page as shown
};

// The words pdftotext finds on each page, pages in order.
std::vector<std::vector<Word>> words_by_page(const std::filesystem::path& path) {
  const std::string html =
      testing::run_tool("pdftotext -q -bbox " + testing::quoted(path) + " -").output;
  std::vector<std::vector<Word>> pages;
  const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::size_t at = 0;
  while ((at = html.find("<page ", at)) != std::string::npos) {
    // If a page is not closed, end is npos: substr then takes the rest of the output and the next
    // search ends the loop.
    const std::size_t end = html.find("</page>", at);
    const std::string page = html.substr(at, end - at);
    // Added before the words are read, so a page without words still takes its place and the list
    // index stays the page index.
    pages.emplace_back();
    // The iterator points into page and word, so both must outlive the loop; a temporary straight
    // from substr would not.
    for (std::sregex_iterator it(page.begin(), page.end(), word), stop; it != stop; ++it) {
      pages.back().push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]),
                              std::stod((*it)[3]), std::stod((*it)[4])});
    }
    at = end;
  }
  return pages;
}

// The first word of the page that starts with `prefix`.
std::optional<Word> find_word(const std::vector<Word>& words, const std::string& prefix) {
  for (const Word& w : words) {
    if (w.text.rfind(prefix, 0) == 0) return w;
  }
  return std::nullopt;
}

// A fixed string of the asked length in place of random characters, so repeated runs give the same
// output.
std::string random10(std::size_t n) { return std::string(n, 'r'); }

// Tests change single fields of this. On a 612 x 792 page a margin of 20 puts left text at x = 20,
// the right end of right text at 592 and the footer's baseline 772 from the top.
HeaderFooterValues footer(std::string text) {
  HeaderFooterValues v;
  v.text = std::move(text);
  v.font_name = "Helvetica";
  v.font_size_in_points = 12;
  v.row = HeaderFooterRow::Bottom;
  v.column = HeaderFooterColumn::Center;
  v.margins = 20;
  return v;
}

// The document is taken by value because save consumes it. EXPECT is used because ASSERT returns
// without a value and does not compile in a function that returns a path; after a failure the file
// is still saved.
std::filesystem::path stamped(cos::Document doc, const HeaderFooterValues& v,
                              const std::string& name) {
  auto done = apply_header_footer_to(doc, v, random10);
  EXPECT_TRUE(done.has_value()) << done.error().render();
  return testing::save(std::move(doc), name);
}

TEST(HeaderFooter, Placeholders) {
  struct Case {
    std::string text;
    std::uint64_t page, count;
    std::string shown;
  };
  // A sheet holds two pages, so its number is page / 2 rounded up: page 4 of 5 is on sheet 2 of 3.
  // Zeros after the colon set a minimum width, so 12 with 000 becomes 012, while an x or nothing
  // there leaves the number as it is. Names must match exactly, and an incomplete placeholder
  // stays as typed. A [ that opens nothing known is plain text and the scan goes on behind it, so
  // the inner part of [page-count[page-number]] is still replaced.
  const Case cases[] = {
      {"Page [page-number] of [page-count]", 2, 3, "Page 2 of 3"},
      {"[sheet-number]/[sheet-count]", 1, 5, "1/3"},
      {"[sheet-number]/[sheet-count]", 2, 5, "1/3"},
      {"[sheet-number]/[sheet-count]", 4, 5, "2/3"},
      {"[sheet-number]/[sheet-count]", 5, 5, "3/3"},
      {"[page-number:000]", 12, 20, "012"},
      {"[page-number:x]", 12, 20, "12"},
      {"[page-count:]", 7, 7, "7"},
      {"[file-name:000] [file-name]", 1, 1,
       "Gr\xc3\xbc\xc3\x9f"
       "e.pdf Gr\xc3\xbc\xc3\x9f"
       "e.pdf"},
      {"[Page-Number] [page number] [foo] a:b]", 1, 3, "[Page-Number] [page number] [foo] a:b]"},
      {"end [page-count", 1, 3, "end [page-count"},
      {"end [page-count:00", 1, 3, "end [page-count:00"},
      {"[[page-count]", 1, 3, "[3"},
      {"[page-count[page-number]]", 2, 3, "[page-count2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The file name is split after the x9f escape because a hex escape takes as many hex digits as
    // follow, and the e of e.pdf is one.
    EXPECT_EQ(render_header_footer_text(parse_placeholders(c.text),
                                        "Gr\xc3\xbc\xc3\x9f"
                                        "e.pdf",
                                        c.page, c.count),
              c.shown);
  }
  // Adjacent literals are one piece; a padding wider than 65535 is text.
  EXPECT_EQ(parse_placeholders("a[foo]b"),
            (std::vector<TextPiece>{{PieceKind::Literal, "a[foo]b"}}));
  const std::string wide = "[page-number:" + std::string(65536, '0') + "]";
  EXPECT_EQ(parse_placeholders(wide), (std::vector<TextPiece>{{PieceKind::Literal, wide}}));
  // At exactly 65535 zeros it is still a placeholder: page 1 gives 65534 zeros and one digit, so
  // the padding is the total width, not an addition to the number.
  EXPECT_EQ(render_header_footer_text(
                parse_placeholders("[page-number:" + std::string(65535, '0') + "]"), "", 1, 1)
                .size(),
            65535u);
}

TEST(HeaderFooter, PageNumbersOfAThreePageDocument) {
  const auto path = stamped(testing::letter_pages(3), footer("Page [page-number] of [page-count]"),
                            "three_pages");
  const auto pages = words_by_page(path);
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // "Page", the number, "of", "3" at the bottom: the last four words.
    std::string line;
    double bottom = 0;
    for (const Word& w : pages[i]) {
      // Text higher on the page is left out, since the generated pages carry words of their own. A
      // word box includes room for descenders, so the largest y1 lies a little below the baseline
      // at 772, within the tolerance of 4.
      if (w.y1 > 700) {
        line += (line.empty() ? "" : " ") + w.text;
        bottom = std::max(bottom, w.y1);
      }
    }
    EXPECT_EQ(line, "Page " + std::to_string(i + 1) + " of 3");
    // The baseline lies on the margin line, 20 above the bottom edge.
    EXPECT_NEAR(bottom, 792 - 20, 4);
  }
}

// [page-count] counts the pages the tree holds, whatever its /Count says
// (the stamped text is read from the page content: a /Count of 1e20 left
// in the file would stop qpdf reading it).
TEST(HeaderFooter, PageCountIsThePagesWalked) {
  // The count is kept as text because 100000000000000000000 does not fit a 64-bit integer.
  struct Case {
    std::uint64_t pages;
    std::string count;
  };
  for (const Case& c : {Case{1, "2"}, Case{3, "100000000000000000000"}}) {
    SCOPED_TRACE(c.count);
    cos::Document doc =
        corvel::testing::open_bytes(testing::labelled_book(c.pages, testing::kLetter, c.count));
    auto done = apply_header_footer_to(doc, footer("[page-count]"), random10);
    ASSERT_TRUE(done.has_value()) << done.error().render();
    const std::string stamp = testing::content_at(doc, 0, -1);
    // The parentheses are those of a PDF string, so (3) matches the whole stamped text and not a
    // digit in some coordinate.
    EXPECT_NE(stamp.find("(" + std::to_string(c.pages) + ")"), std::string::npos) << stamp;
    EXPECT_EQ(stamp.find("(" + c.count + ")"), std::string::npos) << stamp;
  }
}

TEST(HeaderFooter, ColumnsAndAlternateSides) {
  struct Case {
    HeaderFooterColumn column;
    bool alternate;
    std::string range;
    std::vector<char> sides;  // per page: l, c, r, or - for none
  };
  // Alternating swaps left and right on even pages and leaves the centre alone. The parity is that
  // of the page in the document, not of its place in the range: with "2, 4" both pages are
  // swapped, though page 2 is the first one stamped.
  const Case cases[] = {
      {HeaderFooterColumn::Left, false, "", {'l', 'l', 'l', 'l'}},
      {HeaderFooterColumn::Center, true, "", {'c', 'c', 'c', 'c'}},
      {HeaderFooterColumn::Right, false, "", {'r', 'r', 'r', 'r'}},
      {HeaderFooterColumn::Left, true, "", {'l', 'r', 'l', 'r'}},
      {HeaderFooterColumn::Left, true, "2, 4", {'-', 'r', '-', 'r'}},
      {HeaderFooterColumn::Right, true, "2-3", {'-', 'l', 'r', '-'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    // Without spaces pdftotext returns the stamp as one word, whose box then gives both ends of
    // the whole text.
    HeaderFooterValues v = footer("Mark[page-number]/[page-count]");
    v.row = HeaderFooterRow::Top;
    v.column = c.column;
    v.alternate_sides = c.alternate;
    v.page_range = c.range;
    const auto pages = words_by_page(stamped(testing::letter_pages(4), v, "columns"));
    ASSERT_EQ(pages.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const auto w = find_word(pages[i], "Mark");
      if (c.sides[i] == '-') {
        EXPECT_FALSE(w.has_value());
        continue;
      }
      ASSERT_TRUE(w.has_value());
      EXPECT_EQ(w->text, "Mark" + std::to_string(i + 1) + "/4");
      const double centre = (w->x0 + w->x1) / 2;
      if (c.sides[i] == 'l') {
        EXPECT_NEAR(w->x0, 20, 1);
      }
      if (c.sides[i] == 'c') {
        EXPECT_NEAR(centre, 306, 1);
      }
      if (c.sides[i] == 'r') {
        EXPECT_NEAR(w->x1, 592, 1);
      }
      EXPECT_LT(w->y1, 40);
    }
  }
}

TEST(HeaderFooter, UprightOnTurnedPagesAndOffOrigin) {
  struct Case {
    std::string page;
    double width, height;  // as shown
  };
  const Case cases[] = {
      {"/MediaBox [0 0 200 300] /Rotate 90", 300, 200},
      {"/MediaBox [0 0 200 300] /Rotate 270", 300, 200},
      {"/MediaBox [100 100 400 300]", 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    HeaderFooterValues v = footer("Mark[page-number]");
    v.row = HeaderFooterRow::Top;
    v.column = HeaderFooterColumn::Right;
    v.margins = 10;
    const auto pages = words_by_page(stamped(testing::numbered_doc({c.page}), v, "turned"));
    ASSERT_EQ(pages.size(), 1u);
    const auto w = find_word(pages[0], "Mark1");
    ASSERT_TRUE(w.has_value());
    EXPECT_NEAR(w->x1, c.width - 10, 1);
    EXPECT_LT(w->y1, 25);
    EXPECT_GT(w->x1 - w->x0, w->y1 - w->y0);  // runs across, not up
  }
}

TEST(HeaderFooter, FileNameOutsideAsciiIsKept) {
  HeaderFooterValues v = footer("[file-name]");
  // Only the last part of the path is stamped. Had the folders been kept, the word would start
  // with a slash and find_word would miss it.
  const auto path = stamped(testing::numbered_doc({testing::kLetter}, "", {},
                                                  "/some/folder/Gr\xc3\xbc\xc3\x9f"
                                                  "e.pdf"),
                            v, "file_name");
  const auto pages = words_by_page(path);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(find_word(pages[0],
                        "Gr\xc3\xbc\xc3\x9f"
                        "e.pdf")
                  .has_value());
}

TEST(HeaderFooter, Refusals) {
  HeaderFooterValues arial = footer("x");
  arial.font_name = "Arial";
  cos::Document doc = testing::letter_pages(1);
  auto done = apply_header_footer_to(doc, arial, random10);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().render(), "Arial is not one of the 14 predefined PDF fonts.");

  cos::Document locked = testing::numbered_doc({testing::kLetter}, "", {}, "generated.pdf",
                                               "/Encrypt << /Filter /Standard >>");
  auto refused = apply_header_footer_to(locked, footer("x"), random10);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().render(), "encrypted");
  // The refusal comes before any edit, so the caller's document is as it was.
  EXPECT_FALSE(locked.is_modified());
}

}  // namespace
}  // namespace ops
