#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cos/store/document_source.h"
#include "cos/store/reference_finder.h"
#include "cos/store/reference_scan.h"
#include "cos/store/referenced_numbers.h"

namespace corvel::cos {
namespace {

// What `bytes` refer to, read whole and in pieces of `piece` bytes.
ReferencedNumbers found_in(std::string_view bytes, std::size_t piece) {
  ReferencedNumbers found;
  PieceReferences references(found);
  for (std::size_t at = 0; at < bytes.size(); at += piece) references.feed(bytes.substr(at, piece));
  return found;
}

// A number counts as noted when a new object would step over it.
TEST(ReferenceFinder, FindsReferencesAsReadersReadThem) {
  struct Case {
    std::string_view bytes;
    std::uint64_t number;
    bool noted;
    std::uint64_t first_new = 1;  // what a new object may take from 1 on
  };
  const Case cases[] = {
      {"<< /Annots [21 0 R] >>", 21, true, 22},
      {"21 0 R", 21, true, 22},
      {"<</A 3 0 R/B[7 0 R]>>", 7, true, 8},
      {"[1 2 3 R]", 2, true, 3},                // the last two numbers before R
      {"[1.5 21 0 R]", 21, true, 22},           // a real before them
      {"21\r\n0\tR", 21, true, 22},             // any whitespace between
      {"+21 +0 R", 21, true, 22},
      {"(see 21 0 R)", 21, true, 22},           // in a string: an extra number at worst
      {"21 0 Rx", 21, true, 22},                // the library's parser reads this too
      {"/F21 0 R", 21, false},                  // a name, then a single number
      {"x21 0 R", 21, false},
      {"-21 0 R", 21, false},
      {"21 0 obj", 21, false},
      {"21 R", 21, false},
      {"21 0 [R", 21, false},
      {"21.0 0 R", 21, false},
      {"21 0R", 21, false},
      {"2147483646 0 R", 2147483646, true},     // far: stepped over alone
      {"2147483647 0 R", 2147483647, false},    // no saved object takes it
      {"99999999999999999999 0 R", 2147483647, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytes));
    for (std::size_t piece : {c.bytes.size(), std::size_t{1}}) {
      const ReferencedNumbers found = found_in(c.bytes, piece);
      EXPECT_EQ(found.first_free_from(c.number), c.number + (c.noted ? 1 : 0)) << piece;
      EXPECT_EQ(found.first_free_from(1), c.first_new) << piece;
    }
  }
}

// Pieces larger than the context kept: references across the piece's head,
// across two pieces and at the very end are all found (far numbers, so that
// each is stepped around on its own).
TEST(ReferenceFinder, FindsReferencesInPiecesLargerThanItsContext) {
  std::string bytes(10000, ' ');
  const std::pair<std::size_t, std::uint64_t> placed[] = {{4090, 100021}, {4995, 100050}, {9990, 100035}};
  for (const auto& [at, number] : placed) bytes.replace(at, 10, std::to_string(number) + " 0 R");
  for (std::size_t piece : {std::size_t{10000}, std::size_t{5000}, std::size_t{4096},
                            std::size_t{4097}, std::size_t{3000}}) {
    const ReferencedNumbers found = found_in(bytes, piece);
    for (const auto& [at, number] : placed) {
      EXPECT_EQ(found.first_free_from(number), number + 1) << piece << " " << number;
    }
  }
}

TEST(ReferenceFinder, FindsTheStreamKeywordAfterADictionary) {
  struct Case {
    std::string_view text;
    StreamCheck check;
    std::size_t data = 0;
    std::optional<std::uint64_t> length = std::nullopt;
  };
  const Case cases[] = {
      {"<< /Length 12 >>\r\nstream\r\ndata", StreamCheck::Stream, 26, 12},
      {"<< /Length 12 >>stream\ndata", StreamCheck::Stream, 23, 12},
      {"<< /Length 12 >> stream\rdata", StreamCheck::Stream, 24, 12},
      {"<< /Length 3 0 R >>\nstream\n", StreamCheck::Stream, 27, 3},  // a hint only
      {"<< /Length/N >>\nstream\n", StreamCheck::Stream, 23},
      {"<< >>\nstream", StreamCheck::NeedsMore},
      {"<< >>\nstream\r", StreamCheck::NeedsMore},  // a line feed may follow
      {"(stream)\n", StreamCheck::NotStream},
      {"endstream\n", StreamCheck::NotStream},
      {"<< >> streams\n", StreamCheck::NotStream},
      {"<< >> stream 5 0 R", StreamCheck::NotStream},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    StreamKeyword keyword{};
    EXPECT_EQ(check_stream_keyword(c.text, c.text.rfind("stream"), false, keyword), c.check);
    if (c.check != StreamCheck::Stream) continue;
    EXPECT_EQ(keyword.data, c.data);
    EXPECT_EQ(keyword.length, c.length);
  }
}

TEST(ReferencedNumbers, NearNumbersAreClearedFarOnesSteppedAround) {
  ReferencedNumbers numbers(21);
  EXPECT_EQ(numbers.first_free_from(21), 21u);
  numbers.note(4);  // below the first new number: changes nothing
  numbers.note(21);
  numbers.note(30);
  EXPECT_EQ(numbers.first_free_from(21), 31u);
  const std::uint64_t far = 21 + ReferencedNumbers::kNearSpan;
  numbers.note(far);
  numbers.note(far + 1);
  numbers.note(2000000000);
  EXPECT_EQ(numbers.first_free_from(21), 31u) << "far numbers do not raise the first";
  EXPECT_EQ(numbers.first_free_from(far - 1), far - 1);
  EXPECT_EQ(numbers.first_free_from(far), far + 2);
  EXPECT_EQ(numbers.first_free_from(2000000000), 2000000001u);
  numbers.note(ReferencedNumbers::kHighestNumber + 1);
  EXPECT_EQ(numbers.first_free_from(ReferencedNumbers::kHighestNumber + 1),
            ReferencedNumbers::kHighestNumber + 1);
}

// Past kMaxFarNumbers the lowest are kept; above them, the block up to the
// highest is stepped over, never into: what lies in it is not known.
TEST(ReferencedNumbers, TooManyFarNumbersAreSteppedOverAsABlock) {
  ReferencedNumbers numbers(1);
  const std::uint64_t base = 1'000'000;
  const std::uint64_t count = ReferencedNumbers::kMaxFarNumbers + 10;
  for (std::uint64_t k = count; k > 0; --k) numbers.note(base + 2 * k);  // highest first
  numbers.note(base + 2);                                                // kept already
  EXPECT_EQ(numbers.first_free_from(base + 2), base + 3);
  const std::uint64_t last_kept = base + 2 * ReferencedNumbers::kMaxFarNumbers;
  EXPECT_EQ(numbers.first_free_from(last_kept - 1), last_kept - 1);
  EXPECT_EQ(numbers.first_free_from(last_kept), base + 2 * count + 1);
  EXPECT_EQ(numbers.first_free_from(last_kept + 1), base + 2 * count + 1);
  EXPECT_EQ(numbers.first_free_from(base + 2 * count + 1), base + 2 * count + 1);
}

// One past the highest number a whole file refers to.
std::uint64_t next_after_scan(const std::string& file) {
  ReferencedNumbers found;
  MemoryReadWriteSeek source(file);
  const Result<void> scanned = scan_references(source, found);
  EXPECT_TRUE(scanned.has_value()) << scanned.error().render();
  return found.first_free_from(1);
}

// "9 0 R" in stream data is data, not a reference; the stream's dictionary
// and what follows its data are read, however the data's end is found.
TEST(ReferenceScan, SkipsStreamData) {
  const std::string data = "q 9 0 R Q endstreamx";
  struct Case {
    const char* label;
    std::string length;
    std::string after_data;
  };
  const Case cases[] = {
      {"direct length", std::to_string(data.size()), "\nendstream\nendobj\n"},
      {"by reference", "3 0 R", "\nendstream\nendobj\n"},
      {"wrong length", "4", "\nendstream\nendobj\n"},
      {"longer than the file", "99999", "\nendstream\nendobj\n"},
      {"no endstream", "3 0 R", "\nendobj\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = "%PDF-1.4\n1 0 obj\n<< /Length " + c.length +
                             " /Next 4 0 R >>\nstream\n" + data + c.after_data +
                             "2 0 obj\n<< /Annots [5 0 R] >>\nendobj\n";
    EXPECT_EQ(next_after_scan(file), 6u);
  }
  EXPECT_EQ(next_after_scan("1 0 obj\n<< /Length 3 0 R >>\nstream\n9 0 R"), 4u)
      << "data that run to the end of the file";
}

// References and stream ends that straddle the reader's window.
TEST(ReferenceScan, ReadsAcrossItsWindow) {
  for (std::size_t pad = 64 * 1024 - 12; pad < 64 * 1024 + 2; ++pad) {
    SCOPED_TRACE(pad);
    const std::string padded(pad, ' ');
    EXPECT_EQ(next_after_scan(padded + "<< /A 21 0 R >>"), 22u);
    const std::string file = "1 0 obj << /Length 2 0 R >>\nstream\n" + padded +
                             "endstream endobj 3 0 obj [30 0 R] endobj";
    EXPECT_EQ(next_after_scan(file), 31u);
  }
}

TEST(ReferenceScan, ReportsAnUnreadableSource) {
  class Unreadable final : public SeekableSource {
   public:
    Result<std::size_t> read(std::span<char>) override {
      return Error::io(ErrorKind::Other, "read failed");
    }
    Result<std::uint64_t> seek(SeekFrom, std::int64_t offset) override {
      return static_cast<std::uint64_t>(offset);
    }
  };
  ReferencedNumbers found;
  Unreadable source;
  const Result<void> scanned = scan_references(source, found);
  ASSERT_FALSE(scanned.has_value());
  EXPECT_EQ(scanned.error().render(), "read failed");
}

}  // namespace
}  // namespace corvel::cos
