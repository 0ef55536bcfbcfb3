#pragma once
// The diagnostic form of an object (variant name and payload, as in
// "Number(5.0)" or "Ref(Id { index: 9, generation: 0 })") that the stream
// reader's messages show for values of the wrong kind. The one place that
// spells the debug names of the object types.

#include <string>

#include "cos/objects/object.h"

namespace corvel::cos {

std::string object_debug(const Object& object);

}  // namespace corvel::cos
