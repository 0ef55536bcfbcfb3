/*
 * Turns a manifest into JSON text and passes it on in pieces. The helpers each append one finished
 * value or member to a shared JsonWriter, so the caller must have opened the enclosing array or
 * object first. Text gathers in the writer until drain hands it to the sink, after each page and
 * once at the end.
 */
#include "manifest/manifest_json.h"

#include "numbers/saturate.h"
#include "steps/json_writer.h"

namespace ops {
namespace {

void write_source_page(JsonWriter& json, const SourcePage& source) {
  json.begin_object();
  json.key("filePath");
  json.string(source.file_path);
  json.key("pageNumber");
  json.unsigned_integer(source.page_number);
  json.end_object();
}

void write_cut_block(JsonWriter& json, const CutBlock& block) {
  json.begin_object();
  json.key("BlockSize");
  json.begin_array();
  for (const double v : {block.size.width, block.size.height}) {
    json.number_f32(corvel::narrow_to_float(v));
  }
  json.end_array();
  json.key("BlockTrf");
  json.begin_array();
  const BlockTrf& m = block.trf;
  // The six numbers are told apart by position alone, so the order a to f has to stay.
  for (const double v : {m.a, m.b, m.c, m.d, m.e, m.f}) json.number_f32(corvel::narrow_to_float(v));
  json.end_array();
  json.end_object();
}

void write_page(JsonWriter& json, const ManifestPage& page) {
  json.begin_object();
  json.key("face");
  json.string(page.face == Face::Back ? "back" : "front");
  json.key("pageNumber");
  json.unsigned_integer(page.page_number);
  json.key("sourcePages");
  json.begin_array();
  for (const SourcePage& source : page.source_pages) write_source_page(json, source);
  json.end_array();
  // A page without blocks has no cutBlocks member at all, whereas sourcePages is written even when
  // it is empty.
  if (!page.cut_blocks.empty()) {
    json.key("cutBlocks");
    json.begin_array();
    for (const CutBlock& block : page.cut_blocks) write_cut_block(json, block);
    json.end_array();
  }
  json.key("mediaBox");
  json.begin_array();
  for (const float v : page.media_box) json.number_f32(v);
  json.end_array();
  json.end_object();
}

void write_strings(JsonWriter& json, std::string_view key, const std::vector<std::string>& texts) {
  json.key(key);
  json.begin_array();
  for (const std::string& text : texts) json.string(text);
  json.end_array();
}

// Hands what the writer holds to the sink.
corvel::Result<void> drain(JsonWriter& json, corvel::ByteSink& sink) {
  // This runs while arrays and objects are still open, so the writer has to keep its nesting when
  // its text is taken.
  const std::string text = json.take_text();
  if (text.empty()) return corvel::ok();
  return sink.write(text);
}

}  // namespace

corvel::Result<void> write_manifest_json(const Manifest& manifest, corvel::ByteSink& sink) {
  JsonWriter json("  ");
  json.begin_object();
  json.key("tavelkinManifestVersion");
  json.begin_array();
  for (const std::uint32_t v : manifest.tavelkin_manifest_version) json.unsigned_integer(v);
  json.end_array();
  write_strings(json, "errors", manifest.errors);
  write_strings(json, "warnings", manifest.warnings);
  json.key("outFiles");
  json.begin_array();
  for (const OutFile& out : manifest.out_files) {
    json.begin_object();
    json.key("filePath");
    json.string(out.file_path);
    if (!out.jdf_file_path.empty()) {
      json.key("jdfFilePath");
      json.string(out.jdf_file_path);
    }
    json.key("pages");
    json.begin_array();
    for (const ManifestPage& page : out.pages) {
      write_page(json, page);
      // An error here leaves the sink with JSON whose brackets are not closed, so what was written
      // is unusable as a manifest.
      if (corvel::Result<void> written = drain(json, sink); !written) return written;
    }
    json.end_array();
    json.end_object();
  }
  json.end_array();
  json.end_object();
  // Sends the closing brackets after the last page, or the whole text when there are no pages.
  return drain(json, sink);
}

}  // namespace ops
