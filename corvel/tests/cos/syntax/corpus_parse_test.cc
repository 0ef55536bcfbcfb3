// Objects parsed from real files (rewritten by qpdf in its plain, one object
// per block form) must match what qpdf's JSON says of them.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cos/syntax/parser.h"
#include "cos/objects/text_string.h"
#include "support/read_file.h"
#include "support/shared_folder.h"
#include "support/temp_folder.h"

namespace corvel::cos {
namespace {

using testing::read_file;

using nlohmann::json;

// Runs a shell command and returns what it printed. The exit status is not looked at: a command
// that cannot start gives an empty string, so callers have to judge by the output. The bytes are
// appended by count, which keeps zero bytes in stream data.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[65536];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  pclose(pipe);
  return out;
}

// Lower-case digits, as in the JSON it is compared with. The casts keep bytes from 0x80 upwards
// from becoming negative indexes.
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// "N G obj" at the start of a line.
bool starts_object(std::string_view line) {
  int fields = 0;
  std::size_t i = 0;
  // Two rounds, one for each number. Each needs at least one digit and then one blank: for "12 0
  // obj" the index stands at 3 after the first round and at 5 after the second, where "obj"
  // begins.
  for (; fields < 2; ++fields) {
    const std::size_t start = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == start || i >= line.size() || line[i] != ' ') return false;
    ++i;
  }
  // The newline must follow directly, which is how the rewritten file puts it; it also keeps
  // longer words that begin with "obj" out.
  return line.substr(i).starts_with("obj\n");
}

// PDF 2.0 allows UTF-8 text strings behind a byte-order mark; this library
// reads those bytes as PDFDocEncoding, as it always has.
bool is_utf8_text(std::string_view bytes) { return bytes.starts_with("\xEF\xBB\xBF"); }

// Compares one parsed object with qpdf's JSON of it; reports the path.
void expect_same(const json& j, const Object& o, const std::string& where) {
  // The traces of the nested calls add up to the path of a failure. A failed ASSERT leaves only
  // the current call, so the caller goes on with the remaining elements.
  SCOPED_TRACE(where);
  if (j.is_null()) {
    EXPECT_TRUE(o.is_null()) << o.fmt_display();
  } else if (j.is_boolean()) {
    EXPECT_EQ(o.as_bool(), std::optional<bool>(j.get<bool>()));
  } else if (j.is_number()) {
    ASSERT_TRUE(o.as_number().has_value()) << o.fmt_display();
    // Compared as doubles without a tolerance; whole and real numbers take the same way.
    EXPECT_EQ(*o.as_number(), j.get<double>());
  } else if (j.is_array()) {
    ASSERT_NE(o.as_array(), nullptr) << o.fmt_display();
    ASSERT_EQ(o.as_array()->size(), j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      expect_same(j[i], (*o.as_array())[i], where + "[" + std::to_string(i) + "]");
    }
  } else if (j.is_object()) {
    const Dictionary* d = o.as_dictionary();
    ASSERT_NE(d, nullptr) << o.fmt_display();
    // Equal sizes together with every JSON key being found mean that neither side has a key the
    // other lacks.
    ASSERT_EQ(d->size(), j.size());
    for (const auto& [key, value] : j.items()) {
      // The JSON key begins with the slash of the name, which is not part of the name's bytes
      // here.
      Name name = Name::from_bytes(std::string_view(key).substr(1));
      const Object* v = d->get(name.as_bytes());
      ASSERT_NE(v, nullptr) << "missing key " << key;
      expect_same(value, *v, where + key);
    }
  } else {
    // Names, strings and references all arrive as JSON strings and are told apart by their
    // beginning: "/" for a name, "u:" for text, "b:" for bytes in hex, and otherwise a reference.
    const std::string s = j.get<std::string>();
    if (s.starts_with("/")) {
      ASSERT_NE(o.as_name(), nullptr) << o.fmt_display();
      std::string escaped;
      o.as_name()->render_append(escaped);
      // The JSON may hold the name either as its plain bytes or in its escaped form, so a match
      // with one of the two is enough.
      EXPECT_TRUE(s.substr(1) == o.as_name()->as_bytes() || s == escaped) << s;
    } else if (s.starts_with("u:")) {
      ASSERT_NE(o.as_string_bytes(), nullptr) << o.fmt_display();
      const std::string& bytes = *o.as_string_bytes();
      if (is_utf8_text(bytes)) {
        // The three bytes of the mark are dropped and the rest is compared directly, because
        // decoding it as PDFDocEncoding would give other characters.
        EXPECT_EQ(bytes.substr(3), s.substr(2));
      } else {
        EXPECT_EQ(decode_text_string(bytes), s.substr(2));
      }
    } else if (s.starts_with("b:")) {
      ASSERT_NE(o.as_string_bytes(), nullptr) << o.fmt_display();
      EXPECT_EQ(hex(*o.as_string_bytes()), s.substr(2));
    } else {
      EXPECT_EQ(o.fmt_display(), s);  // a reference, "N G R"
    }
  }
}

