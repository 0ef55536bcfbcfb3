#pragma once
// The PDF object model. Every PDF value is an Object: a tagged union of
// eleven variants, in the order in which values of different variants
// compare. Objects are plain values: copies are deep, equality and order are
// structural, and objects refer to each other only through Id values.
//
// Copy, comparison, rendering and destruction walk nested arrays and
// dictionaries with explicit stacks, so objects of any depth (built by code;
// the parser bounds depth) never overflow the call stack.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cos/objects/name.h"
#include "cos/objects/number.h"
#include "cos/objects/string.h"
#include "bytes/render_out.h"
#include "errors/result.h"

namespace corvel::cos {

// The identity of an indirect object.
struct Id {
  std::uint32_t index = 0;
  std::uint16_t generation = 0;

  friend auto operator<=>(const Id&, const Id&) = default;
  // "12 0 R".
  std::string to_string() const;
};

struct Null {
  friend bool operator==(Null, Null) { return true; }
};
struct True {
  friend bool operator==(True, True) { return true; }
};
struct False {
  friend bool operator==(False, False) { return true; }
};

class Object;

// An ordered list of objects.
class Array {
 public:
  Array() = default;
  explicit Array(std::vector<Object> items);
  Array(std::initializer_list<Object> items);

  void push(Object object);
  std::size_t size() const;
  bool empty() const;
  Object& operator[](std::size_t i);
  const Object& operator[](std::size_t i) const;
  void insert(std::size_t i, Object object);
  Object remove(std::size_t i);
  std::vector<Object>::iterator begin();
  std::vector<Object>::iterator end();
  std::vector<Object>::const_iterator begin() const;
  std::vector<Object>::const_iterator end() const;
  std::vector<Object>& items() { return items_; }
  const std::vector<Object>& items() const { return items_; }

  // The array at the top level: one element per line.
  Result<void> render_to(RenderOut& out) const { return render_to(out, 0); }
  Result<void> render_to(RenderOut& out, std::uint32_t level) const;
  Result<void> render(ByteSink& sink, std::uint32_t level = 0) const;
  Result<void> render_top(ByteSink& sink) const { return render(sink, 0); }

  friend bool operator==(const Array& a, const Array& b);

 private:
  std::vector<Object> items_;
};

// An ordered map from Name to Object, kept in the name order ("Type" first,
// "Subtype" second, then bytewise). Keys are unique.
class Dictionary {
 public:
  using Entry = std::pair<Name, Object>;

  Dictionary() = default;
  Dictionary(std::initializer_list<Entry> entries);
  // Sorts the entries; of equal keys the later one wins.
  static Dictionary from_entries(std::vector<Entry> entries);

  const Object* get(std::string_view key) const;
  Object* get_mut(std::string_view key);
  bool contains(std::string_view key) const { return get(key) != nullptr; }
  // Stores `value` under `key`; a Null value removes the key instead.
  // Returns the previous value.
  std::optional<Object> set(std::string_view key, Object value);
  // Plain map insertion (a Null value is stored like any other); returns the
  // replaced value.
  std::optional<Object> insert(Name key, Object value);
  std::optional<Object> remove(std::string_view key);

  std::size_t size() const;
  bool empty() const;
  // Iteration in key order. Keys must not be changed through it.
  std::vector<Entry>::iterator begin();
  std::vector<Entry>::iterator end();
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;
  const std::vector<Entry>& entries() const { return entries_; }

  // The dictionary at the top level: one entry per line.
  Result<void> render_to(RenderOut& out) const { return render_to(out, 0); }
  Result<void> render_to(RenderOut& out, std::uint32_t level) const;
  Result<void> render(ByteSink& sink, std::uint32_t level = 0) const;
  std::string fmt_display() const { return render_to_formatter(*this); }

  friend bool operator==(const Dictionary& a, const Dictionary& b);

 private:
  // Index of the first entry not ordered before `key`.
  std::size_t lower_bound(std::string_view key) const;

