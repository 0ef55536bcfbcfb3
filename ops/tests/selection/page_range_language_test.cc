/*
 * Feeds page range texts and a page count to parse_page_range and compares the outcome with tables
 * of expected values. Accepted texts go through parse and show, which turn the list into a short
 * string, so a table row reads like the notation itself. Refused texts are read directly instead,
 * because message, input and byte position are each compared. The later tests build texts of up to
 * megabytes in loops to reach the list budget, the nesting limit and the shortened error display.
 */
#include "selection/page_range_language.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ops {
namespace {

// A parsed list as text: 1-based page numbers, "x" for a blank, and the
// rotation after a page as ">" (90), "^" (180) or "<" (270).
std::string show(const std::vector<PageSpec>& specs) {
  std::string out;
  for (const PageSpec& spec : specs) {
    // An empty list stays an empty string, which is how the tables express "no pages".
    if (!out.empty()) out += ' ';
    // A blank is finished before its rotation is looked at, so "x>" shows as a plain "x".
    if (spec.is_blank()) {
      out += 'x';
      continue;
    }
    out += std::to_string(spec.page + 1);
    if (spec.rotation == 90) out += '>';
    if (spec.rotation == 180) out += '^';
    if (spec.rotation == 270) out += '<';
  }
  return out;
}

// A refusal becomes text too, so an unexpected error shows up in the failed comparison instead of
// ending the test.
std::string parse(std::string_view text, std::uint32_t pages) {
  auto specs = parse_page_range(text, pages);
  if (!specs) return "error: " + specs.error().display();
  return show(*specs);
}

struct Case {
  std::string_view text;
  std::uint32_t pages;
  std::string_view want;
};

void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(parse(c.text, c.pages), c.want);
  }
}

TEST(PageRange, SpansAllAndLast) {
  // "last.n" counts back from 1 at the end: with 10 pages last.2 is 9, last.0 is 11 and so a
  // blank, and last.20 stops at page 1. Blanks around the dash change nothing, so "last - 1" is
  // the span from 10 down to 1, not a subtraction.
  check({
      {"", 10, "1 2 3 4 5 6 7 8 9 10"},
      {" \t\n", 10, "1 2 3 4 5 6 7 8 9 10"},
      {"\u3000\u00a0", 3, "1 2 3"},
      {"all", 10, "1 2 3 4 5 6 7 8 9 10"},
      {"ALL", 10, "1 2 3 4 5 6 7 8 9 10"},
      {"1-", 10, "1 2 3 4 5 6 7 8 9 10"},
      {"1-last", 10, "1 2 3 4 5 6 7 8 9 10"},
      {"3-5", 10, "3 4 5"},
      {"5-3", 10, "5 4 3"},
      {"-3", 10, "1 2 3"},
      {"7-", 10, "7 8 9 10"},
      {"last", 10, "10"},
      {"Last.2", 10, "9"},
      {"last . 2", 10, "9"},
      {"last.1", 10, "10"},
      {"last - 1", 10, "10 9 8 7 6 5 4 3 2 1"},
      {"last.0", 10, "x"},
      {"last.20", 10, "1"},
      {"2-last.3", 10, "2 3 4 5 6 7 8"},
      {"12", 10, "x"},
      {"0", 10, "x"},
      {"9-12", 10, "9 10 x x"},
      {"odd", 10, "1 3 5 7 9"},
      {"EVEN", 5, "2 4"},
      {"1x2", 10, "1 x 2"},
      {"2 -5", 10, "2 3 4 5"},
      {"0000003", 10, "3"},
      {"2147483647", 10, "x"},
  });
}

