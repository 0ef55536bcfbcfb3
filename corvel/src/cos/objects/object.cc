/*
 * Gives PDF objects their value behaviour: deep copy, assignment, destruction, typed access and
 * conversion. Copy and destruction share one technique. A helper handles a single level and puts
 * the nested containers it meets on a vector, and the caller pops that vector until it is empty,
 * so nesting depth costs heap memory rather than call stack. Copy assignment is built on the copy
 * constructor and move assignment, and move assignment leaves the old value to the destructor. The
 * consuming conversions move or read the held variant, or report a type mismatch that names what
 * was found.
 */
#include "cos/objects/object.h"

#include <cmath>

#include "cos/objects/text_string.h"
#include "numbers/saturate.h"
#include "text/utf8.h"

namespace corvel::cos {
namespace {

bool is_nonempty_container(const Object& o) {
  if (const Array* a = o.as_array()) return !a->empty();
  if (const Dictionary* d = o.as_dictionary()) return !d->empty();
  // A stream counts even when its dictionary is empty, since it owns a heap object that a plain
  // variant copy cannot duplicate.
  return o.as_stream() != nullptr;
}

// Moves every child of `o` that holds further objects onto `out`, so that
// destroying `o` afterwards does not descend.
void take_children(Object& o, std::vector<Object>& out) {
  auto take = [&out](Object& child) {
    // The moved-from child stays in its parent as an emptied container, so the parent keeps its
    // size and no iterator is disturbed. Scalars and empty containers stay where they are and die
    // with the parent.
    if (is_nonempty_container(child)) out.push_back(std::move(child));
  };
  if (Array* a = o.as_array()) {
    for (Object& child : *a) take(child);
  } else if (Dictionary* d = o.as_dictionary()) {
    for (auto& entry : *d) take(entry.second);
  } else if (Stream* s = o.as_stream()) {
    for (auto& entry : s->dictionary) take(entry.second);
  }
}

// Read-only test that lets a flat container be destroyed without building a work list. It also
// ends the chain: once take_children has emptied an object, its destructor finds nothing here and
// returns.
bool has_nested(const Object& o) {
  auto nested = [](const Object& child) { return is_nonempty_container(child); };
  if (const Array* a = o.as_array()) {
    for (const Object& child : *a) {
      if (nested(child)) return true;
    }
  } else if (const Dictionary* d = o.as_dictionary()) {
    for (const auto& entry : *d) {
      if (nested(entry.second)) return true;
    }
  } else if (const Stream* s = o.as_stream()) {
    for (const auto& entry : s->dictionary) {
      if (nested(entry.second)) return true;
    }
  }
  return false;
}

// One pending copy: the children of `dst` are placeholders to fill from `src`.
struct CopyTask {
  const Object* src;
  Object* dst;
};

// Copies `src` into `dst` except for nested containers, whose places are
// filled with Null and queued.
void copy_shallow(const Object& src, Object& dst, std::vector<CopyTask>& tasks) {
  auto child = [&tasks](const Object& s, Object& d) {
    if (is_nonempty_container(s)) {
      // The task keeps raw addresses, so the destination must already have its final size and
      // place. Growing that container later would leave the pointer dangling.
      tasks.push_back({&s, &d});
    } else {
      // Assignment re-enters the copy constructor, but a leaf or an empty container queues
      // nothing, so this goes one level deep and no further.
      d = s;
    }
  };
  auto copy_dict = [&child](const Dictionary& s, Dictionary& d) {
    std::vector<Dictionary::Entry> entries;
    entries.reserve(s.size());
    // Keys are copied first with Null values, so that the entry vector is complete before the
    // address of a value is taken.
    for (const auto& entry : s) entries.emplace_back(entry.first, Object());
    d = Dictionary::from_entries(std::move(entries));
    auto out = d.begin();
    // The source is already sorted with unique keys, so from_entries keeps the order and count,
    // and both iterators stay on the same key.
    for (const auto& entry : s) child(entry.second, (out++)->second);
  };
  if (const Array* a = src.as_array()) {
    Array& out = dst.make_array();
    // Resizing before the loop fixes the element addresses that child() may queue.
    out.items().resize(a->size());
    for (std::size_t i = 0; i < a->size(); ++i) child((*a)[i], out[i]);
  } else if (const Dictionary* d = src.as_dictionary()) {
    copy_dict(*d, dst.make_dictionary());
  } else if (const Stream* s = src.as_stream()) {
    Stream copy;
    copy.source = s->source;
    // The stream is put in its heap place before its dictionary is filled, because the queued
    // pointers must refer to the dictionary that dst owns.
    dst = Object::from_stream(std::move(copy));
    copy_dict(s->dictionary, dst.as_stream()->dictionary);
  } else {
    // Scalars are copied here. A stream object whose pointer has been moved away also arrives
    // here, as as_stream() gives null for it, and is copied as Null.
    dst.variant() = std::visit(
        [](const auto& v) -> Object::Variant {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::unique_ptr<Stream>>) {
            return Null{};  // handled above
          } else {
            return v;
          }
        },
        src.variant());
  }
}

template <class T>
Result<T> mismatch(const char* expected, const Object& found) {
  return Error::pdf(PdfError::type_mismatch(expected, found.kind_word()));
}

}  // namespace

