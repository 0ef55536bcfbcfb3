/*
 * Reads one numeric dictionary entry, following a reference if it is one, and narrows it to an
 * unsigned integer. Both lookups share lookup_number and differ only in the type name used in
 * messages and in the final cast.
 */
#include "cos/stream_lookup.h"

#include <string>

#include "cos/object.h"
#include "cos/resolver.h"
#include "log.h"
#include "saturate.h"

namespace corvel::cos::detail {
namespace {

constexpr std::string_view kTarget = "corvel::cos::path";

// The number at `key`, resolved once; the error names the target type and
// the kind found, as the typed lookup's does.
Result<double> lookup_number(const Resolver& resolver, const Dictionary& dictionary,
                             std::string_view key, const char* type_name) {
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace(kTarget, "looking up /" + std::string(key));
  }
  const Object* value = dictionary.get(key);
  if (value == nullptr) {
    if (logging::enabled(logging::Level::Debug)) {
      logging::debug(kTarget,
                     "failed to find /" + std::string(key) + " in " + dictionary.fmt_display());
    }
    return Error::pdf(PdfError::type_mismatch(type_name, "null"));
  }
  // Must outlive the branch below, since `value` points into it after a reference is resolved.
  Object fetched;
  if (value->as_ref()) {
    auto r = resolver.resolve(*value);
    if (!r) return std::move(r).error();
    fetched = std::move(*r);
    value = &fetched;
  }
  if (auto number = value->as_number()) return *number;
  const char* found = value->kind_word();
  // A null, direct or behind a reference, gives the same error as a missing key, so it is not
  // warned about.
  if (std::string_view(found) != "null") {
    logging::warn(kTarget, std::string("expected ") + type_name + ", found " + found);
  }
  return Error::pdf(PdfError::type_mismatch(type_name, found));
}

}  // namespace

Result<std::uint32_t> lookup_u32(const Resolver& resolver, const Dictionary& dictionary,
                                 std::string_view key) {
  auto number = lookup_number(resolver, dictionary, key, "u32");
  if (!number) return std::move(number).error();
  // Too large a number is clamped, not refused: 4294967296 gives 4294967295.
  return saturating_cast<std::uint32_t>(*number);
}

Result<std::uint64_t> lookup_u64(const Resolver& resolver, const Dictionary& dictionary,
                                 std::string_view key) {
  auto number = lookup_number(resolver, dictionary, key, "u64");
  if (!number) return std::move(number).error();
  // The number came through a double, so above 2^53 it may be rounded: 9007199254740993 becomes
  // 9007199254740992.
  return saturating_cast<std::uint64_t>(*number);
}

}  // namespace corvel::cos::detail
