#include "cos/filters/lzw_filter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/read_file.h"
#include "support/filter_test_util.h"
#include "support/lzw_encoder.h"
#include "support/temp_folder.h"

namespace corvel::cos {
namespace {

using corvel::testing::read_file;

using testing::read_all;

Result<std::string> lzw_decode(std::string_view data, bool early, std::size_t piece = 65536) {
  MemorySource src(data);
  LzwFilter f(src, early);
  return read_all(f, piece);
}

// Enough varied data that the table fills, crossing the 9/10/11/12-bit
// widths, and is cleared again several times.
std::string table_filling_data() {
  std::mt19937 rng(11);
  std::string s;
  for (int i = 0; i < 60000; ++i) s += static_cast<char>('a' + rng() % 12);
  return s;
}

TEST(LzwFilter, ExampleFromTheFormat) {
  // "-----A---B" with early change, as the format's own example encodes it.
  const std::string code = "\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01";
  auto out = lzw_decode(code, true);
  ASSERT_TRUE(out) << out.error().render();
  EXPECT_EQ(*out, "-----A---B");
  EXPECT_EQ(testing::lzw_encode("-----A---B", true), code);
}

TEST(LzwFilter, RoundTripsAcrossCodeWidths) {
  const std::string data = table_filling_data();
  for (bool early : {true, false}) {
    const std::string code = testing::lzw_encode(data, early);
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{65536}}) {
      SCOPED_TRACE(std::to_string(early) + " " + std::to_string(piece));
      auto out = lzw_decode(code, early, piece);
      ASSERT_TRUE(out) << out.error().render();
      EXPECT_EQ(*out, data);
    }
  }
}

TEST(LzwFilter, WrongEarlyChangeDoesNotDecode) {
  const std::string data = table_filling_data();
  auto out = lzw_decode(testing::lzw_encode(data, true), false);
  EXPECT_FALSE(out.has_value() && *out == data);
}

TEST(LzwFilter, StopsAtEndOfDataWhateverFollows) {
  const std::string code = "\x80\x0b\x60\x50\x22\x0c\x0c\x85\x01";
  for (std::string tail : {"\n", "\r\n", "\xff\xff\xff\xff garbage"}) {
    auto out = lzw_decode(code + tail, true, 3);
    ASSERT_TRUE(out) << out.error().render();
    EXPECT_EQ(*out, "-----A---B");
  }
}

TEST(LzwFilter, DataWithoutEndCodeEndsWithItsBytes) {
  std::string code = testing::lzw_encode("hello hello hello", true);
  code.pop_back();  // the end code's last bits
  code.pop_back();
  auto out = lzw_decode(code, true);
  ASSERT_TRUE(out) << out.error().render();
  EXPECT_EQ(out->substr(0, 10), "hello hell");
}

TEST(LzwFilter, InvalidCodeIsAnError) {
  // Clear, then code 300 before any entry was made.
  testing::BitWriter w;
  w.put(256, 9);
  w.put(300, 9);
  auto out = lzw_decode(w.finish(), true);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(out.error().render(), "invalid LZW code 300 (next free code 258)");
}

TEST(LzwFilter, EmptyInputIsEmpty) { EXPECT_EQ(lzw_decode("", true).value(), ""); }

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

// A one-stream PDF file around `data`, for an outside reader.
std::string pdf_with_stream(const std::string& dict_extra, const std::string& data) {
  std::string pdf = "%PDF-1.4\n";
  const std::size_t offset = pdf.size();
  pdf += "1 0 obj\n<< /Length " + std::to_string(data.size()) + " " + dict_extra + " >>\nstream\n" +
         data + "\nendstream\nendobj\n";
  const std::size_t xref = pdf.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
  pdf += "xref\n0 2\n0000000000 65535 f \n" + std::string(entry) +
         "trailer\n<< /Size 2 /Root << /Type /Catalog >> >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
  return pdf;
}

// The test encoder's code widths agree with an outside reader's for both
// /EarlyChange values, so the round trips above check the decoder against
// the format, not against a shared misreading.
TEST(LzwFilter, TestEncoderAgreesWithQpdf) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  const std::string data = table_filling_data();
  const corvel::testing::TempFolder dir("lzw");
  for (bool early : {true, false}) {
    SCOPED_TRACE(early);
    const auto pdf = dir / "lzw.pdf";
    const auto out = dir / "lzw.out";
    std::ofstream(pdf, std::ios::binary) << pdf_with_stream(
        early ? "/Filter /LZWDecode" : "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>",
        testing::lzw_encode(data, early));
    const std::string cmd = "qpdf --show-object=1 --filtered-stream-data '" + pdf.string() +
                            "' > '" + out.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // Compared as a flag: a mismatch would print 60 KB of data.
    EXPECT_TRUE(read_file(out) == data);
  }
}

}  // namespace
}  // namespace corvel::cos
