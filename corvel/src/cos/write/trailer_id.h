#pragma once
// Every save gives the trailer a new /ID: the first string names the document
// across its versions and is kept; the second is the digest of the object
// bytes just written (and of the old /ID), so each version is told apart.

#include "cos/objects/object.h"
#include "bytes/rolling_hash.h"
#include "errors/result.h"

namespace corvel::cos {

// Replaces the trailer's "ID" by [first string, digest]. `hash` is a copy of
// the state of the save's hashing writer. Fails only when the old value
// cannot be rendered; the trailer then has no "ID".
Result<void> update_trailer_id(Dictionary& trailer, RollingHash hash);

}  // namespace corvel::cos
