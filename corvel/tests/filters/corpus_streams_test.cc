// Every filtered stream of the corpus, cut out raw by qpdf, decodes through
// our chain to the bytes qpdf decodes it to.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cos/parser.h"
#include "cos/resolver.h"
#include "cos/stream.h"

namespace corvel::cos {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(CorpusStreams, DecodeAsQpdfDoes) {
  if (!have("qpdf") || !have("jq")) GTEST_SKIP() << "qpdf or jq is not installed";
  const fs::path corpus = fs::path(TAVELKIN_SHARED_DIR) / "corpus" / "qpdf";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const fs::path work =
      fs::temp_directory_path() / ("corvel-corpus-streams-" + std::to_string(::getpid()));
  const std::string script = std::string(CORVEL_TEST_SOURCE_DIR) + "/filters/corpus_streams.sh";
  ASSERT_EQ(
      std::system(("'" + script + "' '" + corpus.string() + "' '" + work.string() + "'").c_str()),
      0);

  std::ifstream list(work / "list.txt");
  std::string line;
  int decoded = 0;
  int refused = 0;
  NullResolver resolver;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string raw_path, dec_path, dict_text;
    std::getline(fields, raw_path, '\t');
    std::getline(fields, dec_path, '\t');
    std::getline(fields, dict_text);
    SCOPED_TRACE(raw_path + " " + dict_text);
    // References cannot be followed here: the document is not at hand.
    if (dict_text.find(" R") != std::string::npos) continue;
    const Object dict = parse_object_from_bytes(dict_text);
    ASSERT_NE(dict.as_dictionary(), nullptr);
    auto chain = parse_filter_chain(resolver, *dict.as_dictionary());
    ASSERT_TRUE(chain) << chain.error().render();
    const std::string raw = slurp(raw_path);
    MemorySource src(raw);
    std::string out;
    auto r = decode_stream_with(*chain, src, [&](std::string_view piece) {
      out += piece;
      return ok();
    });
    if (!r) {
      // Refused: a filter we do not decode, or data qpdf could not decode
      // either (it then hands out the raw bytes).
      const bool ours_only = dict_text.find("DCTDecode") == std::string::npos &&
                             dict_text.find("RunLengthDecode") == std::string::npos &&
                             dict_text.find("Filter /FlateDecode") != std::string::npos;
      if (ours_only) {
        EXPECT_EQ(slurp(dec_path), raw) << r.error().render();
      }
      ++refused;
      continue;
    }
    EXPECT_EQ(out, slurp(dec_path));
    ++decoded;
  }
  fs::remove_all(work);
  EXPECT_GT(decoded, 400);
  std::cout << decoded << " streams decoded as qpdf decodes them, " << refused << " refused\n";
}

}  // namespace
}  // namespace corvel::cos
