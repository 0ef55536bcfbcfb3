#include "cos/write/zlib_compress.h"

#include <zlib.h>

#include "errors/zlib_failure.h"

namespace corvel::cos {

Result<std::string> zlib_compress(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                           reinterpret_cast<const Bytef*>(bytes.data()),
                           static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) {
    return zlib_compress_failure(rc);
  }
  out.resize(size);
  return out;
}

}  // namespace corvel::cos
