/*
 * Checks the byte classes and the ParseState reader that the parsers stand on. A ParseState holds
 * one lookahead byte over a source or a string; bump moves past it, peek and peek_ahead look
 * without consuming, and the position is the offset of the lookahead. Messages carry the label,
 * that offset and the text since the last mark. In the tests that check log records, a CaptureSink
 * is made before the state, because reading the first byte can already log.
 */
#include "lexing/parse_state.h"

#include <gtest/gtest.h>

#include "logging/log.h"
#include "support/failing_source.h"
#include "support/parse_test_util.h"

namespace corvel {
namespace {

using logging::CaptureSink;
using logging::Level;
using testing::StateOver;

TEST(CharClass, Counts) {
  int white = 0, delim = 0, regular = 0, escape = 0, hex = 0;
  for (unsigned i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);  // i < 256
    // Each predicate adds 0 or 1, so the sums are the sizes of the classes.
    white += is_whitespace(c);
    delim += is_delimiter(c);
    regular += is_regular(c);
    escape += is_name_escape(c);
    hex += hex_value(c) >= 0;
  }
  // 6 + 10 + 240 = 256, as it must be when every byte is in exactly one of the three classes.
  EXPECT_EQ(white, 6);
  EXPECT_EQ(delim, 10);
  EXPECT_EQ(regular, 240);
  // 173 matches the 162 bytes outside '!' to '~', the 10 delimiters and '#', which introduces an
  // escape in a name.
  EXPECT_EQ(escape, 173);
  EXPECT_TRUE(is_regular(0x7F));
  EXPECT_TRUE(is_regular('#'));
  // Ten digits and six letters in two cases make 22.
  EXPECT_EQ(hex, 22);
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(hex_value(static_cast<unsigned char>("0123456789abcdef"[v])), v);
    EXPECT_EQ(hex_value(static_cast<unsigned char>("0123456789ABCDEF"[v])), v);
  }
  EXPECT_EQ(hex_value('G'), -1);
  EXPECT_TRUE(is_whitespace(0x00));
  EXPECT_TRUE(is_name_escape(0x20));
  EXPECT_TRUE(is_name_escape(0xFF));
}

TEST(ParseState, EmptyInput) {
  CaptureSink capture;
  StateOver s("");
  EXPECT_FALSE(s->has_lookahead());
  EXPECT_EQ(s->position(), 0u);
  // The end is logged once, although has_lookahead and position are called after it was found.
  // Offset 0 and an empty context stand between the label and the message.
  EXPECT_EQ(capture.messages(Level::Trace), (std::vector<std::string>{"t:0 : end of stream"}));
  EXPECT_EQ(capture.records()[0].target, "corvel::parsestate");
}

TEST(ParseState, PositionIsOffsetOfLookahead) {
  // Longer than one read chunk, to cross refills.
  std::string bytes(20000, 'a');
  bytes[19999] = 'z';
  MemorySource source(bytes);
  // The third argument is the offset of the source's first byte, so positions start at 100 and not
  // at 0.
  ParseState s(source, "f", 100);
  EXPECT_EQ(s.position(), 100u);
  // 19999 bumps leave the last byte, the only 'z', as the lookahead; a byte lost or doubled at a
  // refill would show here.
  for (int i = 0; i < 19999; ++i) s.bump_unrecorded();
  EXPECT_EQ(s.peek(), 'z');
  EXPECT_EQ(s.position(), 100u + 19999u);
  s.bump();
  EXPECT_FALSE(s.has_lookahead());
}

TEST(ParseState, SkipsComments) {
  // The carriage return ends the comment, and the line feed after it is skipped as white space.
  StateOver a("% comment\r\n1");
  a->skip_whitespace();
  EXPECT_EQ(a->peek(), '1');
  StateOver b("  % comment to the end");
  b->skip_whitespace();
  EXPECT_FALSE(b->has_lookahead());
}

TEST(ParseState, ExpectKeyword) {
  struct Case {
    std::string in;
    // peek gives -1 at the end of the input, hence an int.
    int next;  // lookahead after the keyword
    bool warns;
  };
  const Case cases[] = {
      {"endobj\n", '\n', false},
      {"endobjx ", ' ', true},
      {"end<<", '<', true},
      {"xyz", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    CaptureSink capture;
    StateOver s(c.in, "L");
    // The whole run of regular characters is consumed even when it is the wrong word: "endobjx "
    // leaves the space, and "end<<" stops at the delimiter. A mismatch warns and reading goes on
    // from there.
    s->expect_keyword("endobj");
    EXPECT_EQ(s->peek(), c.next);
    const auto warns = capture.messages(Level::Warn);
    EXPECT_EQ(warns.size(), c.warns ? 1u : 0u);
    if (c.warns) {
      EXPECT_TRUE(warns[0].ends_with(": Expected endobj.")) << warns[0];
      EXPECT_EQ(capture.records().back().target, "corvel::cos");
    }
  }
  CaptureSink capture;
  StateOver s("endobjx ", "L");
  s->expect_keyword("endobj");
  // Offset 7 is the position after the seven bytes of the wrong word, which is also the context
  // shown.
  EXPECT_EQ(capture.messages(Level::Warn),
            (std::vector<std::string>{"L:7 endobjx : Expected endobj."}));
}

TEST(ParseState, Context) {
  StateOver s("xx\na\nb\\", "L");
  for (int i = 0; i < 3; ++i) s->bump_unrecorded();
  s->mark();
  for (int i = 0; i < 3; ++i) s->bump();
  // After the mark at offset 3, three bumps pass 'a', the newline and 'b', and the lookahead at
  // offset 6 is the backslash. The context includes that lookahead and writes the newline as \n
  // and the backslash doubled.
  EXPECT_EQ(s->fmt_context(), "L:6 a\\nb\\\\");
  StateOver e("\xE9", "");
  // Byte E9 is shown as the character U+00E9, so the message stays valid UTF-8 whatever the input
  // holds.
  EXPECT_EQ(e->fmt_context(), ":0 \xC3\xA9");
}

TEST(ParseState, ReadFailureEndsInput) {
  CaptureSink capture;
  testing::FailingSource source("ab", "disk on fire");
  ParseState s(source, "F");
  s.bump();
  // This bump needs a byte after 'b' and meets the failure. The error is logged with 'b' still the
  // lookahead, so it says offset 1, and the state then looks as it does at a normal end.
  s.bump();
  EXPECT_FALSE(s.has_lookahead());
  EXPECT_EQ(capture.messages(Level::Error),
            (std::vector<std::string>{"F:1 ab: Read failed. disk on fire"}));
}

}  // namespace
}  // namespace corvel

