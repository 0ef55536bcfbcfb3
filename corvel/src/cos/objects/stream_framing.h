#pragma once
// How a stream's data stand in a file after its dictionary: "\nstream\n",
// the bytes, "\nendstream". Every writer of a stream frames it here.

#include "cos/objects/object.h"
#include "bytes/render_out.h"
#include "errors/result.h"

namespace corvel::cos {

// Puts the framing around what `write_data` writes to `out`.
template <class WriteData>
Result<void> frame_stream_data(RenderOut& out, WriteData&& write_data) {
  out.put("\nstream\n");
  if (Result<void> r = write_data(out); !r) return r;
  out.put("\nendstream");
  return ok();
}

// The framed data of a stream held in memory. Data still in a file are an
// error here: only a save, which reads the file, can copy them.
Result<void> render_stream_data(const StreamSource& source, RenderOut& out);

}  // namespace corvel::cos
