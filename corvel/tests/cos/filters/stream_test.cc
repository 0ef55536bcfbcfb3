/*
 * Follows a PDF stream from its dictionary to decoded bytes. parse_filter_chain turns /Filter and
 * /DecodeParms into a chain, looking up references through a resolver, and decode_stream_with
 * passes the raw bytes through that chain; the local decode joins the two steps. MapResolver
 * supplies the referenced objects, so a test can set up missing entries, self-references and long
 * reference chains. Other tests cover how /Length bounds the raw bytes, how file data is loaded
 * into memory and how objects are parsed from a decoded object stream.
 */
#include "cos/filters/stream.h"

#include <gtest/gtest.h>

#include <map>

#include "cos/objects/object_debug.h"
#include "cos/lookup/resolver.h"
#include "support/filter_test_util.h"
#include "logging/log.h"
#include "cos/lookup/reference_hops.h"

namespace corvel::cos {
namespace {

using logging::CaptureSink;
using logging::Level;

// Serves the objects of a small made-up document.
class MapResolver final : public Resolver {
 public:
  // Keyed by object number alone; the generation of a requested Id is ignored.
  std::map<std::uint32_t, Object> objects;

  Result<Object> get_object(Id id) const override {
    auto it = objects.find(id.index);
    // An undefined object reads as null and not as an error, which is how PDF treats a reference
    // to a missing object.
    if (it == objects.end()) return Object();
    return it->second;
  }
};

Object name(std::string_view n) { return Object::name(n); }
Object num(double v) { return Object::number(v); }
Object ref(std::uint32_t i) { return Object::ref(i, 0); }

// The entries are taken by value, so their objects can be moved into the dictionary.
Dictionary dict(std::vector<std::pair<std::string_view, Object>> entries) {
  Dictionary d;
  for (auto& [k, v] : entries) d.insert(Name::from_bytes(k), std::move(v));
  return d;
}

// Failures while parsing the chain and while decoding come back alike, and output gathered before
// a failure is dropped.
Result<std::string> decode(const Resolver& resolver, const Dictionary& d, std::string_view raw) {
  auto chain = parse_filter_chain(resolver, d);
  if (!chain) return std::move(chain).error();
  MemorySource src(raw);
  std::string out;
  auto r = decode_stream_with(*chain, src, [&](std::string_view piece) {
    out += piece;
    return ok();
  });
  if (!r) return std::move(r).error();
  return out;
}

const std::string kContentText = "BT /F1 12 Tf 72 712 Td (Hello) Tj ET\n";

TEST(NewStream, HoldsLengthAndBytes) {
  Stream s = new_stream("hello");
  EXPECT_EQ(s.dictionary.fmt_display(), "<</Length 5>>");
  ASSERT_NE(s.source.as_memory(), nullptr);
  EXPECT_EQ(s.source.as_memory()->bytes, "hello");
  EXPECT_EQ(new_stream("").dictionary.fmt_display(), "<</Length 0>>");
}

TEST(FilterChain, FiltersInOrder) {
  MapResolver r;
  r.objects[7] = name("FlateDecode");
  const std::string z = testing::zlib_compress(kContentText);
  struct Case {
    Dictionary d;
    std::string raw;
  };
  // All cases must decode to the same text. A null entry in the array is passed over, a reference
  // may stand for the whole /Filter value or for one entry, and without /Filter the raw bytes are
  // the result.
  const Case cases[] = {
      {dict({{"Filter", Array{name("ASCIIHexDecode"), name("FlateDecode")}}}),
       testing::hex_encode(z)},
      {dict({{"Filter", Array{name("FlateDecode"), Object()}}}), z},
      {dict({{"Filter", ref(7)}}), z},
      {dict({{"Filter", Array{ref(7)}}}), z},
      {dict(
           {{"Filter", Array{name("ASCIIHexDecode"), name("ASCII85Decode"), name("FlateDecode")}}}),
       testing::hex_encode(testing::ascii85_encode(z))},
      {dict({}), kContentText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d.fmt_display());
    auto out = decode(r, c.d, c.raw);
    ASSERT_TRUE(out) << out.error().render();
    EXPECT_EQ(*out, kContentText);
  }
}

TEST(FilterChain, BadAndUnimplementedFilters) {
  MapResolver r;
  {
    CaptureSink log;
    auto out = decode(r, dict({{"Filter", name("DCTDecode")}}), "");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().render(),
              "/Filter /DCTDecode is not implemented.  Please contact support.");
    EXPECT_EQ(log.messages(Level::Error),
              std::vector<std::string>{"Unimplemented /Filter /DCTDecode"});
  }
  {
    CaptureSink log;
    auto out = decode(r, dict({{"Filter", name("Foo")}}), "");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(out.error().render(), "Bad /Filter /Foo");
  }
  {
    CaptureSink log;
    auto out = decode(r, dict({{"Filter", num(5)}}), "");
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), ErrorKind::InvalidData);
    // A number is not a filter name, so it is shown in its debug form. The error prints it bare,
    // while the log line puts a slash before it.
    const std::string shown = object_debug(num(5));
    EXPECT_EQ(out.error().render(), "Bad /Filter " + shown);
    EXPECT_EQ(log.messages(Level::Error), std::vector<std::string>{"Bad /Filter /" + shown});
  }
  Array many;
  // The <= makes one entry more than the limit, 17 in all. Here the error counts the entries of
  // /Filter, unlike the message DecoderStack gives for one push too many.
  for (std::size_t i = 0; i <= kMaxFilters; ++i) many.push(name("ASCIIHexDecode"));
  auto out = decode(r, dict({{"Filter", many}}), "");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().render(), "/Filter has 17 entries; at most 16 are decoded");
}

