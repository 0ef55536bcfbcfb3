/*
 * Follows a chain of references to an array and reads its elements as doubles. read_numbers
 * reports failures as errors and log records worded by the caller's ShapeWords, while
 * holds_numbers walks the same chain and gives only a yes or no. Both keep the fetched object in a
 * local optional, because the array they go on to read may live inside it.
 */
#include "pdf/geometry/geometry_read.h"

#include <optional>
#include <string>
#include <utility>

#include "logging/log.h"
#include "cos/lookup/reference_hops.h"

namespace corvel::pdf::geometry_detail {

namespace {

constexpr std::string_view kLog = "corvel::pdf";

Error mismatch(const ShapeWords& words, const char* found) {
  return Error::pdf(PdfError::type_mismatch(words.expected, found));
}

// `object` with its chain of references followed, `fetched` holding what was
// fetched; null when the chain cannot be fetched or is longer than the hop
// limit (a chain that long only comes from objects that refer to each other).
const cos::Object* follow_references(const cos::Resolver& resolver, const cos::Object& object,
                                     std::optional<cos::Object>& fetched) {
  // Points at the caller's object or into `fetched`, so the returned pointer is good only while
  // both live unchanged.
  const cos::Object* current = &object;
  std::size_t hops = 0;
  while (const auto id = current->as_ref()) {
    // Counted before the fetch: kMaxReferenceHops fetches are allowed, and one more reference
    // gives null.
    if (++hops > kMaxReferenceHops) return nullptr;
    auto next = resolver.get_object(*id);
    if (!next) return nullptr;
    fetched = std::move(*next);
    current = &*fetched;
  }
  return current;
}

}  // namespace

Result<double> array_number(const cos::Array& array, std::size_t index,
                             const cos::Resolver& resolver) {
  if (index >= array.size()) {
    return Error::msg("array index out of bounds: " + std::to_string(index) + " for " +
                      render_to_formatter(array));
  }
  Result<cos::Resolved> element = resolver.resolve_ref(array[index]);
  if (!element) return std::move(element).error();
  if (const auto n = element->get().as_number()) return *n;
  const char* kind = element->get().kind_word();
  // A null element gives the same mismatch error but no warning.
  if (!element->get().is_null()) {
    logging::warn("corvel::cos::array", std::string("expected f64, found ") + kind);
  }
  return Error::pdf(PdfError::type_mismatch("f64", kind));
}

Result<std::vector<double>> read_numbers(const cos::Resolver& resolver, const cos::Object& object,
                                         std::size_t count, const ShapeWords& words,
                                         Error (*wrong_length)()) {
  std::optional<cos::Object> fetched;
  const cos::Object* current = follow_references(resolver, object, fetched);
  if (current == nullptr) return mismatch(words, "indirect reference");
  if (const cos::Array* array = current->as_array()) {
    // The length is settled before any element is read, so it takes precedence over a bad element,
    // and every index below is within bounds.
    if (array->size() != count) return wrong_length();
    std::vector<double> numbers;
    numbers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto n = array_number(*array, i, resolver);
      // The first element that fails ends the read with its own error; no partial list is
      // returned.
      if (!n) return std::move(n).error();
      numbers.push_back(*n);
    }
    return numbers;
  }
  // Null is recorded only at trace level, where another wrong kind is a warning; both end in a
  // type mismatch.
  if (current->is_null()) {
    logging::trace(kLog, words.null_trace);
    return mismatch(words, "null");
  }
  logging::warn(kLog, std::string(words.warn_lead) + current->kind_word());
  return mismatch(words, current->kind_word());
}

namespace {

bool numbers_in(const cos::Resolver& resolver, const cos::Array& array, std::size_t count) {
  if (array.size() != count) return false;
  for (const cos::Object& element : array) {
    // Most elements are numbers as they stand and need no lookup.
    if (element.kind() == cos::Object::Kind::Number) continue;
    // Neither a number nor a reference, so no lookup could make it one.
    if (!element.as_ref()) return false;
    Result<cos::Resolved> number = resolver.resolve_ref(element);
    if (!number || !number->get().as_number()) return false;
  }
  return true;
}

}  // namespace

bool holds_numbers(const cos::Resolver& resolver, const cos::Object& object, std::size_t count) {
  std::optional<cos::Object> fetched;
  const cos::Object* current = follow_references(resolver, object, fetched);
  // An unfetchable chain and an object of another kind both end as a null array, hence false.
  const cos::Array* array = current != nullptr ? current->as_array() : nullptr;
  return array != nullptr && numbers_in(resolver, *array, count);
}

}  // namespace corvel::pdf::geometry_detail