TEST(PageRange, RepetitionsAndModifiers) {
  // Rotations add up modulo 360: "1<^" is 270 + 180 = 450, shown as 90. Square brackets take one
  // page from each item in turn and go on with the longer ones, so "[1-4, x]" gives 1 x 2 3 4.
  // "odd" and "even" filter just the item before them and drop a written "x", which has no number.
  // Closing brackets may be missing or of the other kind at the end of the text.
  check({
      {"2*3", 10, "3 3"},
      {"3*x", 10, "x x x"},
      {"2*(1,2)", 10, "1 2 1 2"},
      {"2*3-5", 10, "3 4 5 3 4 5"},
      {"2*3>", 10, "3> 3>"},
      {"2 * 2 * 1", 10, "1 1 1 1"},
      {"0*5", 10, ""},
      {"0*5, 2", 10, "2"},
      {"2*", 10, ""},
      {"(1-3)>", 10, "1> 2> 3>"},
      {"1>>", 10, "1^"},
      {"1<^", 10, "1>"},
      {"1>>>>", 10, "1"},
      {"x>", 10, "x"},
      {"all odd", 10, "1 3 5 7 9"},
      {"all, odd", 10, "1 2 3 4 5 6 7 8 9 10 1 3 5 7 9"},
      {"x, 1-4 even", 10, "x 2 4"},
      {"(x, 1, 2) odd", 10, "1"},
      {"all odd even", 10, ""},
      {"((1-6) odd >) <", 10, "1 3 5"},
      {"[1-3, 8-10]", 10, "1 8 2 9 3 10"},
      {"(1-3, 8-10)", 10, "1 2 3 8 9 10"},
      {"[1-4, x]", 10, "1 x 2 3 4"},
      {"[1-4, x] odd", 10, "1 3"},
      {"2000000000*0*1", 10, ""},
      {"[1-2, 5-7>]^", 10, "1^ 5< 2^ 6< 7<"},
      {"[()]", 10, ""},
      {"(1, 2", 10, "1 2"},
      {"(1, 2]", 10, "1 2"},
      {"1-3 )", 10, "1 2 3"},
      {"1, 2,", 10, "1 2"},
      {"1, 2 ]]),", 10, "1 2"},
  });
}

// The page number 0 (index -1) counts as even, like the past-the-end pages
// that the modifiers keep by their parity before they become blanks.
TEST(PageRange, ZeroIsAnEvenPageNumber) {
  // In "group 2: 0 even" the second group shifts 0 by 2, so it yields page 2 where the first group
  // yields a blank.
  check({
      {"0 even", 10, "x"},
      {"0 odd", 10, ""},
      {"0-2 even", 10, "x 2"},
      {"12 even", 10, "x"},
      {"11 even", 10, ""},
      {"group 2: 0 even", 4, "x 2"},
  });
}

TEST(PageRange, Groups) {
  // The list is repeated for each started group, shifted by the group size. With 10 pages "group
  // 4: 4, 1" runs three times: 4 1, 8 5, then 12 and 9, where 12 is past the end and becomes a
  // blank. Parity and "last" are taken within the group, so "group 3: odd" keeps page 4, the first
  // of its group. A number may exceed the group size.
  check({
      {"group 4: 4, 1", 10, "4 1 8 5 x 9"},
      {"4: 4, 1", 10, "4 1 8 5 x 9"},
      {"  GROUP\t4 :4,1", 10, "4 1 8 5 x 9"},
      {"group 3: odd", 9, "1 3 4 6 7 9"},
      {"group 2: 2, 1", 5, "2 1 4 3 x 5"},
      {"group 4: all", 6, "1 2 3 4 5 6 x x"},
      {"group 4: last", 10, "4 8 x"},
      {"group 4:", 10, ""},
      {"group 2: 3", 10, "3 5 7 9 x"},
      {"group 2: 1>", 4, "1> 3>"},
      {"group 1: 1", 3, "1 2 3"},
      {"group 2: 0", 4, "x 2"},
  });
}

TEST(PageRange, NoPagesGivesNothing) {
  // Even a written blank or a huge repetition yields nothing here, so the budget does not refuse
  // it. The text is still checked: "1 foo" with 0 pages is an error below.
  check({
      {"all", 0, ""},
      {"1-5, x", 0, ""},
      {"group 3: 1", 0, ""},
      {"2000000000*all", 0, ""},
  });
}