TEST(FilterChain, DecodeParmsAndPredictors) {
  MapResolver r;
  // rows6 is the encoded form of rows5: two Up rows of a type byte and 5 data bytes. rows4 encodes
  // rows4_out in the same way with 4 data bytes per row.
  const std::string rows6("\x02\x01\x02\x03\x04\x05\x02\x01\x01\x01\x01\x01", 12);
  const std::string rows5("\x01\x02\x03\x04\x05\x02\x03\x04\x05\x06", 10);
  const std::string rows4("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10);
  const std::string rows4_out("\x01\x02\x03\x04\x02\x03\x04\x05", 8);
  r.objects[9] = dict({{"Predictor", num(12)}, {"Columns", num(5)}});
  r.objects[10] = num(3);
  r.objects[11] = ref(11);  // a reference to itself
  r.objects[12] = dict({{"Predictor", num(12)}, {"Columns", num(4)}});
  struct Case {
    Dictionary d;
    std::string raw;
    std::string out;
  };
  // In the /Columns 1 case nothing lies to the left, so only the byte above counts. None gives 7,
  // Sub gives 2, Up gives 1 + 2 = 3, Average gives 2 + 3 / 2 = 3 with the half rounded down, and
  // Paeth gives 5 + 3 = 8. With 3 colors the Up row adds 1 to each of 1 2 3. Where the expected
  // output equals rows6, no prediction was undone.
  const Case cases[] = {
      {dict({{"Filter", name("FlateDecode")},
             {"DecodeParms", dict({{"Predictor", num(12)}, {"Columns", num(5)}})}}),
       testing::zlib_compress(rows6), rows5},
      // An indirect /DecodeParms is followed.
      {dict({{"Filter", name("FlateDecode")}, {"DecodeParms", ref(9)}}),
       testing::zlib_compress(rows6), rows5},
      {dict({{"Filter", Array{name("ASCII85Decode"), name("FlateDecode")}},
             {"DecodeParms", Array{Object(), ref(12)}}}),
       testing::ascii85_encode(testing::zlib_compress(rows4)), rows4_out},
      // Without /Columns, rows of a type byte and one data byte.
      {dict({{"Filter", name("FlateDecode")}, {"DecodeParms", dict({{"Predictor", num(12)}})}}),
       testing::zlib_compress(std::string("\x00\x07\x02\x01", 4)), "\x07\x08"},
      // /Columns 1 with each row type (Paeth of one column adds the byte above).
      {dict({{"Filter", name("FlateDecode")},
             {"DecodeParms", dict({{"Predictor", num(15)}, {"Columns", num(1)}})}}),
       testing::zlib_compress(std::string("\x00\x07\x01\x02\x02\x01\x03\x02\x04\x05", 10)),
       "\x07\x02\x03\x03\x08"},
      {dict({{"Filter", name("FlateDecode")},
             {"DecodeParms", dict({{"Predictor", num(10)}, {"Colors", num(3)}, {"Columns", num(1)}})}}),
       testing::zlib_compress(std::string("\x00\x01\x02\x03\x02\x01\x01\x01", 8)),
       "\x01\x02\x03\x02\x03\x04"},
      // A self-referencing entry gets the defaults.
      {dict({{"Filter", Array{name("FlateDecode")}}, {"DecodeParms", Array{ref(11)}}}),
       testing::zlib_compress(rows6), rows6},
      {dict({{"Filter", name("FlateDecode")},
             {"DecodeParms", dict({{"Predictor", num(1)}, {"BitsPerComponent", num(1)}})}}),
       testing::zlib_compress(rows6), rows6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d.fmt_display());
    auto out = decode(r, c.d, c.raw);
    ASSERT_TRUE(out) << out.error().render();
    EXPECT_EQ(*out, c.out);
  }
  CaptureSink log;
  // A /DecodeParms of the wrong type does not stop the decode: the defaults apply, so the row type
  // bytes stay in the output, and a warning names the value found.
  auto out = decode(r, dict({{"Filter", name("FlateDecode")}, {"DecodeParms", ref(10)}}),
                    testing::zlib_compress(rows6));
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, rows6);
  EXPECT_EQ(log.messages(Level::Warn),
            std::vector<std::string>{"expected /DecodeParms to be an array or dictionary, found " +
                                     object_debug(num(3))});
}

