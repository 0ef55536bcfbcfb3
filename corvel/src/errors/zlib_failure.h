#pragma once
// The error of a failed zlib compression: running out of memory says so,
// other codes give zlib's number.

#include <zlib.h>

#include <string>

#include "errors/error.h"

namespace corvel {

inline Error zlib_compress_failure(int rc) {
  if (rc == Z_MEM_ERROR) {
    return Error::io(ErrorKind::Other, "out of memory while compressing a stream");
  }
  return Error::io(ErrorKind::Other, "zlib compression failed (" + std::to_string(rc) + ")");
}

}  // namespace corvel