std::string Id::to_string() const {
  return std::to_string(index) + " " + std::to_string(generation) + " R";
}

Object Object::from_stream(Stream stream) {
  return Object(std::in_place, std::make_unique<Stream>(std::move(stream)));
}

// Starts as Null so that copy_shallow can replace it by the right container. Tasks are taken last
// in, first out; the order does not matter, since each fills a separate placeholder. For [1, [2]]
// the first call writes [1, null] and queues [2], and the loop then fills the second place.
Object::Object(const Object& other) : v_(Null{}) {
  std::vector<CopyTask> tasks;
  copy_shallow(other, *this, tasks);
  while (!tasks.empty()) {
    const CopyTask task = tasks.back();
    tasks.pop_back();
    copy_shallow(*task.src, *task.dst, tasks);
  }
}

Object& Object::operator=(const Object& other) {
  // The full copy exists before the old value is touched, so `other` may be a descendant of this
  // object, and a copy that throws leaves this object unchanged.
  if (this != &other) *this = Object(other);
  return *this;
}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    // The old value goes through the destructor's explicit stack.
    Object old(std::move(*this));
    // `other` may live inside the old value. Moving a container keeps its elements at their
    // addresses, so `other` is still valid here; `old` is destroyed after this line.
    v_ = std::move(other.v_);
  }
  return *this;
}

void Object::destroy_nested() {
  if (!has_nested(*this)) return;
  std::vector<Object> pending;
  take_children(*this, pending);
  while (!pending.empty()) {
    // Moved to a local before take_children pushes, because growth of `pending` would invalidate a
    // reference to its last element. For [[1, [2]], 3], the first round holds [1, [2]] and pushes
    // [2], and the second holds [2] and pushes nothing.
    Object o = std::move(pending.back());
    pending.pop_back();
    take_children(o, pending);
  }
}

const std::string* Object::as_string_bytes() const {
  if (const auto* h = as_hex_string()) return &h->s;
  if (const auto* p = as_parens_string()) return &p->s;
  return nullptr;
}

std::optional<bool> Object::as_bool() const {
  // The optional tells "not a boolean" apart from false, so callers must test the optional before
  // its value.
  if (kind() == Kind::True) return true;
  if (kind() == Kind::False) return false;
  return std::nullopt;
}

std::optional<double> Object::as_number() const {
  if (const cos::Number* n = std::get_if<cos::Number>(&v_)) return n->value;
  return std::nullopt;
}

std::optional<Id> Object::as_ref() const {
  if (const Id* id = std::get_if<Id>(&v_)) return *id;
  return std::nullopt;
}

const Stream* Object::as_stream() const {
  const auto* p = std::get_if<std::unique_ptr<Stream>>(&v_);
  return p != nullptr ? p->get() : nullptr;
}

