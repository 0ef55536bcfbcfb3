/*
 * Builds the decode parameters of one filter from a PDF object, following references until a
 * dictionary or null turns up. Any other object, a failed fetch or too long a chain is an error.
 */
#include "cos/decode_parms.h"
#include "cos/object.h"
#include "cos/object_debug.h"
#include "cos/resolver.h"
#include "cos/stream_lookup.h"
#include "log.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kTarget = "corvel::cos::predictor";
// References to references only come from broken or hostile files; a chain
// longer than this (or a cycle) fails the entry instead of looping.
constexpr int kMaxReferenceHops = 32;

}  // namespace

DecodeParms DecodeParms::from_dictionary(const Resolver& resolver, const Dictionary& dictionary) {
  DecodeParms p;
  // An entry whose lookup yields no value keeps the default set in the struct.
  p.predictor = detail::lookup_u32(resolver, dictionary, "Predictor").value_or(p.predictor);
  p.bits_per_component =
      detail::lookup_u32(resolver, dictionary, "BitsPerComponent").value_or(p.bits_per_component);
  p.columns = detail::lookup_u32(resolver, dictionary, "Columns").value_or(p.columns);
  // Only 0 turns this off; a missing entry counts as 1.
  p.early_change = detail::lookup_u32(resolver, dictionary, "EarlyChange").value_or(1) != 0;
  p.colors = detail::lookup_u32(resolver, dictionary, "Colors").value_or(p.colors);
  return p;
}

Result<DecodeParms> DecodeParms::from_object(const Resolver& resolver, const Object& object) {
  const Object* current = &object;
  // Declared outside the loop because current points into it after the first hop and is still read
  // below.
  Object fetched;
  for (int hops = 0; auto id = current->as_ref(); ++hops) {
    // 32 references are followed; if the object fetched by the last one is again a reference, the
    // entry fails here.
    if (hops == kMaxReferenceHops) {
      const std::string text = "/DecodeParms references " + id->to_string() + " nest too deep";
      logging::warn(kTarget, text);
      return Error::io(ErrorKind::InvalidInput, text);
    }
    auto next = resolver.get_object(*id);
    if (!next) return std::move(next).error();
    fetched = std::move(*next);
    current = &fetched;
  }
  if (const Dictionary* d = current->as_dictionary()) return from_dictionary(resolver, *d);
  // Null means no parameters, so the defaults apply, with predictor 1 and 8 bits per component.
  if (current->is_null()) return DecodeParms{};
  const std::string text = "Expected a /DecodeParms dictionary, not " + object_debug(*current);
  logging::warn(kTarget, text);
  return Error::io(ErrorKind::InvalidInput, text);
}

}  // namespace corvel::cos
