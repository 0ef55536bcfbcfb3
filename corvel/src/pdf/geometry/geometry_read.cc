#include "pdf/geometry/geometry_read.h"

#include <optional>
#include <string>

#include "cos/syntax/parser.h"
#include "log.h"
#include "reference_hops.h"

namespace corvel::pdf::geometry_detail {

namespace {

constexpr std::string_view kLog = "corvel::pdf";

Error mismatch(const ShapeWords& words, const char* found) {
  return Error::pdf(PdfError::type_mismatch(words.expected, found));
}

}  // namespace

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
      auto n = cos::ArraySeqAccess::next_element(*array, i, resolver);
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

}  // namespace corvel::pdf::geometry_detail
