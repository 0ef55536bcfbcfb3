#pragma once
// Walking every object that a document's cross-reference data list in use.

#include <cstdint>
#include <functional>

#include "cos/document/document.h"

namespace corvel::cos {

// Calls `visit` with the Id of every object in use (an offset or an object
// stream entry in the newest section that knows its number; older entries
// of the number are not visited), in ascending number order, until `visit`
// returns false.
void for_each_listed_object(const Document& doc, const std::function<bool(Id)>& visit);

// The generation under which the cross-reference data list the number
// (0 for objects in object streams and for unknown numbers).
std::uint16_t listed_generation(const Document& doc, std::uint32_t number);

}  // namespace corvel::cos
