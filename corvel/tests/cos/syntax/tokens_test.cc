/*
 * Checks the tokenizers for names, numbers and strings against tables of short inputs. A test puts
 * a parse state over the input, parses a single token from it, and compares the value with the
 * row; where warnings matter, a capture sink opened before the parse collects them. In the warning
 * texts the number after "t:" is the index of the last input byte shown, so "/A#G" reports 3.
 * Malformed tokens still give a value, and the tables pin that value along with the warning.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cos/objects/name.h"
#include "cos/objects/number.h"
#include "cos/objects/string.h"
#include "logging/log.h"
#include "support/parse_test_util.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::StateOver;

TEST(Tokens, Names) {
  struct Case {
    std::string in;
    std::string bytes;
    // The byte left unread after the name, or -1 at the end of the input; "/Name(" must stop at
    // the parenthesis without taking it.
    int next;
    std::vector<std::string> warnings;
  };
  // A # without two hex digits does not fail the parse: "/A#2 " keeps the one digit as byte 0x02,
  // while "/A#G" keeps the # itself and then G. A raw 0xE9 is kept but warned about, and the
  // warning shows it as UTF-8.
  const Case cases[] = {
      {"/A#20B", "A B", -1, {}},
      {"/A#2 ", std::string("A\x02", 2), ' ', {"t:4 /A#2 : Expected 2 hex digits following #."}},
      {"/A#G", "A#G", -1, {"t:3 /A#G: Expected a hex digit following #."}},
      {"/A#", "A#", -1, {"t:2 /A#: Expected a hex digit following #."}},
      {"/Name(", "Name", '(', {}},
      {"/caf\xE9 ",
       "caf\xE9",
       ' ',
       {"t:5 /caf\xC3\xA9 : Character should have been escaped with a #."}},
      {"/#00", std::string(1, '\0'), -1, {}},
      {"/", "", -1, {}},
      {"/ x", "", ' ', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CaptureSink capture(Level::Warn);
    StateOver s(c.in);
    const Name n = Name::parse(*s);
    EXPECT_EQ(n.as_bytes(), c.bytes);
    EXPECT_EQ(s->peek(), c.next);
    EXPECT_EQ(capture.messages(Level::Warn), c.warnings);
    for (const auto& r : capture.records()) EXPECT_EQ(r.target, "corvel::cos::name");
  }
}

TEST(Tokens, Numbers) {
  struct Case {
    std::string in;
    double value;
    // True only for unsigned digits with another byte after them: "123 " gives true, "123" at the
    // end of the input gives false.
    bool integer;
    bool warns;
  };
  // A rejected token yields 0 with one warning. Overflow is rejected but underflow is not, and the
  // range is judged on the final value: 0.0001e310 is accepted as 1e306 although 1e310 alone would
  // overflow.
  const Case cases[] = {
      {"123 ", 123, true, false},
      {"123", 123, false, false},
      {"-12 ", -12, false, false},
      {"12.0 ", 12, false, false},
      {"1e2 ", 100, false, false},
      {"+5 ", 5, false, false},
      {".5 ", 0.5, false, false},
      {"5. ", 5, false, false},
      {"1-2 ", 0, false, true},
      {"--5 ", 0, false, true},
      {"+-5 ", 0, false, true},
      {"1.2.3 ", 0, false, true},
      {"- ", 0, false, true},
      {"-inf ", 0, false, true},
      {"+NaN ", 0, false, true},
      {"1e999 ", 0, false, true},
      // Too small for a double: zero, as any decimal reader rounds it.
      {"1e-400 ", 0, false, false},
      {"-0.00000000000000000000001e-380 ", 0, false, false},
      {"0.0001e310 ", 1e306, false, false},
      // Long tokens are read whole, not cut at some buffer size.
      {std::string(70, '1') + " ", 1.1111111111111111e69, true, false},
      {"0." + std::string(80, '0') + "1 ", 1e-81, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CaptureSink capture(Level::Warn);
    StateOver s(c.in);
    const NumberToken n = parse_number(*s);
    // The comparison is exact, with no tolerance, but it does not tell -0 from 0.
    EXPECT_EQ(n.value, c.value);
    EXPECT_EQ(n.integer, c.integer);
    EXPECT_EQ(capture.messages(Level::Warn).size(), c.warns ? 1u : 0u);
  }
  // The loop above only counts warnings; these rows pin the wording for each cause. At "(" no byte
  // belongs to a number, hence the empty string in the message.
  const std::pair<std::string, std::string> texts[] = {
      {"1-2 ", "t:3 1-2 : Failed to parse number. invalid float literal"},
      {"(", "t:0 (: Failed to parse number. cannot parse float from empty string"},
      {"1e999 ", "t:5 1e999 : Failed to parse number. number out of range"},
      {"-inf ", "t:4 -inf : Failed to parse number. number is not finite"},
  };
  for (const auto& [in, text] : texts) {
    CaptureSink capture(Level::Warn);
    StateOver s(in);
    parse_number(*s);
    EXPECT_EQ(capture.messages(Level::Warn), std::vector<std::string>{text});
    EXPECT_EQ(capture.records()[0].target, "corvel::cos::number");
  }
}

// The form a number is read in: a point or an exponent makes a real; the
// integer just past 2^53, which the float rounds to 2^53, is told apart
// from 2^53 itself however it is spelled.
TEST(Tokens, NumberForms) {
  // Unlike the integer flag, the form does not depend on a sign or on a byte following the token.
  // 9007199254740995 lies midway between 2^53 + 2 and 2^53 + 4 and ties to the latter. A token
  // that fails to parse reports Integer.
  const std::pair<std::string, NumberForm> cases[] = {
      {"612 ", NumberForm::Integer},
      {"612.0 ", NumberForm::Real},
      {"-.5 ", NumberForm::Real},
      {"2. ", NumberForm::Real},
      {"1e3 ", NumberForm::Real},
      {"9007199254740992 ", NumberForm::Integer},
      {"-9007199254740992 ", NumberForm::Integer},
      {"9007199254740993 ", NumberForm::JustPastExact},
      {"-9007199254740993 ", NumberForm::JustPastExact},
      {"+0009007199254740993 ", NumberForm::JustPastExact},
      {"9007199254740993", NumberForm::JustPastExact},
      {"9007199254740993.0 ", NumberForm::Real},
      {"9007199254740995 ", NumberForm::Integer},  // reads as 2^53 + 4
      {"1-2 ", NumberForm::Integer},
  };
  for (const auto& [in, form] : cases) {
    SCOPED_TRACE(in);
    StateOver s(in);
    EXPECT_EQ(parse_number(*s).form, form);
  }
}

TEST(Tokens, LiteralStrings) {
  struct Case {
    std::string in;
    std::string bytes;
    std::vector<std::string> warnings;
  };
  // An octal escape takes at most three digits: \1234 is \123, which is S, followed by a plain 4.
  // \777 is 511 and keeps its low eight bits, 255. A backslash before a line end drops both, while
  // a bare line end stays as it is.
  const Case cases[] = {
      {"(a(b)c)", "a(b)c", {}},
      {"(a\\)b)", "a)b", {}},
      {"(\\101\\60\\0)", std::string("A0\0", 3), {}},
      {"(\\1234)", "S4", {}},
      {"(\\777)", "\xFF", {}},
      {"(a\\\nb)", "ab", {}},
      {"(a\\\r\nb)", "ab", {}},
      {"(a\\\rb)", "ab", {}},
      {"(\\n\\r\\t\\b\\f\\(\\\\)", "\n\r\t\b\f(\\", {}},
      {"(a\r\nb)", "a\r\nb", {}},
      {"(a\\qb)", "aqb", {"t:3 (a\\\\q: Bad slash escape in string."}},
      {"(abc", "abc", {"t:3 (abc: (string) ended without final )"}},
      {"(a\\",
       "a",
       {"t:2 (a\\\\: Bad slash escape in string.", "t:2 (a\\\\: (string) ended without final )"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CaptureSink capture(Level::Warn);
    StateOver s(c.in);
    EXPECT_EQ(parse_literal_string(*s), c.bytes);
    EXPECT_EQ(capture.messages(Level::Warn), c.warnings);
  }
}

TEST(Tokens, HexStrings) {
  struct Case {
    std::string in;  // after the "<"
    std::string bytes;
    int warnings;
  };
  // Bad characters are skipped, so 4 and 1 in "4G1>" still pair into 0x41, and two of them give
  // one warning. An odd last digit is padded with 0, making "414>" the bytes 41 40.
  const Case cases[] = {
      {"48 65 6C 6C 6F>", "Hello", 0}, {"414>", "A\x40", 0}, {"4G1>", "\x41", 1},
      {"4Z Z1>", "\x41", 1},           {"41", "A", 0},       {">", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CaptureSink capture(Level::Warn);
    StateOver s(c.in);
    EXPECT_EQ(parse_hex_string(*s), c.bytes);
    EXPECT_EQ(capture.messages(Level::Warn).size(), static_cast<std::size_t>(c.warnings));
  }
  CaptureSink capture(Level::Warn);
  StateOver s("4G1> ");
  parse_hex_string(*s);
  EXPECT_EQ(capture.messages(Level::Warn),
            (std::vector<std::string>{"t:4 4G1> : Found bad characters in hex string."}));
  EXPECT_EQ(capture.records()[0].target, "corvel::cos::string");
}

TEST(Tokens, HugeStringIsHeldOnce) {
  std::string in = "(";
  in.append(100u << 20, 'x');
  in += ")";
  StateOver s(std::move(in));
  const std::string bytes = parse_literal_string(*s);
  EXPECT_EQ(bytes.size(), 100u << 20);
  // Recording the whole token for warnings would hold its 100 MiB a second time, so the record
  // must stay small however long the token is.
  EXPECT_LE(s->recorded().size(), 4096u);
}

}  // namespace
}  // namespace corvel::cos