TEST(DecodeParms, FromDictionary) {
  MapResolver r;
  r.objects[4] = num(7);
  struct Case {
    Dictionary d;
    std::string debug;
  };
  // Numbers are forced into the field's range without an error: 3.9 is cut to 3, 1e10 becomes
  // 4294967295 and -4 becomes 0. An /EarlyChange of 2 counts as true, a reference is followed, and
  // a value that is not a number leaves the default.
  const Case cases[] = {
      {dict({}),
       "DecodeParms { predictor: 1, bits_per_component: 8, colors: 1, columns: 1, "
       "early_change: true }"},
      {dict({{"EarlyChange", num(0)}, {"Columns", ref(4)}, {"Colors", num(3.9)}}),
       "DecodeParms { predictor: 1, bits_per_component: 8, colors: 3, columns: 7, early_change: "
       "false }"},
      {dict({{"EarlyChange", num(2)}, {"Predictor", num(1e10)}, {"BitsPerComponent", num(-4)}}),
       "DecodeParms { predictor: 4294967295, bits_per_component: 0, colors: 1, columns: 1, "
       "early_change: true }"},
      {dict({{"Columns", name("Five")}}),
       "DecodeParms { predictor: 1, bits_per_component: 8, colors: 1, columns: 1, early_change: "
       "true }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeParms::from_dictionary(r, c.d).debug(), c.debug);
  }
  CaptureSink log;
  // from_object, unlike from_dictionary, can fail: it returns an error when the value is not a
  // dictionary.
  auto bad = DecodeParms::from_object(r, num(3));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(bad.error().render(),
            "Expected a /DecodeParms dictionary, not " + object_debug(num(3)));
}

// A chain of references is followed as far as the library's hop limit and
// no further.
TEST(DecodeParms, ReferenceChainsEndAtTheHopLimit) {
  MapResolver r;
  // Objects 1 to kMaxReferenceHops each refer to the next; the one after
  // holds the dictionary. From 2 that is kMaxReferenceHops fetches, from 1
  // one more.
  const auto last = static_cast<std::uint32_t>(kMaxReferenceHops) + 1;
  for (std::uint32_t i = 1; i < last; ++i) r.objects[i] = ref(i + 1);
  r.objects[last] = dict({{"Columns", num(7)}});
  auto longest = DecodeParms::from_object(r, ref(2));
  ASSERT_TRUE(longest) << longest.error().render();
  EXPECT_EQ(longest->columns, 7u);
  CaptureSink log;
  // Starting at 1, the allowed fetches end at a reference to the last object. The error names that
  // object, the one that would have been fetched next.
  auto too_long = DecodeParms::from_object(r, ref(1));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().render(),
            "/DecodeParms references " + (Id{last, 0}).to_string() + " nest too deep");
}

TEST(StreamLength, DirectIndirectAndMissing) {
  MapResolver r;
  r.objects[8] = num(42);
  Stream s = new_stream("abc");
  EXPECT_EQ(read_length(s, r), 3u);
  s.dictionary.set("Length", ref(8));
  // The stream holds only 3 bytes, so 42 shows that the entry is reported as written and not
  // compared with the data.
  EXPECT_EQ(read_length(s, r), 42u);
  // Setting null leaves no entry behind: the dictionary in the expected warning prints as <<>>.
  s.dictionary.set("Length", Object());
  CaptureSink log;
  // A missing length is a warning and the value kNoLength, not an error, so callers have to handle
  // that value.
  EXPECT_EQ(read_length(s, r), kNoLength);
  EXPECT_EQ(log.messages(Level::Warn),
            std::vector<std::string>{"Error while reading stream's /Length: Type mismatch. "
                                     "Expected u64, found null.\n<<>>"});
}

