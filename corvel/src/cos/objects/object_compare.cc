// Equality and order of objects, walked with an explicit stack so that
// deeply nested values cannot overflow the call stack.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "cos/objects/object.h"

namespace corvel::cos {
namespace {

// Eq may answer as soon as sizes differ, since any nonzero result means unequal. Partial and Total
// must find the first real difference, and they differ in how they treat NaN.
enum class Mode { Eq, Partial, Total };

std::partial_ordering compare_bytes(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // An empty view may have a null data pointer, which memcmp must not be given. Bytes compare as
  // unsigned, so 0x80 sorts after 0x7f.
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? std::partial_ordering::less : std::partial_ordering::greater;
  // With a common prefix the shorter one comes first: "ab" is less than "abc".
  return a.size() <=> b.size();
}

// Outside Total mode a NaN gives unordered, which is neither equal to zero nor less nor greater.
// In Total mode, NaN against 1 compares true with false and gives greater.
std::partial_ordering compare_numbers(double a, double b, Mode mode) {
  if (mode == Mode::Total && (std::isnan(a) || std::isnan(b))) {
    // NaN equals NaN and sits above every other number: a consistent answer
    // where the partial order has none.
    return std::isnan(a) <=> std::isnan(b);
  }
  return a <=> b;
}

// One deferred step. `type` decides what the untyped pointers refer to: Objects for Pair, Names
// for Keys, nothing for Verdict, which carries a result worked out earlier. The pointers borrow
// from the compared values, which must not change during a run.
struct Task {
  enum class Type { Pair, Keys, Verdict } type;
  const void* a = nullptr;
  const void* b = nullptr;
  std::partial_ordering verdict = std::partial_ordering::equivalent;
};

// Depth-first comparison whose stack holds the steps still to do, the next one on top. A run that
// stops early leaves steps behind, so use a fresh Comparer for each comparison.
class Comparer {
 public:
  explicit Comparer(Mode mode) : mode_(mode) {}

  std::partial_ordering run(const Object& a, const Object& b) {
    std::partial_ordering r = node(a, b);
    // The first result other than equivalent ends the walk, and that includes unordered, because
    // unordered == 0 is false.
    while (r == 0 && !stack_.empty()) {
      const Task t = stack_.back();
      stack_.pop_back();
      switch (t.type) {
        case Task::Type::Verdict:
          r = t.verdict;
          break;
        case Task::Type::Keys:
          r = static_cast<const Name*>(t.a)->cmp(*static_cast<const Name*>(t.b));
          break;
        case Task::Type::Pair:
          r = node(*static_cast<const Object*>(t.a), *static_cast<const Object*>(t.b));
          break;
      }
    }
    return r;
  }

 private:
  // Compares two nodes; children are queued rather than visited.
  std::partial_ordering node(const Object& a, const Object& b) {
    // Kinds compare by their place in the enum, so a HexString and a ParensString with the same
    // bytes are unequal. Past this line both sides hold the same variant, which the dereferences
    // below rely on.
    if (a.kind() != b.kind()) return a.kind() <=> b.kind();
    switch (a.kind()) {
      case Object::Kind::Name:
        return a.as_name()->cmp(*b.as_name());
      case Object::Kind::HexString:
      case Object::Kind::ParensString:
        return compare_bytes(*a.as_string_bytes(), *b.as_string_bytes());
      case Object::Kind::Number:
        return compare_numbers(*a.as_number(), *b.as_number(), mode_);
      case Object::Kind::Ref:
        return *a.as_ref() <=> *b.as_ref();
      case Object::Kind::Array:
        return queue_array(*a.as_array(), *b.as_array());
      case Object::Kind::Dictionary:
        return queue_dict(*a.as_dictionary(), *b.as_dictionary());
      case Object::Kind::Stream:
        return queue_stream(*a.as_stream(), *b.as_stream());
      default:
        // Null, True and False carry no data, so equal kinds mean equal values.
        return std::partial_ordering::equivalent;
    }
  }