  std::vector<Entry> entries_;
};

// An input file that holds the data of streams copied out of it into other
// documents: they stay in the file, shared by every copy, until the copies
// are written. The file is kept as long as a copy refers to it (an input
// read as it is may be closed meanwhile and opened again by its name).
class StreamDataFile {
 public:
  virtual ~StreamDataFile() = default;
  // Hands the `length` bytes at `offset` to `sink`, in pieces. When
  // `framed`, "endstream" followed them (after blanks) when they were
  // measured, and must still. A file that is no longer the one that was
  // read (changed in place, cut, grown) is refused, naming it, before and
  // after the bytes are read: nothing of another version goes out unseen.
  virtual Result<void> copy(std::uint64_t offset, std::uint64_t length, bool framed,
                            ByteSink& sink) const = 0;
};

// Where a stream's data is: still in the source file at a byte offset, in
// memory, as it stands between "stream" and "endstream" (still encoded), or
// in the file of another document (data copied from it and not changed).
class StreamSource {
 public:
  struct File {
    std::uint64_t offset = 0;
    friend bool operator==(const File&, const File&) = default;
  };
  struct InMemory {
    std::string bytes;
    friend bool operator==(const InMemory&, const InMemory&) = default;
  };
  // `length` bytes at `offset` of `file`, the length measured as reading
  // them would have (a /Length that did not hold already replaced).
  struct Elsewhere {
    std::shared_ptr<const StreamDataFile> file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool framed = true;
    friend bool operator==(const Elsewhere&, const Elsewhere&) = default;
  };

  StreamSource() : v_(InMemory{}) {}
  StreamSource(File f) : v_(f) {}                 // NOLINT: implicit by design
  StreamSource(InMemory m) : v_(std::move(m)) {}  // NOLINT
  StreamSource(Elsewhere e) : v_(std::move(e)) {}  // NOLINT
  static StreamSource file(std::uint64_t offset) { return File{offset}; }
  static StreamSource in_memory(std::string bytes) { return InMemory{std::move(bytes)}; }

  bool is_file() const { return v_.index() == 0; }
  const File* as_file() const { return std::get_if<File>(&v_); }
  const InMemory* as_memory() const { return std::get_if<InMemory>(&v_); }
  InMemory* as_memory() { return std::get_if<InMemory>(&v_); }
  const Elsewhere* as_elsewhere() const { return std::get_if<Elsewhere>(&v_); }
  const std::variant<File, InMemory, Elsewhere>& variant() const { return v_; }

  friend bool operator==(const StreamSource&, const StreamSource&) = default;

 private:
  std::variant<File, InMemory, Elsewhere> v_;
};

struct Stream {
  Dictionary dictionary;
  StreamSource source;

  // The dictionary at the top level, then the data between "stream" and
  // "endstream". Data still in the file cannot be written (the dictionary
  // has been written by then).
  Result<void> render_to(RenderOut& out) const;
  Result<void> render(ByteSink& sink) const { return corvel::render(*this, sink); }
};

class Object {
 public:
  // In the order of the variants, which is the order of different kinds.
  enum class Kind : std::uint8_t {
    Name,
    HexString,
    ParensString,
    Null,
    True,
    False,
    Number,
    Array,
    Ref,
    Dictionary,
    Stream
  };
  using Variant = std::variant<Name, HexString, ParensString, Null, True, False, cos::Number,
                               Array, Id, Dictionary, std::unique_ptr<Stream>>;

  Object() : v_(Null{}) {}
  Object(Name name) : v_(std::move(name)) {}        // NOLINT: implicit by design
  Object(HexString s) : v_(std::move(s)) {}         // NOLINT
  Object(ParensString s) : v_(std::move(s)) {}      // NOLINT
  Object(Null) : v_(Null{}) {}                      // NOLINT
  Object(Array array) : v_(std::move(array)) {}     // NOLINT
  Object(Id id) : v_(id) {}                         // NOLINT
  Object(Dictionary dict) : v_(std::move(dict)) {}  // NOLINT
  static Object boolean(bool b) {
    return b ? Object(std::in_place, True{}) : Object(std::in_place, False{});
  }
  // A number made by the program.
  static Object number(double value) { return Object(std::in_place, cos::Number{value}); }
  // A number with the form it was read in.
  static Object number(cos::Number number) { return Object(std::in_place, number); }
  static Object ref(std::uint32_t index, std::uint16_t generation) { return Id{index, generation}; }
  static Object name(std::string_view bytes) { return Name::from_bytes(bytes); }
  static Object from_stream(Stream stream);

