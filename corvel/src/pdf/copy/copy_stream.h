#pragma once
// The decoded data of a stream, written into a byte sink.

#include "bytes/byte_io.h"
#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "errors/result.h"

namespace corvel::pdf {

// A reference is followed (also a chain of them, up to the hop limit) and
// the stream's data, decoded through all its filters, goes to `sink`.
// Anything but a stream is an invalid-data error.
Result<void> copy_stream(const cos::Document& doc, const cos::Object& object, ByteSink& sink);

}  // namespace corvel::pdf