// Every refusal names its place with a caret under the byte where reading
// stopped.
TEST(PageRange, ErrorsPointAtTheirPlace) {
  struct ErrorCase {
    std::string_view text;
    std::uint32_t pages;
    std::string_view message;
    std::uint64_t position;
  };
  // The limit is 32 open brackets: the thirty-third, at byte 32, is refused, while 32 followed by
  // "1" are read although none is closed.
  const std::string deep(33, '(');
  const std::string deep_ok = std::string(32, '(') + "1";
  EXPECT_EQ(parse(deep_ok, 10), "1");
  // Positions count bytes from 0. Commas and closing brackets after an item are skipped as a
  // possible end of text, so "1,,2" fails at the 2 in byte 3, not at the second comma. A number
  // that is too large is reported at its first digit. 4294967297 is 2^32 + 1 and would pass as 1
  // if it wrapped in 32 bits.
  for (const ErrorCase& c : {
           ErrorCase{"1 foo", 10, kRangeConfused, 2},
           ErrorCase{"1,,2", 10, kRangeConfused, 3},
           ErrorCase{"1) 2", 10, kRangeConfused, 3},
           ErrorCase{"-last", 10, kRangeConfused, 0},
           ErrorCase{"group 4", 10, kRangeConfused, 0},
           ErrorCase{"1 \xe2\x80", 10, kRangeConfused, 2},
           ErrorCase{"1 foo", 0, kRangeConfused, 2},
           ErrorCase{"2147483648", 10, kRangeNumberTooLarge, 0},
           ErrorCase{"1, 3-99999999999", 10, kRangeNumberTooLarge, 5},
           ErrorCase{"last.2147483648", 10, kRangeNumberTooLarge, 5},
           ErrorCase{"4294967297*1", 10, kRangeNumberTooLarge, 0},
           ErrorCase{"group 99999999999: 1", 10, kRangeNumberTooLarge, 6},
           ErrorCase{"group 0: 1", 10, kRangeGroupZero, 6},
           ErrorCase{" 00 : 1", 10, kRangeGroupZero, 1},
           ErrorCase{deep, 10, kRangeTooDeep, 32},
       }) {
    SCOPED_TRACE(std::string(c.text));
    auto specs = parse_page_range(c.text, c.pages);
    ASSERT_FALSE(specs.has_value());
    EXPECT_EQ(specs.error().message, c.message);
    EXPECT_EQ(specs.error().input, c.text);
    EXPECT_EQ(specs.error().position, c.position);
  }
}

TEST(PageRange, ErrorDisplay) {
  auto specs = parse_page_range("1 foo", 10);
  ASSERT_FALSE(specs.has_value());
  // Position 2 puts two blanks before the caret, which lands under the "f".
  EXPECT_EQ(specs.error().display(), "I'm confused here:\n1 foo\n  ^\n");
}

