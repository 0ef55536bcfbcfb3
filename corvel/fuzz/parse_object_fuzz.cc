// Fuzz target of the object parser. Properties, beyond surviving any input:
// what the parser reads, the writer writes so that the parser reads back the
// same object; an indirect object and a trailer read without crashing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cos/syntax/parser.h"
#include "object_depth.h"

namespace {

using corvel::cos::Object;

[[noreturn]] void fail(const char* what, const std::string& bytes) {
  std::fprintf(stderr, "%s: %s\n", what, bytes.c_str());
  std::abort();
}

void check_round_trip(const Object& o) {
  // Containers nested past the parser's bound cannot be read back as such.
  if (corvel::fuzz::depth_of(o) > corvel::cos::kMaxNesting) return;
  for (std::uint32_t level : {0u, 1u}) {
    std::string bytes;
    if (!o.render_append(bytes, level)) fail("render failed", o.fmt_display());
    const Object again = corvel::cos::parse_object_from_bytes(bytes);
    // A NaN cannot come out of the parser, so equality is reflexive here.
    if (!(again == o)) fail("round trip changed the object", bytes);
    if (again.cmp(o) != 0) fail("total order disagrees with equality", bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    corvel::MemorySource source(bytes);
    corvel::ParseState state(source, "fuzz");
    for (const Object& o : corvel::cos::parse_object_list(state)) check_round_trip(o);
  }
  {
    corvel::MemorySource source(bytes);
    corvel::ParseState state(source, "fuzz");
    (void)corvel::cos::parse_indirect_object(state);
  }
  {
    corvel::MemorySource source(bytes);
    corvel::ParseState state(source, "fuzz");
    (void)corvel::cos::parse_trailer(state);
  }
  {
    corvel::MemorySource source(bytes);
    (void)corvel::cos::parse_header(source);
  }
  return 0;
}