  std::partial_ordering queue_array(const Array& a, const Array& b) {
    const std::partial_ordering sizes = a.size() <=> b.size();
    if (mode_ == Mode::Eq && sizes != 0) return sizes;
    // Pushed first and so popped last: length matters only when all shared elements are equal. [1,
    // 5] against [2] is less because 1 < 2, while [1] against [1, 0] is less by this verdict.
    stack_.push_back({Task::Type::Verdict, nullptr, nullptr, sizes});
    // Runs backwards so that element 0 ends on top and is compared first.
    for (std::size_t i = std::min(a.size(), b.size()); i-- > 0;) {
      stack_.push_back({Task::Type::Pair, &a[i], &b[i]});
    }
    return std::partial_ordering::equivalent;
  }

  std::partial_ordering queue_dict(const Dictionary& a, const Dictionary& b) {
    const std::partial_ordering sizes = a.size() <=> b.size();
    if (mode_ == Mode::Eq && sizes != 0) return sizes;
    stack_.push_back({Task::Type::Verdict, nullptr, nullptr, sizes});
    const auto& ea = a.entries();
    const auto& eb = b.entries();
    for (std::size_t i = std::min(ea.size(), eb.size()); i-- > 0;) {
      stack_.push_back({Task::Type::Pair, &ea[i].second, &eb[i].second});
      // Pushed after its value so that it is popped before it. The order is key 0, value 0, key 1
      // and so on: a first key that differs decides, whatever the values are.
      stack_.push_back({Task::Type::Keys, &ea[i].first, &eb[i].first});
    }
    return std::partial_ordering::equivalent;
  }

  std::partial_ordering queue_stream(const Stream& a, const Stream& b) {
    // Lies beneath everything queue_dict pushes, so the source decides only between streams with
    // equal dictionaries.
    stack_.push_back({Task::Type::Verdict, nullptr, nullptr, compare_sources(a.source, b.source)});
    return queue_dict(a.dictionary, b.dictionary);
  }

  // File data first, then data in memory, then data in another file (by
  // file, then place).
  static std::partial_ordering compare_sources(const StreamSource& a, const StreamSource& b) {
    const std::size_t ka = a.variant().index();
    const std::size_t kb = b.variant().index();
    if (ka != kb) return ka <=> kb;
    if (a.is_file()) return a.as_file()->offset <=> b.as_file()->offset;
    if (const StreamSource::Elsewhere* ea = a.as_elsewhere()) {
      const StreamSource::Elsewhere* eb = b.as_elsewhere();
      // std::less gives a consistent order for pointers to unrelated objects, which the built-in <
      // does not promise. The order follows addresses, so it can differ from one run of the
      // program to the next.
      const std::less<const StreamDataFile*> before;
      if (ea->file != eb->file) {
        return before(ea->file.get(), eb->file.get()) ? std::partial_ordering::less
                                                      : std::partial_ordering::greater;
      }
      if (ea->offset != eb->offset) return ea->offset <=> eb->offset;
      if (ea->length != eb->length) return ea->length <=> eb->length;
      return ea->framed <=> eb->framed;
    }
    // Elsewhere and File have returned above, and both indexes are equal, so both sides are in
    // memory here.
    return compare_bytes(a.as_memory()->bytes, b.as_memory()->bytes);
  }

  Mode mode_;
  std::vector<Task> stack_;
};

}  // namespace

bool Object::eq(const Object& other) const { return Comparer(Mode::Eq).run(*this, other) == 0; }

std::partial_ordering Object::partial_cmp(const Object& other) const {
  return Comparer(Mode::Partial).run(*this, other);
}

std::weak_ordering Object::cmp(const Object& other) const {
  // Total mode keeps NaN from making numbers unordered, which the three-way mapping below needs,
  // as it has no case for unordered.
  const std::partial_ordering r = Comparer(Mode::Total).run(*this, other);
  if (r < 0) return std::weak_ordering::less;
  if (r > 0) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

}  // namespace corvel::cos