TEST(StreamData, ReaderStopsAtTheLength) {
  const StreamSource mem = StreamSource::in_memory("0123456789");
  // The data is in memory, so the readers over it get a null file pointer.
  StreamDataReader a(mem, nullptr, 4);
  EXPECT_EQ(testing::read_all(a, 3).value(), "0123");
  // kNoLength means reading on to the end of the data.
  StreamDataReader b(mem, nullptr, kNoLength);
  EXPECT_EQ(testing::read_all(b, 3).value(), "0123456789");
  MemorySource file("HEADER0123456789TRAILER");
  std::array<char, 6> skip{};
  // Reads past the 6 header bytes, so the file already stands at the offset that the source names.
  ASSERT_EQ(file.read(skip).value(), 6u);
  const StreamSource at = StreamSource::file(6);
  StreamDataReader c(at, &file, 10);
  EXPECT_EQ(testing::read_all(c, 4).value(), "0123456789");
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

TEST(LoadSource, ReadsTheDataIntoMemory) {
  testing::SeekableMemory file("HEADERstream-bytesTRAILER");
  StreamSource source = StreamSource::file(6);
  // Nothing has moved the file yet, so load_source has to go to offset 6 itself. It then replaces
  // the file source in place with the 12 bytes it read.
  ASSERT_TRUE(load_source(source, file, 12));
  ASSERT_NE(source.as_memory(), nullptr);
  EXPECT_EQ(source.as_memory()->bytes, "stream-bytes");
  // Already in memory: nothing to do.
  ASSERT_TRUE(load_source(source, file, 3));
  EXPECT_EQ(source.as_memory()->bytes, "stream-bytes");
}

TEST(LoadSource, NoLengthFailsAtTheEndOfTheFile) {
  testing::SeekableMemory file(std::string(200000, 'x'));
  StreamSource source = StreamSource::file(10);
  // StreamDataReader takes kNoLength as "to the end", but here reaching the end of the file
  // without a length is an error.
  auto r = load_source(source, file, kNoLength);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::UnexpectedEof);
  // A failed load leaves the source pointing at the file.
  EXPECT_TRUE(source.is_file());
}

}  // namespace
}  // namespace corvel::cos

namespace corvel::cos {
namespace {

TEST(ObjectStream, ParsesEveryObject) {
  const std::string body = "11 0 12 9 <</A 1>> [1 2]";
  FilterChain chain{{Object::name("FlateDecode")}, {}};
  const std::string raw = testing::zlib_compress(body);
  MemorySource src(raw);
  auto objects = decode_object_stream(chain, src, Id{12, 0});
  ASSERT_TRUE(objects) << objects.error().render();
  // The header is not treated apart: its two pairs of object number and offset count as four
  // objects before the dictionary and the array. Item 3 is the offset 9, where the array starts
  // after the 8 characters of the dictionary and a space.
  ASSERT_EQ(objects->items.size(), 6u);
  EXPECT_EQ(objects->items[3].as_number(), 9.0);
  EXPECT_EQ(objects->items[4].fmt_display(), "<</A 1>>");
  EXPECT_EQ(objects->items[5], Object(Array{Object::number(1), Object::number(2)}));
}

TEST(ObjectStream, DecoderFailureEndsTheList) {
  // Objects in ASCII85, cut after some 10000 bytes by a character that is
  // not ASCII85. The bytes of the failing read are lost, those before kept.
  std::string body;
  // Each repetition is 8 bytes and 3 objects, so the full body would give 6000.
  for (int i = 0; i < 2000; ++i) body += "1 2 [3] ";
  // ASCII85 turns 4 bytes into 5 characters, so 12500 characters stand for about 10000 bytes.
  const std::string raw = testing::ascii85_encode(body).substr(0, 12500) + "{";
  FilterChain chain{{Object::name("ASCII85Decode")}, {}};
  MemorySource src(raw);
  logging::CaptureSink log;
  auto objects = decode_object_stream(chain, src, Id{5, 0});
  // An error in the middle of decoding is logged and the call still succeeds with the objects
  // parsed so far. The lower bound leaves room for the bytes lost in the failing read.
  ASSERT_TRUE(objects) << objects.error().render();
  ASSERT_GE(objects->items.size(), 1000u);
  EXPECT_LT(objects->items.size(), 6000u);
  EXPECT_EQ(objects->items[0].as_number(), 1.0);
  EXPECT_FALSE(log.records().empty());
}

TEST(ObjectStream, ChainErrorFailsTheCall) {
  FilterChain chain{{Object::name("JBIG2Decode")}, {}};
  MemorySource src("");
  logging::CaptureSink log;
  // A filter that cannot be set up fails the whole call, in contrast to data that breaks off
  // midway.
  auto objects = decode_object_stream(chain, src, Id{5, 0});
  ASSERT_FALSE(objects);
  ASSERT_NE(objects.error().pdf_error(), nullptr);
}

}  // namespace
}  // namespace corvel::cos
