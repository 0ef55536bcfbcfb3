/*
 * Walks a key path with a cursor and converts what it lands on. The two public lookups place the
 * cursor on a start value and hand it to walk, which alternates between following references and
 * stepping into a container, until last_key_rule decides whether a final reference is returned or
 * followed. The cursor borrows from the start value until the first reference is followed; from
 * then on it owns its value and takes containers apart instead of copying them. A missing value
 * ends in absent, a value of the wrong kind in extract_value.
 */
#include "cos/lookup/path.h"

#include <optional>
#include <utility>

#include "logging/log.h"
#include "cos/lookup/reference_hops.h"
#include "numbers/saturate.h"
#include "text/utf8.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kLog = "corvel::cos::path";

// Gives nullopt when the object's kind does not fit the target. Dictionaries and arrays are moved
// out of the object, so the caller must not use it afterwards.
template <class T>
std::optional<PathValue<T>> convert(Object&& object) {
  if constexpr (std::is_same_v<T, Name>) {
    if (const Name* name = object.as_name()) return *name;
  } else if constexpr (std::is_same_v<T, double>) {
    return object.as_number();
  } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t> ||
                       std::is_same_v<T, Usize>) {
    // A plain cast from double to an integer type is undefined when the value does not fit, so the
    // number goes through saturating_cast.
    if (auto n = object.as_number()) return saturating_cast<PathValue<T>>(*n);
  } else if constexpr (std::is_same_v<T, Dictionary>) {
    if (Dictionary* dict = object.as_dictionary()) return std::move(*dict);
  } else if constexpr (std::is_same_v<T, Array>) {
    if (Array* array = object.as_array()) return std::move(*array);
  } else if constexpr (std::is_same_v<T, Id>) {
    return object.as_ref();
  } else if constexpr (std::is_same_v<T, Text>) {
    // A string whose bytes cannot be turned into text counts as a mismatch too, like an object of
    // another kind.
    if (object.as_string_bytes() != nullptr) {
      auto text = string_from_object(object);
      if (text) return std::move(*text);
    }
  }
  // A target without a branch above still compiles and ends here, so each of its lookups would
  // fail as a type mismatch.
  return std::nullopt;
}

// The result for a value that is not there. The error names "null" as the kind found, so callers
// see the same error for a missing key as for an explicit null.
template <class T>
Result<PathValue<T>> absent() {
  if constexpr (std::is_same_v<T, Object>) {
    return Object();
  } else {
    return Error::pdf(PdfError::type_mismatch(PathTarget<T>::kTypeName, "null"));
  }
}

// `value` is read only when `dict` is null, so one of the two must be given. The level is checked
// first because printing a whole dictionary is costly.
void debug_not_found(std::string_view key, const Object* value, const Dictionary* dict) {
  if (!logging::enabled(logging::Level::Debug)) return;
  std::string text = "failed to find " + Name::from_bytes(key).fmt_display() + " in ";
  text += dict != nullptr ? dict->fmt_display() : value->fmt_display();
  logging::debug(kLog, std::move(text));
}

// One step of the walk: the value reached so far, borrowed from the start
// (no copies on the way down) or owned once a reference was followed.
struct Cursor {
  // Null means that `owned` holds the value. The pointer reaches into the caller's start value,
  // which must stay alive and unchanged during the walk.
  const Object* borrowed = nullptr;
  Object owned;
  const Object& value() const { return borrowed != nullptr ? *borrowed : owned; }
};

Error too_long_chain(const Path& path) {
  return Error::io(ErrorKind::InvalidData,
                   "too many indirect references in a row while looking up " + path.display());
}

// Resolves the reference under the cursor into an owned object.
Result<void> follow(const Resolver& resolver, Cursor& cursor) {
  // A borrowed reference belongs to the caller's data, so it is resolved in place and only the
  // result is owned. Clearing `borrowed` makes value() switch over to that result.
  if (cursor.borrowed != nullptr) {
    auto fetched = resolver.resolve_ref(*cursor.borrowed);
    if (!fetched) return std::move(fetched).error();
    cursor.owned = std::move(*fetched).take();
    cursor.borrowed = nullptr;
    return ok();
  }
  auto fetched = resolver.resolve(std::move(cursor.owned));
  if (!fetched) return std::move(fetched).error();
  cursor.owned = std::move(*fetched);
  return ok();
}

