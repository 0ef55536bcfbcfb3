/*
 * Checks numbers against two separate limits, one for numbers made for pages and one for numbers
 * about to be written, and searches whole objects for a number that fails the second.
 */
#include "cos/objects/readable_number.h"

#include <cmath>
#include <vector>

namespace corvel::cos {

bool is_readable_number(double value) {
  return std::isfinite(value) && std::fabs(value) <= kMaxReadableNumber;
}

bool is_writable_number(Number number) {
  if (!std::isfinite(number.value)) return false;
  switch (number.form) {
    case NumberForm::Computed:
    case NumberForm::Real:
      return true;
    // The value alone cannot tell: 9007199254740993 becomes 9007199254740992 as a double, which
    // would pass the bound below, so the form refuses it.
    case NumberForm::JustPastExact:
      return false;
    case NumberForm::Integer:
      break;
  }
  return std::fabs(number.value) <= kMaxExactInteger;
}

std::optional<Number> find_unwritable_number(const Object& object) {
  // An explicit stack: nesting depth never reaches the machine stack.
  std::vector<const Object*> pending{&object};
  auto push_dictionary = [&pending](const Dictionary& dict) {
    for (const auto& [key, value] : dict.entries()) pending.push_back(&value);
  };
  while (!pending.empty()) {
    const Object* next = pending.back();
    pending.pop_back();
    // Names, strings, references and other kinds match no branch; a reference is not followed.
    if (const Number* n = next->as_number_with_form()) {
      if (!is_writable_number(*n)) return *n;
    } else if (const Array* array = next->as_array()) {
      for (const Object& element : *array) pending.push_back(&element);
    } else if (const Dictionary* dict = next->as_dictionary()) {
      push_dictionary(*dict);
    } else if (const Stream* stream = next->as_stream()) {
      push_dictionary(stream->dictionary);
    }
  }
  return std::nullopt;
}

}  // namespace corvel::cos
