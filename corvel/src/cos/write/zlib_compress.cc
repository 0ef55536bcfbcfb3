/*
 * Compresses bytes in one pass: the sink is told their size at the start, takes them in one write
 * and is finished.
 */
#include "cos/write/zlib_compress.h"

#include "cos/write/zlib_sink.h"

namespace corvel::cos {

Result<std::string> zlib_compress(std::string_view bytes) {
  Result<std::unique_ptr<ZlibSink>> sink = ZlibSink::start(ZlibLevel::Default, bytes.size());
  if (!sink) return std::move(sink).error();
  if (Result<void> r = (*sink)->write(bytes); !r) return std::move(r).error();
  return (*sink)->finish();
}

}  // namespace corvel::cos
