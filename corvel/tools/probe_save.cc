#include "probe_save.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "cos/document/document.h"
#include "cos/document/listed_objects.h"
#include "errors/error.h"

namespace corvel::tools {
namespace {

using cos::Dictionary;
using cos::Document;
using cos::Id;
using cos::Object;

// Objects read between two cache sweeps, as in the plain probe.
constexpr std::uint64_t kSweepEvery = 2000;

enum class Mode { Append, Copy };

// Streams that only carry the old file's cross-reference data: the update
// writes its own.
bool is_xref_machinery(const Object& object) {
  const cos::Stream* stream = object.as_stream();
  if (stream == nullptr) return false;
  const Object* type = stream->dictionary.get("Type");
  const cos::Name* name = type != nullptr ? type->as_name() : nullptr;
  return name != nullptr &&
         (*name == std::string_view("ObjStm") || *name == std::string_view("XRef"));
}

// Calls `keep` for every listed object worth writing again.
Result<void> read_all(Document& doc, const std::function<Result<void>(Id, Object)>& keep) {
  Result<void> failed = ok();
  corvel::cos::CacheSweep sweep = corvel::cos::CacheSweep::at_end(kSweepEvery);
  cos::for_each_listed_object(doc, [&](Id id) {
    Result<Object> object = doc.get_object(id);
    if (!object) {
      failed = std::move(object).error().context("Reading object " + id.to_string());
      return false;
    }
    if (!object->is_null() && !is_xref_machinery(*object)) {
      failed = keep(id, std::move(*object));
      if (!failed) return false;
    }
    doc.sweep_cache(sweep);
    return true;
  });
  return failed;
}

// The source followed by one update in which every object is written again.
Result<void> append_all(Document& doc, const std::filesystem::path& out) {
  Result<void> read = read_all(doc, [&doc](Id id, Object object) {
    // set_object skips an object equal to the one read, and this one is:
    // passing through Null marks it changed, so that the update writes it.
    doc.set_object(id, Object());
    doc.set_object(id, std::move(object));
    return ok();
  });
  if (!read) return read;
  return doc.save_as("\n", out);
}

// The trailer entries that describe the document rather than the old file's
// cross-reference data.
Dictionary document_trailer(const Dictionary& trailer) {
  Dictionary copy = trailer;
  for (const char* key :
       {"Size", "Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"}) {
    copy.remove(key);
  }
  return copy;
}

// A new document holding every object under its own number.
Result<void> copy_all(Document& source, const std::filesystem::path& out) {
  Document copy = Document::new_document(source.version().major, source.version().minor);
  // Stream data stay in the source file; the save copies them from there.
  copy.set_stream_origin(source);
  Result<void> read = read_all(source, [&](Id id, Object object) -> Result<void> {
    copy.set_object(id, std::move(object));
    return ok();
  });
  if (!read) return read;
  copy.set_next_object_number(source.next_object_number());
  copy.set_trailer(document_trailer(source.trailer()));
  return copy.save_as("\n", out);
}

}  // namespace

int probe_save(int argc, char** argv) {
  if (argc < 4) {
    std::cerr
        << "usage: corvel-probe --append DIR FILE...\n       corvel-probe --copy DIR FILE...\n";
    return 1;
  }
  const Mode mode = std::strcmp(argv[1], "--copy") == 0 ? Mode::Copy : Mode::Append;
  const std::filesystem::path dir = argv[2];
  int status = 0;
  for (int i = 3; i < argc; ++i) {
    const std::filesystem::path path = argv[i];
    const std::filesystem::path out = dir / path.filename();
    Result<Document> doc = Document::open(path);
    Result<void> saved = doc ? Result<void>() : Result<void>(std::move(doc).error());
    if (saved && doc->is_encrypted()) {
      std::cout << "skipped " << path.string() << ": encrypted documents are not changed\n";
      continue;
    }
    if (saved) saved = mode == Mode::Copy ? copy_all(*doc, out) : append_all(*doc, out);
    if (!saved) {
      std::cout << "error " << path.string() << ": " << saved.error().render() << "\n";
      status = 1;
      continue;
    }
    std::cout << "saved " << path.string() << " " << out.string() << "\n";
  }
  std::cout.flush();
  return std::cout ? status : 1;
}

}  // namespace corvel::tools