namespace corvel {
namespace {

TEST(ParseState, KeepsItsOwnLabel) {
  MemorySource source(std::string_view("x"));
  std::string label = "object stream 12 0 R";
  ParseState s(source, label);
  label.assign(100, '#');  // the caller's text changes or goes away
  label.shrink_to_fit();
  EXPECT_EQ(s.fmt_context(), "object stream 12 0 R:0 x");
  // The temporary string is gone after this statement, so a state that kept just a view of it
  // would dangle. The source's one byte is already taken by s, which does not matter for the
  // label.
  ParseState t(source, std::string("temporary ") + "label");
  EXPECT_EQ(t.label(), "temporary label");
}

TEST(ParseState, BufferedAheadLetsCallersReadOn) {
  const std::string bytes = "12 0 obj\nrest of the file";
  MemorySource source(bytes);
  ParseState s(source, "f");
  for (int i = 0; i < 9; ++i) s.bump();
  EXPECT_EQ(s.peek(), 'r');
  // The lookahead 'r' has been read but not consumed, so it counts as buffered ahead. Subtracting
  // gives 9, the length of "12 0 obj\n", where a caller can take over the source.
  EXPECT_EQ(source.position() - s.buffered_ahead(), 9u);
}

}  // namespace
}  // namespace corvel

namespace corvel {
namespace {

// Hands out at most one byte per read, so every look ahead needs more reads.
class TrickleSource final : public ByteSource {
 public:
  // Keeps a view, so the bytes must outlive the source.
  explicit TrickleSource(std::string_view bytes) : bytes_(bytes) {}
  Result<std::size_t> read(std::span<char> buf) override {
    // Zero tells the reader that the input has ended.
    if (at_ == bytes_.size() || buf.empty()) return std::size_t{0};
    buf[0] = bytes_[at_++];
    return std::size_t{1};
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Looking ahead shows the coming bytes, across the reads that fill the
// buffer, and consumes nothing.
TEST(ParseState, PeekAhead) {
  std::string bytes;
  // Each row of 26 starts one letter later or earlier than the row before ('a', then 'b', then
  // 'a'), so a view shifted by a whole alphabet does not match by chance.
  for (int i = 0; i < 1500; ++i) bytes += static_cast<char>('a' + i % 26 + (i / 26) % 2);
  MemorySource memory(bytes);
  TrickleSource trickle(bytes);
  ParseState from_memory(memory, "m");
  ParseState trickled(trickle, "t");
  // This state reads straight from the string, without a ByteSource.
  ParseState in_place(std::string_view(bytes), "p");
  for (ParseState* s : {&from_memory, &trickled, &in_place}) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      ASSERT_EQ(s->position(), at);
      // Near the end the view is shorter than asked for: at offset 1495 it holds the last 5 bytes.
      ASSERT_EQ(s->peek_ahead(10), std::string_view(bytes).substr(at, 10)) << s->label() << at;
      ASSERT_EQ(s->peek(), static_cast<unsigned char>(bytes[at]));
      s->bump();
    }
    EXPECT_FALSE(s->has_lookahead());
    EXPECT_EQ(s->peek_ahead(10), "");
  }
  EXPECT_EQ(from_memory.buffered_ahead(), 0u);
}

TEST(ParseState, PeekAheadLeavesAFailedReadToTheReading) {
  CaptureSink capture;
  testing::FailingSource source("abc", "disk on fire");
  ParseState s(source, "F");
  // Gives the three bytes that could be read and logs nothing; the failure is kept until a bump
  // needs the byte behind them, and is then logged once.
  EXPECT_EQ(s.peek_ahead(10), "abc");
  EXPECT_TRUE(capture.messages(Level::Error).empty());
  s.bump();
  s.bump();
  s.bump();
  EXPECT_FALSE(s.has_lookahead());
  EXPECT_EQ(capture.messages(Level::Error),
            (std::vector<std::string>{"F:2 abc: Read failed. disk on fire"}));
}

}  // namespace
}  // namespace corvel
