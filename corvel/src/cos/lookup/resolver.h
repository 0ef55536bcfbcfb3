#pragma once
// Turning an indirect reference into its object, for code below the document
// store (stream readers, array readers, typed lookups). The document
// implements it; NullResolver stands in where no document exists yet.
// Resolution is one level deep: an object fetched for a reference is handed
// back as it is, even when it is itself a reference.

#include <optional>

#include "cos/objects/object.h"
#include "errors/result.h"

namespace corvel::cos {

// The result of resolve_ref: the object passed in (borrowed, no copy) or an
// object fetched for a reference (owned).
class Resolved {
 public:
  static Resolved borrowed(const Object& object) { return Resolved(&object); }
  static Resolved owned(Object object) { return Resolved(std::move(object)); }

  bool is_borrowed() const { return borrowed_ != nullptr; }
  const Object& get() const { return borrowed_ != nullptr ? *borrowed_ : *owned_; }
  const Object& operator*() const { return get(); }
  const Object* operator->() const { return &get(); }
  // The object by value (a copy when borrowed).
  Object take() && { return borrowed_ != nullptr ? *borrowed_ : std::move(*owned_); }

 private:
  explicit Resolved(const Object* b) : borrowed_(b) {}
  explicit Resolved(Object o) : owned_(std::move(o)) {}

  const Object* borrowed_ = nullptr;
  std::optional<Object> owned_;
};

class Resolver {
 public:
  virtual ~Resolver() = default;
  // The object with identifier `id`.
  virtual Result<Object> get_object(Id id) const = 0;
  // A reference is replaced by its object; anything else comes back as is.
  virtual Result<Object> resolve(Object object) const;
  // Anything but a reference comes back borrowed; a reference's object owned.
  virtual Result<Resolved> resolve_ref(const Object& object) const;
  // Whether the object with identifier `id` is null (the file lacks it, or
  // it is null itself); a resolver that holds the object says so without
  // a copy.
  virtual Result<bool> is_null_object(Id id) const;
};

// Resolves every reference to Null; never fails.
class NullResolver final : public Resolver {
 public:
  Result<Object> get_object(Id id) const override;
};

}  // namespace corvel::cos
