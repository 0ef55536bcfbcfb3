// Fuzz target of the whole document store. The input is opened as a file,
// as every real input is. Properties, beyond surviving any input: a stream
// carried out of the file reads the same data as one loaded from it; a
// document whose listed objects and stream data all read is saved (every
// object written again as one update, stream data copied from the file);
// the saved bytes open again; and every object read before reads back with
// an equal value (a stream: the same dictionary apart from /Length, and the
// same data).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "cos/filters/stream.h"
#include "cos/document/document.h"
#include "cos/document/listed_objects.h"
#include "cos/store/document_source.h"
#include "cos/syntax/parser.h"
#include "fuzz_file_input.h"
#include "object_depth.h"

namespace {

using corvel::Result;
using corvel::cos::Document;
using corvel::cos::Id;
using corvel::cos::Object;
using corvel::cos::Stream;

// Inputs are small; a listing of more objects only costs time per input.
constexpr std::size_t kMaxObjects = 20000;
// Decoding stops here: a small input may inflate to gigabytes, which says
// nothing more about the decoders than the first megabytes do.
constexpr std::uint64_t kMaxDecodedBytes = 16u << 20;
// Sweeping the cache this often keeps its trim and rehydration in the play.
constexpr std::uint64_t kSweepEvery = 50;

struct Expected {
  Object object;    // a stream without its data and without /Length
  std::string raw;  // a stream's data as stored
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Streams that carry the old file's cross-reference data: a save writes
// its own.
bool is_xref_machinery(const Object& object) {
  const Stream* stream = object.as_stream();
  if (stream == nullptr) return false;
  const Object* type = stream->dictionary.get("Type");
  const auto* name = type != nullptr ? type->as_name() : nullptr;
  return name != nullptr &&
         (*name == std::string_view("ObjStm") || *name == std::string_view("XRef"));
}

// The object as compared after the round trip, and a stream's raw data.
Result<Expected> expected_of(const Document& doc, const Object& object) {
  const Stream* stream = object.as_stream();
  if (stream == nullptr) return Expected{object, {}};
  Stream loaded{stream->dictionary, stream->source};
  auto in_memory = doc.load_stream_into_memory(loaded);
  if (!in_memory) return std::move(in_memory).error();
  std::string raw = loaded.source.as_memory()->bytes;
  // The same data through a copy carried out of the file, read again from
  // it as a save into another document reads them.
  Stream carried{stream->dictionary, stream->source};
  if (doc.carry_stream(carried) && doc.load_stream_into_memory(carried) &&
      carried.source.as_memory()->bytes != raw) {
    fail("a carried stream reads other data than the stream loaded");
  }
  loaded.dictionary.remove("Length");
  return Expected{Object::from_stream(Stream{std::move(loaded.dictionary),
                                             corvel::cos::StreamSource::file(0)}),
                  std::move(raw)};
}

void decode(const Document& doc, const Object& object) {
  std::uint64_t decoded = 0;
  (void)doc.with_decoded_stream("fuzz", *object.as_stream(), [&](std::string_view piece) {
    decoded += piece.size();
    if (decoded > kMaxDecodedBytes) {
      return Result<void>(corvel::Error::io(corvel::ErrorKind::Other, "decoded enough"));
    }
    return corvel::ok();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto doc = corvel::fuzz::open_as_file(bytes, "fuzz.pdf");
  if (!doc) return 0;
  std::map<Id, Expected> expected;
  bool all_read = true;
  std::size_t visited = 0;
  corvel::cos::CacheSweep sweep = corvel::cos::CacheSweep::at_end(kSweepEvery);
  corvel::cos::for_each_listed_object(*doc, [&](Id id) {
    if (++visited > kMaxObjects) return false;
    auto object = doc->get_object(id);
    if (!object) {
      all_read = false;
      return true;
    }
    if (object->as_stream() != nullptr && !doc->is_encrypted()) decode(*doc, *object);
    // Object 0 heads the free list and is never written; null objects and
    // the old cross-reference machinery are not written again.
    if (id.index != 0 && !object->is_null() && !is_xref_machinery(*object)) {
      auto want = expected_of(*doc, *object);
      if (!want) {
        all_read = false;
        return true;
      }
      // Containers nested past the parser's bound do not read back as such.
      if (corvel::fuzz::depth_of(want->object) <= corvel::cos::kMaxNesting) {
        expected.emplace(id, std::move(*want));
      }
      // set_object skips an object equal to the one read: passing through
      // Null marks it changed, so that saving writes it again.
      doc->set_object(id, corvel::cos::Object());
      doc->set_object(id, std::move(*object));
    }
    doc->sweep_cache(sweep);
    return true;
  });
  if (doc->is_encrypted() || visited > kMaxObjects) return 0;
  auto saved = Document::serialize(std::move(*doc));
  if (!saved) {
    // A save may refuse what it would write unreadably (a /Root that leads
    // to no dictionary, a number beyond what readers read back): that is
    // refused input, not a fault of the save.
    if (all_read && saved.error().kind() != corvel::ErrorKind::InvalidData) {
      fail("every object read, but saving failed: " + saved.error().render());
    }
    return 0;
  }
  auto again = Document::from_reader(
      std::make_unique<corvel::cos::MemoryReadWriteSeek>(*saved), "saved.pdf");
  if (!again) fail("the saved file does not open: " + again.error().render());
  for (const auto& [id, want] : expected) {
    auto object = again->get_object(id);
    if (!object) fail("object " + id.to_string() + " does not read back: " + object.error().render());
    auto got = expected_of(*again, *object);
    if (!got) fail("the data of " + id.to_string() + " do not read back: " + got.error().render());
    if (!(got->object == want.object) || got->raw != want.raw) {
      fail("object " + id.to_string() + " reads back as " + got->object.fmt_display() +
           " instead of " + want.object.fmt_display());
    }
  }
  return 0;
}
