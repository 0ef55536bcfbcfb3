#pragma once
// The members of a decoded object stream: which object sits at which
// position and where its bytes are. With a header of /N pairs of whole
// numbers before /First, each member is read at its own offset, as other
// readers read it (a member may start inside the one before it); otherwise
// the data are taken as one list of m items, of which the first m / 3 pairs
// make the header.

#include <cstdint>
#include <optional>

#include "cos/filters/stream.h"
#include "cos/store/object_stream_store.h"

namespace corvel::cos {

// The members of `decoded`, the data of `stream` (object `stream_id`); the
// data move into the result. Damage is logged; a member numbered beyond the
// object numbers an Id keeps refuses the file (cos/objects/object_numbers.h).
Result<HeldObjectStream> split_object_stream(DecodedObjectStream decoded, const Stream& stream,
                                             Id stream_id);

// The object of member `position` (Null when nothing can be read there).
Object read_member(const HeldObjectStream& held, std::uint32_t position);

}  // namespace corvel::cos