// A text too long to echo shows the stretch that leads to the error, its
// cut ends marked and its length given, with the caret still under the byte.
TEST(PageRange, LongTextErrorDisplay) {
  std::string items;
  for (int i = 1; i <= 100'000; ++i) items += std::to_string(i) + ",";
  struct LongCase {
    std::string text;
    std::string line;    // the shown text, without the length note
    std::string marked;  // what the caret points at
  };
  // The shown stretch is 200 bytes: here the last 196 of the list plus the 4 of " foo". In the
  // middle of a text it is 150 bytes before the error, the byte itself and 49 after.
  const std::string tail = std::string(items, items.size() - 196) + " foo";
  for (const LongCase& c : {
           LongCase{items + " foo", "…" + tail, "foo"},
           LongCase{"foo" + items, "foo" + items.substr(0, 197) + "…", "foo"},
           LongCase{items.substr(0, 1000) + "?" + items.substr(0, 1000),
                "…" + items.substr(1000 - 150, 150) + "?" + items.substr(0, 49) + "…", "?"},
       }) {
    SCOPED_TRACE(c.marked);
    // Without pages no list is built, so no list is too long.
    auto specs = parse_page_range(c.text, 0);
    ASSERT_FALSE(specs.has_value());
    EXPECT_EQ(specs.error().message, kRangeConfused);
    const std::string display = specs.error().display();
    EXPECT_LT(display.size(), 1024U);
    const std::string note = " (" + std::to_string(c.text.size()) + " characters)";
    // The first line takes 19 bytes with its newline, so the search from 19 finds the end of the
    // echoed line.
    EXPECT_EQ(display.substr(0, display.find('\n', 19) + 1),
              "I'm confused here:\n" + c.line + note + "\n");
    // The caret line: blanks, one for a leading "…" and one per byte.
    const std::size_t caret = display.size() - 2 - display.rfind('\n', display.size() - 2) - 1;
    // A leading "…" takes three bytes in UTF-8 but one blank in the caret line. In the third case
    // 151 blanks therefore mean byte 3 + 151 - 1 = 153, where the "?" stands.
    const bool cut_before = c.line.substr(0, 3) == "…";
    const std::size_t byte = cut_before ? 3 + caret - 1 : caret;
    EXPECT_EQ(c.line.substr(byte, c.marked.size()), c.marked);
  }
}

// Sizes are worked out in saturating 64-bit arithmetic before a list is
// built, and a list above the budget is refused where it is written.
TEST(PageRange, ListsAboveTheBudgetAreRefused) {
  struct BudgetCase {
    std::string text;
    std::uint32_t pages;
    std::uint64_t position;
  };
  std::string doubling;
  // The product is 2^100, more than 64 bits hold. The budget is 2^18 entries, so counted from the
  // right the nineteenth "2*" is the first to exceed it, at byte 2 * (100 - 19) = 162.
  for (int i = 0; i < 100; ++i) doubling += "2*";
  doubling += "1";
  std::string ones;
  for (int i = 0; i < 100000; ++i) ones += "1*";
  ones += "2000000000*1";
  // Sums count as well as single items: 200000 + 62144 fills the budget exactly, so the lone 3 at
  // byte 19 is refused. A group multiplies its list by the number of groups. A filter does not
  // help: "(20000000*2) odd" would keep nothing, yet the inner list is refused first.
  for (const BudgetCase& c : {
           BudgetCase{"2000000000*all", 10, 0},
           BudgetCase{"1-2147483647", 10, 0},
           BudgetCase{"5, 2147483647-1", 10, 3},
           BudgetCase{"last.0 - 1", 2147483647, 0},
           BudgetCase{"all", 20000000, 0},
           BudgetCase{"odd", 4294967295, 0},
           BudgetCase{doubling, 10, 2 * (100 - 19)},
           BudgetCase{ones, 10, 200000},
           BudgetCase{"group 1: 1-100000", 2000, 6},
           BudgetCase{"200000*1, 62144*2, 3", 10, 19},
           BudgetCase{"(200000*1, [70000*2])", 10, 11},
           BudgetCase{"(20000000*2) odd", 10, 1},
       }) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto specs = parse_page_range(c.text, c.pages);
    ASSERT_FALSE(specs.has_value());
    EXPECT_EQ(specs.error().message, kRangeTooLong);
    EXPECT_EQ(specs.error().position, c.position);
  }
}

TEST(PageRange, ListsUpToTheBudgetAreBuilt) {
  // 262144 pages make 512 groups of 512 entries, exactly the budget. Each group runs backwards, so
  // the first entry is page index 511 and the last is 511 * 512 = 261632.
  auto specs = parse_page_range("group 512: 512-1", 262'144);
  ASSERT_TRUE(specs.has_value());
  ASSERT_EQ(specs->size(), kMaxPageSpecs);
  EXPECT_EQ(specs->front(), PageSpec::of_page(511));
  EXPECT_EQ(specs->back(), PageSpec::of_page(261'632));
  // A repetition of 1 folds away, so a long chain of them is no deep nest.
  std::string ones;
  for (int i = 0; i < 200000; ++i) ones += "1*";
  EXPECT_EQ(parse(ones + "3", 5), "3");
}

TEST(PageRange, LongTextsRead) {
  std::string text;
  while (text.size() < 1'000'000) text += "1-3> , [x, 2] even, ";
  // The 20-byte piece occurs 50000 times and gives four pages each time, 200000 in all and so
  // within the budget.
  auto specs = parse_page_range(text, 5);
  ASSERT_TRUE(specs.has_value());
  EXPECT_EQ(show({specs->begin(), specs->begin() + 4}), "1> 2> 3> 2");
  const std::string spaces(1'000'000, ' ');
  auto blank = parse_page_range(spaces + "1" + spaces + "foo", 5);
  ASSERT_FALSE(blank.has_value());
  // A million blanks, the "1" and another million blanks precede the "f".
  EXPECT_EQ(blank.error().position, 2'000'001u);
}

}  // namespace
}  // namespace ops