  Object(const Object& other);
  Object(Object&& other) noexcept = default;
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object() {
    // Containers may hold deep structures: they are taken apart iteratively.
    if (v_.index() == static_cast<std::size_t>(Kind::Array) ||
        v_.index() >= static_cast<std::size_t>(Kind::Dictionary)) {
      destroy_nested();
    }
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  const Variant& variant() const { return v_; }
  Variant& variant() { return v_; }

  const Name* as_name() const { return std::get_if<Name>(&v_); }
  const HexString* as_hex_string() const { return std::get_if<HexString>(&v_); }
  const ParensString* as_parens_string() const { return std::get_if<ParensString>(&v_); }
  // The bytes of either string variant.
  const std::string* as_string_bytes() const;
  std::optional<bool> as_bool() const;
  std::optional<double> as_number() const;
  // The number with its form: what the writers look at.
  const cos::Number* as_number_with_form() const { return std::get_if<cos::Number>(&v_); }
  std::optional<Id> as_ref() const;
  const Array* as_array() const { return std::get_if<Array>(&v_); }
  Array* as_array() { return std::get_if<Array>(&v_); }
  const Dictionary* as_dictionary() const { return std::get_if<Dictionary>(&v_); }
  Dictionary* as_dictionary() { return std::get_if<Dictionary>(&v_); }
  const Stream* as_stream() const;
  Stream* as_stream();

  // Conversions: a wrong variant gives PdfError::TypeMismatch.
  Result<double> into_f64() &&;
  // Fraction cut toward zero, clamped to the target's range; NaN gives 0.
  Result<std::uint64_t> into_u64() &&;
  Result<std::uint32_t> into_u32() &&;
  Result<Id> into_id() &&;
  Result<Name> into_name() &&;
  Result<Array> into_array() &&;
  Result<Dictionary> into_dictionary() &&;
  // A name's bytes as UTF-8, or a string decoded as a PDF text string.
  Result<std::string> into_text() const;

  // The word naming this kind in type-mismatch errors ("/name", "bool").
  const char* kind_word() const;
  // False for references, streams and page, page-tree and catalog
  // dictionaries: everything else may go into an object stream.
  bool is_mergeable() const;
  // Replace a value of another kind by an empty container; return it.
  Dictionary& make_dictionary();
  Array& make_array();

  // Structural equality: NaN is unequal to itself, -0 equals 0.
  bool eq(const Object& other) const;
  friend bool operator==(const Object& a, const Object& b) { return a.eq(b); }
  // The structural order; unordered when a NaN decides.
  std::partial_ordering partial_cmp(const Object& other) const;
  // A total order: the partial order where it is defined, and NaN equal to
  // NaN and above every other number where it is not.
  std::weak_ordering cmp(const Object& other) const;

  // Writes PDF syntax at nesting `level` (0: an indirect object's value).
  Result<void> render_to(RenderOut& out) const { return render_to(out, 0); }
  Result<void> render_to(RenderOut& out, std::uint32_t level) const;
  Result<void> render(ByteSink& sink, std::uint32_t level = 0) const;
  // The fast path: appends to a string.
  Result<void> render_append(std::string& out, std::uint32_t level = 0) const;
  // The object's display for logs and error texts.
  std::string fmt_display() const;

 private:
  // Each value is built in place: moving a whole variant in has g++ 12
  // with the sanitizers warn that the other alternatives may be unset.
  template <class T>
  Object(std::in_place_t, T value) : v_(std::in_place_type<T>, std::move(value)) {}
  void destroy_nested();

  Variant v_;
};

// Container members that need Object complete.
inline std::size_t Array::size() const { return items_.size(); }
inline bool Array::empty() const { return items_.empty(); }
inline Object& Array::operator[](std::size_t i) { return items_[i]; }
inline const Object& Array::operator[](std::size_t i) const { return items_[i]; }
inline std::vector<Object>::iterator Array::begin() { return items_.begin(); }
inline std::vector<Object>::iterator Array::end() { return items_.end(); }
inline std::vector<Object>::const_iterator Array::begin() const { return items_.begin(); }
inline std::vector<Object>::const_iterator Array::end() const { return items_.end(); }

inline std::size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline std::vector<Dictionary::Entry>::iterator Dictionary::begin() { return entries_.begin(); }
inline std::vector<Dictionary::Entry>::iterator Dictionary::end() { return entries_.end(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const {
  return entries_.begin();
}
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const {
  return entries_.end();
}

// A string object's raw bytes read as UTF-8 (invalid sequences become
// U+FFFD); no text-string decoding.
Result<std::string> string_from_object(const Object& object);

}  // namespace corvel::cos
