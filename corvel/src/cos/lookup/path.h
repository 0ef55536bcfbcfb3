#pragma once
// Typed lookup of a value at a key path: the keys are walked from a start
// dictionary (or object) through nested dictionaries, stream dictionaries
// and indirect references, and the value at the last key is converted to
// the type the caller asks for.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "cos/objects/object.h"
#include "cos/lookup/resolver.h"
#include "errors/result.h"

namespace corvel::cos {

// A borrowed sequence of dictionary keys (name bytes without "/").
class Path {
 public:
  // For a path written at the call; it lives until the call returns.
  Path(std::initializer_list<std::string_view> keys) : keys_(keys.begin(), keys.size()) {}
  Path(std::span<const std::string_view> keys) : keys_(keys) {}  // NOLINT: implicit by design

  std::span<const std::string_view> keys() const { return keys_; }
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }

  // "/" before each key; bytes above 0x7F as the Latin-1 characters.
  std::string display() const;

 private:
  std::span<const std::string_view> keys_;
};

// Target tags for the lookups whose value type is shared with another target.
struct Usize {};  // a count, shown as "usize"
struct Text {};   // a string's bytes read as UTF-8, shown as "String"

// What each target accepts, what it gives and the word its errors print.
template <class T>
struct PathTarget;
template <>
struct PathTarget<Object> {
  using Value = Object;
};
template <>
struct PathTarget<Name> {
  using Value = Name;
  static constexpr const char* kTypeName = "corvel::cos::name::Name";
};
template <>
struct PathTarget<double> {
  using Value = double;
  static constexpr const char* kTypeName = "f64";
};
template <>
struct PathTarget<std::uint32_t> {
  using Value = std::uint32_t;
  static constexpr const char* kTypeName = "u32";
};
template <>
struct PathTarget<std::uint64_t> {
  using Value = std::uint64_t;
  static constexpr const char* kTypeName = "u64";
};
template <>
struct PathTarget<Usize> {
  using Value = std::size_t;
  static constexpr const char* kTypeName = "usize";
};
template <>
struct PathTarget<Dictionary> {
  using Value = Dictionary;
  static constexpr const char* kTypeName = "corvel::cos::dictionary::Dictionary";
};
template <>
struct PathTarget<Array> {
  using Value = Array;
  static constexpr const char* kTypeName = "corvel::cos::array::Array";
};
template <>
struct PathTarget<Id> {
  using Value = Id;
  static constexpr const char* kTypeName = "corvel::cos::Id";
};
template <>
struct PathTarget<Text> {
  using Value = std::string;
  static constexpr const char* kTypeName = "String";
};

template <class T>
using PathValue = typename PathTarget<T>::Value;

// Converts an object to the target. A wrong kind logs "expected {type},
// found {kind}" at WARN (not for null) and fails with a type mismatch.
template <class T>
Result<PathValue<T>> extract_value(Object object);

// The value at `path` (at least one key) from `start`. A missing value is
// Null for the Object target and a type mismatch with found "null" for the
// others. References are followed at every key; at the last key the Object
// and Id targets return the reference itself.
template <class T>
Result<PathValue<T>> get_path(const Resolver& resolver, const Dictionary& start, const Path& path);

// The same from any start object; an empty path converts `start` itself.
template <class T>
Result<PathValue<T>> get_object_path(const Resolver& resolver, const Object& start,
                                     const Path& path);

}  // namespace corvel::cos
