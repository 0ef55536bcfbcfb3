#pragma once
// zlib compression of bytes held whole, through ZlibSink (zlib_sink.h): for
// the streams a save makes itself (object streams, cross-reference streams)
// and other short data.

#include <string>
#include <string_view>

#include "errors/result.h"

namespace corvel::cos {

// RFC 1950 data at zlib's default level.
Result<std::string> zlib_compress(std::string_view bytes);

}  // namespace corvel::cos
