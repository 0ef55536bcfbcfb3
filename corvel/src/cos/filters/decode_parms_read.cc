/*
 * Turns a /DecodeParms object into a DecodeParms value. from_object follows references until it
 * reaches a direct object, then hands a dictionary to from_dictionary, which reads key by key and
 * cannot fail; only a failed fetch, too long a chain or a wrong type is an error.
 */
#include "cos/filters/decode_parms.h"
#include "cos/objects/object.h"
#include "cos/objects/object_debug.h"
#include "cos/lookup/path.h"
#include "cos/lookup/resolver.h"
#include "cos/lookup/reference_hops.h"
#include "errors/refuse.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kTarget = "corvel::cos::predictor";

// The number at one key, or `fallback` when it cannot be read.
std::uint32_t number_or(const Resolver& resolver, const Dictionary& dictionary,
                        std::string_view key, std::uint32_t fallback) {
  return get_path<std::uint32_t>(resolver, dictionary, {key}).value_or(fallback);
}

}  // namespace

DecodeParms DecodeParms::from_dictionary(const Resolver& resolver, const Dictionary& dictionary) {
  DecodeParms p;
  // Each field's own initial value is the fallback, so the defaults stay in the struct alone: a
  // dictionary with just /Columns 5 gives columns 5, predictor 1, colors 1.
  p.predictor = number_or(resolver, dictionary, "Predictor", p.predictor);
  p.bits_per_component = number_or(resolver, dictionary, "BitsPerComponent", p.bits_per_component);
  p.columns = number_or(resolver, dictionary, "Columns", p.columns);
  p.early_change = number_or(resolver, dictionary, "EarlyChange", 1) != 0;
  p.colors = number_or(resolver, dictionary, "Colors", p.colors);
  return p;
}

Result<DecodeParms> DecodeParms::from_object(const Resolver& resolver, const Object& object) {
  const Object* current = &object;
  Object fetched;
  for (std::size_t hops = 0; auto id = current->as_ref(); ++hops) {
    // Bounds the walk, so references that form a cycle end in an error instead of looping forever.
    if (hops == kMaxReferenceHops) {
      return refuse(kTarget, "/DecodeParms references " + id->to_string() + " nest too deep");
    }
    auto next = resolver.get_object(*id);
    if (!next) return std::move(next).error();
    fetched = std::move(*next);
    current = &fetched;
  }
  if (const Dictionary* d = current->as_dictionary()) return from_dictionary(resolver, *d);
  if (current->is_null()) return DecodeParms{};
  return refuse(kTarget, "Expected a /DecodeParms dictionary, not " + object_debug(*current));
}

}  // namespace corvel::cos
