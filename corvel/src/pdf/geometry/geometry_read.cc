#include "pdf/geometry/geometry_read.h"

#include <optional>
#include <string>

#include "logging/log.h"
#include "cos/lookup/reference_hops.h"

namespace corvel::pdf::geometry_detail {

namespace {

constexpr std::string_view kLog = "corvel::pdf";

Error mismatch(const ShapeWords& words, const char* found) {
  return Error::pdf(PdfError::type_mismatch(words.expected, found));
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
  if (!element->get().is_null()) {
    logging::warn("corvel::cos::array", std::string("expected f64, found ") + kind);
  }
  return Error::pdf(PdfError::type_mismatch("f64", kind));
}

Result<std::vector<double>> read_numbers(const cos::Resolver& resolver, const cos::Object& object,
                                         std::size_t count, const ShapeWords& words,
                                         Error (*wrong_length)()) {
  const cos::Object* current = &object;
  std::optional<cos::Object> fetched;
  std::size_t hops = 0;
  while (const auto id = current->as_ref()) {
    // A chain this long only comes from objects that refer to each other.
    if (++hops > kMaxReferenceHops) return mismatch(words, "indirect reference");
    auto next = resolver.get_object(*id);
    if (!next) return mismatch(words, "indirect reference");
    fetched = std::move(*next);
    current = &*fetched;
  }
  if (const cos::Array* array = current->as_array()) {
    if (array->size() != count) return wrong_length();
    std::vector<double> numbers;
    numbers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto n = array_number(*array, i, resolver);
      if (!n) return std::move(n).error();
      numbers.push_back(*n);
    }
    return numbers;
  }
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
    if (!element.as_ref()) return false;
    Result<cos::Resolved> number = resolver.resolve_ref(element);
    if (!number || !number->get().as_number()) return false;
  }
  return true;
}

}  // namespace

bool holds_numbers(const cos::Resolver& resolver, const cos::Object& object, std::size_t count) {
  if (const cos::Array* direct = object.as_array()) return numbers_in(resolver, *direct, count);
  Result<cos::Resolved> current = resolver.resolve_ref(object);
  for (std::size_t hops = 0; current && current->get().as_ref(); ++hops) {
    if (hops == kMaxReferenceHops) return false;
    current = resolver.resolve_ref(current->get());
  }
  if (!current) return false;
  const cos::Array* array = current->get().as_array();
  return array != nullptr && numbers_in(resolver, *array, count);
}

}  // namespace corvel::pdf::geometry_detail
