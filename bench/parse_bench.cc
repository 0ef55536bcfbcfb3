// Throughput of the object parser and writer. With TAVELKIN_BENCH_PDF naming
// an uncompressed PDF (one without object streams; bench/parse_bench.sh makes
// a 2,000-page one with qpdf), its indirect objects are parsed at their
// offsets as the document store reads them; otherwise a generated document
// of the same shape is used.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cos/syntax/parser.h"

namespace {

using corvel::MemorySource;
using corvel::ParseState;
using namespace corvel::cos;

// Page-like objects: a page dictionary, its content stream and a font.
std::string generated_document(int pages) {
  std::string out = "%PDF-1.7\n";
  for (int i = 0; i < pages; ++i) {
    const int base = 3 * i + 10;
    out += std::to_string(base) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " +
           "/CropBox [0 0 612.5 792.25] /Contents " + std::to_string(base + 1) +
           " 0 R /Resources << /Font << /F1 " + std::to_string(base + 2) +
           " 0 R >> /ProcSet [/PDF /Text] >> /Annots [] /Title (Page \\(" + std::to_string(i) +
           "\\)) /ID <0123456789abcdef> >>\nendobj\n";
    const std::string content = "BT /F1 24 Tf 72 720 Td (Hello) Tj ET\n";
    out += std::to_string(base + 1) + " 0 obj\n<< /Length " + std::to_string(content.size()) +
           " >>\nstream\n" + content + "endstream\nendobj\n";
    out += std::to_string(base + 2) +
           " 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
           "/WinAnsiEncoding >>\nendobj\n";
  }
  return out;
}

std::string load_document() {
  if (const char* path = std::getenv("TAVELKIN_BENCH_PDF")) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (!ss.str().empty()) return ss.str();
  }
  return generated_document(2000);
}

// Offsets of "N G obj" at line starts: where a cross-reference table points.
std::vector<std::size_t> object_offsets(const std::string& bytes) {
  std::vector<std::size_t> out;
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes[at] >= '1' && bytes[at] <= '9') {
      const std::size_t eol = bytes.find('\n', at);
      const std::string_view line(bytes.data() + at,
                                  (eol == std::string::npos ? bytes.size() : eol) - at);
      if (line.ends_with(" obj") || line.ends_with(" obj\r")) out.push_back(at);
    }
    const std::size_t next = bytes.find('\n', at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return out;
}

const std::string& document() {
  static const std::string doc = load_document();
  return doc;
}

void BM_ParseIndirectObjects(benchmark::State& state) {
  const std::string& doc = document();
  const std::vector<std::size_t> offsets = object_offsets(doc);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (std::size_t at : offsets) {
      MemorySource source(std::string_view(doc).substr(at));
      ParseState ps(source, "bench", at);
      auto r = parse_indirect_object(ps);
      benchmark::DoNotOptimize(r);
      bytes += static_cast<std::int64_t>(ps.position() - at);
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["objects"] = static_cast<double>(offsets.size());
  // The whole file per time, comparable with a tool that reads all of it.
  state.counters["file_bytes_per_second"] =
      benchmark::Counter(static_cast<double>(doc.size()) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseIndirectObjects)->Unit(benchmark::kMillisecond);

// One long run of objects: the lexer and parser without per-object set-up.
void BM_ParseObjectList(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "<< /Type /Page /MediaBox [0 0 612 792.5] /Contents " + std::to_string(i) +
            " 0 R /Name (A string \\(with\\) escapes) /Hex <48656c6c6f> /Flag true "
            "/Deep [[1 2 [3 4 << /K /V >>]] -0.25 null] >>\n";
  }
  for (auto _ : state) {
    MemorySource source(text);
    ParseState ps(source, "bench");
    auto list = parse_object_list(ps);
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseObjectList)->Unit(benchmark::kMillisecond);

void BM_RenderObjects(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "<< /Type /Page /MediaBox [0 0 612 792.5] /Contents " + std::to_string(i) +
            " 0 R /Name (A string \\(with\\) escapes) /Hex <48656c6c6f> /Flag true >>\n";
  }
  MemorySource source(text);
  ParseState ps(source, "bench");
  const std::vector<Object> objects = parse_object_list(ps);
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const Object& o : objects) (void)o.render_append(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_RenderObjects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
