/*
 * Rebuilds the trailer's ID as two strings, the second being the digest of the caller's hash state
 * after the old value is rendered into it.
 */
#include "cos/write/trailer_id.h"

#include <string>

namespace corvel::cos {
namespace {

// The document's lasting name: the old first string, when there is one.
Object first_string(const Object& old_id, const HexString& fresh) {
  if (const Array* items = old_id.as_array(); items != nullptr && !items->empty()) {
    const Object& first = (*items)[0];
    if (first.as_hex_string() != nullptr || first.as_parens_string() != nullptr) return first;
  }
  return fresh;
}

}  // namespace

Result<void> update_trailer_id(Dictionary& trailer, RollingHash hash) {
  // A missing ID becomes a default object, which is rendered all the same.
  const Object old_id = trailer.remove("ID").value_or(Object());
  Result<void> rendered = old_id.render(hash, 0);
  if (!rendered) return rendered;
  const RollingHash::Digest digest = hash.finish();
  const HexString fresh{std::string(digest.begin(), digest.end())};
  // Without an old string to keep, both strings are the new digest.
  Array id{first_string(old_id, fresh), Object(fresh)};
  trailer.set("ID", Object(std::move(id)));
  return ok();
}

}  // namespace corvel::cos