// The parameter is a file name inside the corpus folder; each file becomes a test of its own.
class CorpusParse : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusParse, MatchesQpdfJson) {
  const testing::SharedPath corpus = testing::shared_path("corpus/qpdf");
  if (!corpus.found) GTEST_SKIP() << corpus.skip_line();
  const std::string source = (corpus.path / GetParam()).string();
  const corvel::testing::TempFolder dir("corpus_parse");
  const std::string plain = (dir / GetParam()).string();
  // The JSON is made from this rewritten copy and not from the source, so that object numbers and
  // contents belong to the same bytes that the parser reads. Object streams are turned off so that
  // every object stands in the file as plain text.
  run("qpdf --qdf --object-streams=disable '" + source + "' '" + plain + "' 2>/dev/null");
  // The last argument turns off exceptions: if the command printed nothing or something else than
  // JSON, the result is a discarded value and the check below fails with a clear message.
  const json doc = json::parse(
      run("qpdf --json=2 --json-key=qpdf --json-stream-data=none '" + plain + "' 2>/dev/null"),
      nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << "qpdf gave no JSON for " << plain;
  const json& objects = doc["qpdf"][1];
  const std::string bytes = read_file(plain);

  std::size_t seen = 0;
  // Moves from one line start to the next. After an object was parsed it goes on with the line
  // after its header, so the lines of its body are looked at too and passed over unless they look
  // like a header.
  for (std::size_t at = 0; at < bytes.size(); at = bytes.find('\n', at) + 1) {
    if (at == 0 && bytes.empty()) break;
    const std::string_view line(bytes.data() + at, std::min<std::size_t>(40, bytes.size() - at));
    const bool is_trailer = line.starts_with("trailer");
    if (!is_trailer && !starts_object(line)) {
      // Without a further newline, find gives npos, and npos + 1 is 0: the loop would start again
      // at the beginning of the file.
      if (bytes.find('\n', at) == std::string::npos) break;
      continue;
    }
    MemorySource src(std::string_view(bytes).substr(at));
    // The source begins at this object, but the position is passed along, so the offset of a
    // stream's data counts from the start of the whole file and can be used on its bytes below.
    ParseState state(src, GetParam(), at);
    if (is_trailer) {
      auto trailer = parse_trailer(state);
      ASSERT_TRUE(trailer.has_value());
      Dictionary d = *trailer;
      expect_same(objects["trailer"]["value"], Object(std::move(d)), "trailer");
      ++seen;
      // The trailer is the last thing compared. It has its own entry in the JSON, so it is counted
      // like an object.
      break;
    }
    auto r = parse_indirect_object(state);
    ASSERT_TRUE(r.has_value()) << r.error().render();
    const std::string key = "obj:" + r->id.to_string();
    ASSERT_TRUE(objects.contains(key)) << key;
    const json& entry = objects[key];
    // The JSON keeps a stream's dictionary under "stream" and any other object under "value".
    if (const Stream* s = r->object.as_stream()) {
      expect_same(entry["stream"]["dict"], Object(s->dictionary), key);
      // The data offset is that of the first data byte: "stream" and its
      // end of line lie just before it.
      const std::uint64_t offset = s->source.as_file()->offset;
      EXPECT_EQ(bytes.substr(offset - 7, 7), "stream\n") << key;
    } else {
      expect_same(entry["value"], r->object, key);
    }
    ++seen;
  }
  // The other direction of the comparison: each parsed object was found in the JSON, and equal
  // counts show that the JSON lists none that the scan passed over.
  EXPECT_EQ(seen, objects.size());
}

// The end of line after "stream" comes in many forms in this file (CR LF, a
// lone CR, a blank, none before a "%", a blank and CR LF); the data found
// must be what qpdf finds.
TEST(CorpusStreams, LineEndersAfterStreamKeyword) {
  const testing::SharedPath file = testing::shared_path("corpus/qpdf/stream-line-enders.pdf");
  if (!file.found) GTEST_SKIP() << file.skip_line();
  const std::string path = file.path.string();
  const std::string bytes = read_file(path);
  for (int n = 4; n <= 8; ++n) {
    SCOPED_TRACE(n);
    // The newline in front keeps "14 0 obj" from matching a search for object 4; the added 1 steps
    // over it to the number.
    const std::size_t at = bytes.find("\n" + std::to_string(n) + " 0 obj") + 1;
    MemorySource src(std::string_view(bytes).substr(at));
    ParseState state(src, "f", at);
    auto r = parse_indirect_object(state);
    ASSERT_TRUE(r.has_value());
    const Stream* s = r->object.as_stream();
    ASSERT_NE(s, nullptr);
    const auto length = Object(*s->dictionary.get("Length")).into_u64();
    ASSERT_TRUE(length.has_value());
    // Takes /Length bytes from the offset the parser found. If the line end were measured one byte
    // too long or too short, the whole block would be shifted and differ from the raw data that
    // qpdf prints.
    const std::string data = bytes.substr(s->source.as_file()->offset, *length);
    EXPECT_EQ(data, run("qpdf --show-object=" + std::to_string(n) + " --raw-stream-data '" + path +
                        "' 2>/dev/null"));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusParse,
                         ::testing::Values("object-types.pdf", "11-pages.pdf",
                                           "minimal-rotated.pdf", "stream-line-enders.pdf",
                                           "good13.pdf"),
                         [](const auto& param_info) {
                           std::string name;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "11-pages.pdf" becomes "11_pages". The loop ends at the
                           // first dot and has no other end, so each file name in the list needs
                           // one, and the parts before it must give different names.
                           for (const char* p = param_info.param; *p != '.'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace corvel::cos