// Handles the value at the last key. If /Length holds 8 0 R and object 8 is 42, the std::uint64_t
// target follows the reference and gives 42, while the Id target gives 8 0 without fetching
// anything.
template <class T>
Result<PathValue<T>> last_key_rule(const Resolver& resolver, Cursor cursor) {
  if (cursor.value().kind() == Object::Kind::Ref) {
    if constexpr (std::is_same_v<T, Object>) {
      return cursor.borrowed != nullptr ? *cursor.borrowed : std::move(cursor.owned);
    } else if constexpr (std::is_same_v<T, Id>) {
      return *cursor.value().as_ref();
    } else {
      auto followed = follow(resolver, cursor);
      if (!followed) return std::move(followed).error();
      return extract_value<T>(std::move(cursor.owned));
    }
  }
  // The borrowed value is copied first because the conversion may move its contents out, and the
  // start value belongs to the caller.
  if (cursor.borrowed != nullptr) return extract_value<T>(Object(*cursor.borrowed));
  return extract_value<T>(std::move(cursor.owned));
}

// Moves the cursor to the value under `key` in the container it stands on;
// false when there is no such value (after the debug line).
bool step_into(Cursor& cursor, std::string_view key) {
  const Object& here = cursor.value();
  const Dictionary* dict = here.as_dictionary();
  // A stream is entered through its dictionary, so a path can go through a stream as if it were a
  // plain dictionary.
  if (const Stream* stream = here.as_stream()) dict = &stream->dictionary;
  if (dict == nullptr) {
    debug_not_found(key, &here, nullptr);
    return false;
  }
  // While borrowed, a step only moves the pointer. On a miss the pointer becomes null and value()
  // would fall back to `owned`, so the cursor must not be used after a false return.
  if (cursor.borrowed != nullptr) {
    const Object* next = dict->get(key);
    if (next == nullptr) debug_not_found(key, nullptr, dict);
    cursor.borrowed = next;
    return next != nullptr;
  }
  // An owned container is consumed: its entry is moved out, not copied.
  Dictionary* owned = cursor.owned.as_dictionary();
  if (Stream* stream = cursor.owned.as_stream()) owned = &stream->dictionary;
  std::optional<Object> next = owned->remove(key);
  if (!next) {
    debug_not_found(key, nullptr, owned);
    return false;
  }
  // The entry is already out of its container here, so overwriting cursor.owned can destroy that
  // container without touching the value.
  Object taken = std::move(*next);
  cursor.owned = std::move(taken);
  return true;
}

// Each turn either follows one reference or uses up one key. For /A/B where A is 5 0 R, the first
// key has already led to the reference when get_path calls this: one turn fetches object 5, the
// next steps into B, and the loop ends.
template <class T>
Result<PathValue<T>> walk(const Resolver& resolver, Cursor cursor, const Path& path) {
  auto keys = path.keys();
  std::size_t chain = 0;
  while (!keys.empty()) {
    if (cursor.value().kind() == Object::Kind::Ref) {
      // Exactly kMaxReferenceHops references in a row are followed; one more is an error. This is
      // what stops objects that refer to each other in a circle.
      if (++chain > kMaxReferenceHops) return too_long_chain(path);
      auto followed = follow(resolver, cursor);
      if (!followed) return std::move(followed).error();
      // The fetched object may be a reference again, so it is checked before a key is used up.
      continue;
    }
    // The limit applies between two keys, not to the whole path, so a deep path with a reference
    // at every level still works.
    chain = 0;
    if (!step_into(cursor, keys.front())) return absent<T>();
    keys = keys.subspan(1);
  }
  return last_key_rule<T>(resolver, std::move(cursor));
}

void trace_lookup(const Path& path) {
  if (logging::enabled(logging::Level::Trace)) logging::trace(kLog, "looking up " + path.display());
}

}  // namespace

std::string Path::display() const {
  std::string out;
  for (std::string_view key : keys_) {
    out.push_back('/');
    // Without the cast, a byte above 0x7F would be negative where char is signed. Byte 0xE9
    // becomes the character U+00E9, written as two UTF-8 bytes.
    for (char c : key) append_utf8(static_cast<unsigned char>(c), out);
  }
  return out;
}

template <class T>
Result<PathValue<T>> extract_value(Object object) {
  if constexpr (std::is_same_v<T, Object>) {
    return object;
  } else {
    // Read before the conversion, which may leave the object moved from.
    const char* kind = object.kind_word();
    if (auto value = convert<T>(std::move(object))) return std::move(*value);
    // Null is treated as an absent value, which is common for optional entries, so it fails
    // without a warning.
    if (std::string_view(kind) != "null") {
      logging::warn(kLog, std::string("expected ") + PathTarget<T>::kTypeName + ", found " + kind);
    }
    return Error::pdf(PdfError::type_mismatch(PathTarget<T>::kTypeName, kind));
  }
}

