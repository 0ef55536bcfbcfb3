/*
 * Supplies the default lookups, each built on the one virtual get_object, so an implementer need
 * only provide that; failed fetches pass their error on.
 */
#include "cos/lookup/resolver.h"

namespace corvel::cos {

Result<Object> Resolver::resolve(Object object) const {
  if (const auto id = object.as_ref()) return get_object(*id);
  return object;
}

Result<bool> Resolver::is_null_object(Id id) const {
  Result<Object> object = get_object(id);
  if (!object) return std::move(object).error();
  return object->is_null();
}

Result<Resolved> Resolver::resolve_ref(const Object& object) const {
  const auto id = object.as_ref();
  // The result points at the caller's object, which must therefore outlive it.
  if (!id) return Resolved::borrowed(object);
  Result<Object> fetched = get_object(*id);
  if (!fetched) return std::move(fetched).error();
  return Resolved::owned(std::move(*fetched));
}

Result<Object> NullResolver::get_object(Id) const { return Object(); }

}  // namespace corvel::cos