Stream* Object::as_stream() {
  auto* p = std::get_if<std::unique_ptr<Stream>>(&v_);
  return p != nullptr ? p->get() : nullptr;
}

Result<double> Object::into_f64() && {
  if (auto n = as_number()) return *n;
  return mismatch<double>("number", *this);
}

Result<std::uint64_t> Object::into_u64() && {
  if (auto n = as_number()) return saturating_cast<std::uint64_t>(*n);
  return mismatch<std::uint64_t>("number", *this);
}

Result<std::uint32_t> Object::into_u32() && {
  if (auto n = as_number()) return saturating_cast<std::uint32_t>(*n);
  return mismatch<std::uint32_t>("number", *this);
}

Result<Id> Object::into_id() && {
  if (auto id = as_ref()) return *id;
  return mismatch<Id>("indirect reference", *this);
}

Result<Name> Object::into_name() && {
  // The name is moved out, so the object should not be read for its value after success. On a
  // mismatch nothing has been moved.
  if (Name* n = std::get_if<Name>(&v_)) return std::move(*n);
  return mismatch<Name>("Name", *this);
}

Result<Array> Object::into_array() && {
  if (Array* a = as_array()) return std::move(*a);
  return mismatch<Array>("Array", *this);
}

Result<Dictionary> Object::into_dictionary() && {
  if (Dictionary* d = as_dictionary()) return std::move(*d);
  return mismatch<Dictionary>("Dictionary", *this);
}

Result<std::string> Object::into_text() const {
  if (const Name* n = as_name()) return utf8_lossy(n->as_bytes());
  if (const std::string* s = as_string_bytes()) return decode_text_string(*s);
  return mismatch<std::string>("Name or ParensString or HexString", *this);
}

Result<std::string> string_from_object(const Object& object) {
  // Unlike into_text, this refuses names and does not apply the text string decoding.
  if (const std::string* s = object.as_string_bytes()) return utf8_lossy(*s);
  return mismatch<std::string>("string", object);
}

const char* Object::kind_word() const {
  // Indexed by the variant index, so the words must stay in the order of Kind. Both string kinds
  // share one word, as do True and False.
  static constexpr const char* kWords[] = {"/name",      "string", "string",
                                           "null",       "bool",   "bool",
                                           "number",     "array",  "indirect reference",
                                           "dictionary", "stream"};
  return kWords[v_.index()];
}

bool Object::is_mergeable() const {
  if (kind() == Kind::Ref || kind() == Kind::Stream) return false;
  const Dictionary* d = as_dictionary();
  if (d == nullptr) return true;
  const Object* type = d->get("Type");
  const Name* name = type != nullptr ? type->as_name() : nullptr;
  // A dictionary whose Type is absent or is not a direct name counts as mergeable; a reference
  // there is not followed.
  if (name == nullptr) return true;
  return *name != "Page" && *name != "Pages" && *name != "Catalog";
}

Dictionary& Object::make_dictionary() {
  // An existing dictionary is kept with its entries; a value of another kind is discarded.
  if (!as_dictionary()) *this = Object(Dictionary());
  return *as_dictionary();
}

Array& Object::make_array() {
  if (!as_array()) *this = Object(Array());
  return *as_array();
}

Array::Array(std::vector<Object> items) : items_(std::move(items)) {}
Array::Array(std::initializer_list<Object> items) : items_(items) {}

void Array::push(Object object) { items_.push_back(std::move(object)); }

// `i` may equal size(), which appends; it is not checked against larger values.
void Array::insert(std::size_t i, Object object) {
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(i), std::move(object));
}

Object Array::remove(std::size_t i) {
  // Taken out before erase, which shifts the later elements down over this place. `i` must be
  // below size().
  Object out = std::move(items_[i]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  return out;
}

bool operator==(const Array& a, const Array& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i].eq(b[i])) return false;
  }
  return true;
}

}  // namespace corvel::cos