// Takes the first step itself, because the cursor points to an Object and `start` is a bare
// Dictionary. An empty path has no value to convert and counts as absent.
template <class T>
Result<PathValue<T>> get_path(const Resolver& resolver, const Dictionary& start, const Path& path) {
  trace_lookup(path);
  if (path.empty()) return absent<T>();
  const Object* first = start.get(path.keys().front());
  if (first == nullptr) {
    debug_not_found(path.keys().front(), nullptr, &start);
    return absent<T>();
  }
  Cursor cursor;
  cursor.borrowed = first;
  // The shortened path still views the caller's key array, so no keys are copied; errors from the
  // walk print the path without its first key.
  return walk<T>(resolver, std::move(cursor), Path(path.keys().subspan(1)));
}

// Here the start is already an Object, so the cursor can stand on it directly. A start that is
// itself a reference is followed by the walk before the first key.
template <class T>
Result<PathValue<T>> get_object_path(const Resolver& resolver, const Object& start,
                                     const Path& path) {
  trace_lookup(path);
  Cursor cursor;
  cursor.borrowed = &start;
  return walk<T>(resolver, std::move(cursor), path);
}

// The ten targets the library reads.
template Result<PathValue<Object>> extract_value<Object>(Object);
// The templates are defined in this source file, so other files can link only against the targets
// listed here. A new target needs a PathTarget specialization, a branch in convert and a line in
// each of the three groups.
template Result<PathValue<Name>> extract_value<Name>(Object);
template Result<PathValue<double>> extract_value<double>(Object);
template Result<PathValue<std::uint32_t>> extract_value<std::uint32_t>(Object);
template Result<PathValue<std::uint64_t>> extract_value<std::uint64_t>(Object);
template Result<PathValue<Usize>> extract_value<Usize>(Object);
template Result<PathValue<Dictionary>> extract_value<Dictionary>(Object);
template Result<PathValue<Array>> extract_value<Array>(Object);
template Result<PathValue<Id>> extract_value<Id>(Object);
template Result<PathValue<Text>> extract_value<Text>(Object);
template Result<PathValue<Object>> get_path<Object>(const Resolver&, const Dictionary&,
                                                    const Path&);
template Result<PathValue<Name>> get_path<Name>(const Resolver&, const Dictionary&, const Path&);
template Result<PathValue<double>> get_path<double>(const Resolver&, const Dictionary&,
                                                    const Path&);
template Result<PathValue<std::uint32_t>> get_path<std::uint32_t>(const Resolver&,
                                                                  const Dictionary&, const Path&);
template Result<PathValue<std::uint64_t>> get_path<std::uint64_t>(const Resolver&,
                                                                  const Dictionary&, const Path&);
template Result<PathValue<Usize>> get_path<Usize>(const Resolver&, const Dictionary&, const Path&);
template Result<PathValue<Dictionary>> get_path<Dictionary>(const Resolver&, const Dictionary&,
                                                            const Path&);
template Result<PathValue<Array>> get_path<Array>(const Resolver&, const Dictionary&, const Path&);
template Result<PathValue<Id>> get_path<Id>(const Resolver&, const Dictionary&, const Path&);
template Result<PathValue<Text>> get_path<Text>(const Resolver&, const Dictionary&, const Path&);
template Result<PathValue<Object>> get_object_path<Object>(const Resolver&, const Object&,
                                                           const Path&);
template Result<PathValue<Name>> get_object_path<Name>(const Resolver&, const Object&, const Path&);
template Result<PathValue<double>> get_object_path<double>(const Resolver&, const Object&,
                                                           const Path&);
template Result<PathValue<std::uint32_t>> get_object_path<std::uint32_t>(const Resolver&,
                                                                         const Object&,
                                                                         const Path&);
template Result<PathValue<std::uint64_t>> get_object_path<std::uint64_t>(const Resolver&,
                                                                         const Object&,
                                                                         const Path&);
template Result<PathValue<Usize>> get_object_path<Usize>(const Resolver&, const Object&,
                                                         const Path&);
template Result<PathValue<Dictionary>> get_object_path<Dictionary>(const Resolver&, const Object&,
                                                                   const Path&);
template Result<PathValue<Array>> get_object_path<Array>(const Resolver&, const Object&,
                                                         const Path&);
template Result<PathValue<Id>> get_object_path<Id>(const Resolver&, const Object&, const Path&);
template Result<PathValue<Text>> get_object_path<Text>(const Resolver&, const Object&, const Path&);

}  // namespace corvel::cos
