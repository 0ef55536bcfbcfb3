// Every filtered stream of the corpus decodes to the bytes qpdf decodes it
// to: cut out raw by qpdf and run through our chain, and read through the
// document store from the file itself, references followed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "support/read_file.h"
#include "support/shared_folder.h"
#include "cos/document/document.h"
#include "cos/syntax/parser.h"
#include "cos/lookup/resolver.h"
#include "cos/filters/stream.h"
#include "logging/log.h"
#include "support/temp_folder.h"

namespace corvel::cos {
namespace {

using corvel::testing::read_file;

namespace fs = std::filesystem;

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// True when every filter of the chain is one this library decodes; a chain
// with any other filter may be refused.
bool only_our_filters(const FilterChain& chain) {
  for (const Object& filter : chain.filters) {
    if (filter.is_null()) continue;
    const Name* name = filter.as_name();
    if (name == nullptr) return false;
    const std::string_view n = name->as_bytes();
    if (n != "FlateDecode" && n != "LZWDecode" && n != "ASCII85Decode" && n != "ASCIIHexDecode") {
      return false;
    }
  }
  return true;
}

struct Decoded {
  Result<std::string> data;
  bool ours_only;
  bool warned = false;  // the data were repaired on the way (a warning was logged)
};

Decoded decode_corpus_stream(
    const Resolver& resolver, const Dictionary& dictionary,
    const std::function<Result<void>(const FilterChain&, const PieceConsumer&)>& run) {
  auto chain = parse_filter_chain(resolver, dictionary);
  if (!chain) return {std::move(chain).error(), true};
  std::string out;
  logging::CaptureSink log(logging::Level::Warn);
  auto r = run(*chain, [&](std::string_view piece) {
    out += piece;
    return ok();
  });
  if (!r) return {std::move(r).error(), only_our_filters(*chain)};
  return {std::move(out), true, !log.messages(logging::Level::Warn).empty()};
}

// A refusal is right only for a filter we do not decode, or for data that
// qpdf could not decode either (it then hands out the raw bytes).
void expect_as_qpdf(const Decoded& ours, const std::string& raw, const std::string& theirs,
                    int& decoded, int& refused) {
  if (!ours.data) {
    if (ours.ours_only) {
      EXPECT_TRUE(theirs == raw) << ours.data.error().render();
    }
    ++refused;
    return;
  }
  // qpdf hands out the raw bytes of data it decodes only with a warning
  // (PNG rows of an unknown type); those are compared with its
  // --filtered-stream-data by qpdf_forms.py.
  if (ours.warned && theirs == raw && *ours.data != raw) {
    ++decoded;
    return;
  }
  // Compared as a flag: a mismatch would print whole streams.
  EXPECT_TRUE(*ours.data == theirs) << ours.data->size() << " bytes, qpdf " << theirs.size();
  ++decoded;
}

// The corpus is cut into parts, each its own test, so that ctest runs them
// side by side and none nears its time limit on a busy machine.
constexpr int kParts = 4;

class CorpusStreams : public ::testing::TestWithParam<int> {};

TEST_P(CorpusStreams, DecodeAsQpdfDoes) {
  if (!have("qpdf") || !have("jq")) GTEST_SKIP() << "qpdf or jq is not installed";
  const corvel::testing::SharedPath shared = corvel::testing::shared_path("corpus/qpdf");
  if (!shared.found) GTEST_SKIP() << shared.skip_line();
  const fs::path corpus = shared.path;
  const corvel::testing::TempFolder folder("corpus_streams");
  const fs::path work = folder / "work";
  const std::string script =
      corvel::testing::project_path("corvel/tests/cos/filters/corpus_streams.sh");
  ASSERT_EQ(
      std::system(("'" + script + "' '" + corpus.string() + "' '" + work.string() + "' " +
                   std::to_string(GetParam()) + " " + std::to_string(kParts))
                      .c_str()),
      0);

  logging::CaptureSink quiet(logging::Level::Off);
  std::ifstream list(work / "list.txt");
  std::string line;
  int cut_decoded = 0, cut_refused = 0, doc_decoded = 0, doc_refused = 0, doc_length_differs = 0;
  NullResolver null_resolver;
  // Documents by file, opened once; none for files the store cannot read
  // or that are encrypted (qpdf cuts their data out decrypted).
  std::map<fs::path, std::optional<Document>> documents;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string raw_path, dec_path, id_text, dict_text;
    std::getline(fields, raw_path, '\t');
    std::getline(fields, dec_path, '\t');
    std::getline(fields, id_text, '\t');
    std::getline(fields, dict_text);
    SCOPED_TRACE(raw_path + " " + dict_text);
    const std::string raw = read_file(raw_path);
    const std::string theirs = read_file(dec_path);

    // The cut-out data, when the chain needs no document to resolve it.
    if (dict_text.find(" R") == std::string::npos) {
      const Object dict = parse_object_from_bytes(dict_text);
      ASSERT_NE(dict.as_dictionary(), nullptr);
      const Decoded ours =
          decode_corpus_stream(null_resolver, *dict.as_dictionary(),
                               [&](const FilterChain& chain, const PieceConsumer& consume) {
                                 MemorySource src(raw);
                                 return decode_stream_with(chain, src, consume);
                               });
      expect_as_qpdf(ours, raw, theirs, cut_decoded, cut_refused);
    }

    // The same stream read from its file through the document store.
    const fs::path pdf = corpus / (fs::path(raw_path).parent_path().filename().string() + ".pdf");
    auto [at, fresh] = documents.try_emplace(pdf);
    if (fresh) {
      auto doc = Document::open(pdf);
      if (doc && !doc->is_encrypted()) at->second.emplace(std::move(*doc));
    }
    if (!at->second) continue;
    const Document& doc = *at->second;
    std::uint32_t number = 0;
    unsigned generation = 0;
    std::istringstream(id_text) >> number >> generation;
    auto object = doc.get_object(Id{number, static_cast<std::uint16_t>(generation)});
    ASSERT_TRUE(object) << object.error().render();
    const Stream* stream = object->as_stream();
    // A cross-reference stream beyond the trailer's /Size is no object of
    // the file (qpdf's own table does not list it either).
    if (stream == nullptr) continue;
    // Where the /Length is wrong, qpdf searches for "endstream" and the
    // store keeps to the /Length: the filters get different data.
    if (read_length(*stream, doc) != raw.size()) {
      ++doc_length_differs;
      continue;
    }
    const Decoded ours = decode_corpus_stream(
        doc, stream->dictionary, [&](const FilterChain&, const PieceConsumer& consume) {
          return doc.with_decoded_stream("corpus test", *stream, consume);
        });
    expect_as_qpdf(ours, raw, theirs, doc_decoded, doc_refused);
  }
  EXPECT_GT(cut_decoded, 400 / kParts / 2);
  EXPECT_GT(doc_decoded, 400 / kParts / 2);
  std::cout << cut_decoded << " cut-out streams decoded as qpdf decodes them, " << cut_refused
            << " refused; " << doc_decoded << " streams read from their files decoded, "
            << doc_refused << " refused, " << doc_length_differs
            << " skipped for a wrong /Length\n";
}

INSTANTIATE_TEST_SUITE_P(Parts, CorpusStreams, ::testing::Range(0, kParts));

}  // namespace
}  // namespace corvel::cos
