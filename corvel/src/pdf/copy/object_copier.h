#pragma once
// Copying objects from one document into another: an object is copied with
// everything it refers to, every source object once per copier, under new
// numbers of the destination, and every reference rewritten to the copy.
// Two resolvers feed the copier: one through which a stream's data still in
// the source file stay there, named in the file for the copy (read when the
// copy is written, never held), and one through which pages and page-tree nodes that are not
// being copied read as null, so that a link or an annotation's /P never
// drags a whole source page tree along. A third hands out the form nodes
// that their field names in /Kids alone with /Parent set, so that a copied
// widget brings its field, name and value along.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cos/objects/object.h"
#include "cos/lookup/resolver.h"
#include "cos/document/document.h"
#include "errors/result.h"
#include "pdf/annotations/field_ties.h"

namespace corvel::pdf {

// Document::get_object, with the data of a stream still in the file made to
// travel with it (Document::carry_stream).
Result<cos::Object> fetch_carried(const cos::Document& source, cos::Id id);

class CarryingResolver final : public cos::Resolver {
 public:
  explicit CarryingResolver(const cos::Document& source) : source_(source) {}
  Result<cos::Object> get_object(cos::Id id) const override { return fetch_carried(source_, id); }

 private:
  const cos::Document& source_;
};

// Reads pages and page-tree nodes as null: the pages listed as excluded and
// every dictionary whose /Type is /Page or /Pages. Pages that are copied
// never reach it, as the copier maps them to their copies beforehand.
class PageFilterResolver final : public cos::Resolver {
 public:
  PageFilterResolver(const cos::Resolver& inner, std::vector<cos::Id> page_ids)
      : inner_(inner), page_ids_(std::move(page_ids)) {}

  // Page `index` of page_ids reads as null; an index beyond the list is ignored.
  void exclude_page(std::uint64_t index);
  Result<cos::Object> get_object(cos::Id id) const override;

 private:
  static std::uint64_t key(cos::Id id) {
    return (std::uint64_t{id.index} << 16) | std::uint64_t{id.generation};
  }

  const cos::Resolver& inner_;
  std::vector<cos::Id> page_ids_;
  std::unordered_set<std::uint64_t> excluded_;
};

// Sets the missing /Parent of every node that `ties` holds as it is fetched.
class FieldTieResolver final : public cos::Resolver {
 public:
  FieldTieResolver(const cos::Resolver& inner, const FieldTies& ties) : inner_(inner), ties_(ties) {}
  Result<cos::Object> get_object(cos::Id id) const override;

 private:
  const cos::Resolver& inner_;
  const FieldTies& ties_;
};

class ObjectCopier {
 public:
  ObjectCopier(const cos::Resolver& source, cos::Document& destination)
      : source_(source), destination_(destination) {}

  // Rewrites the references in `object` in place and stores every source
  // object they reach, once, in the destination. The object itself is not
  // stored. Numbers are given in the order references are first met. A
  // fetch error ends the copy; what was stored stays, and so does the map.
  Result<void> deep_copy(cos::Object& object);

  // Later references to `source` name `copy` and `source` is not fetched:
  // the caller stores that object itself (copied pages).
  void map_to(cos::Id source, cos::Id copy) { map_[key(source)] = copy; }
  std::optional<cos::Id> find_copy(cos::Id source) const;

  cos::Document& destination() { return destination_; }
  const cos::Resolver& source() const { return source_; }

 private:
  static std::uint64_t key(cos::Id id) {
    return (std::uint64_t{id.index} << 16) | std::uint64_t{id.generation};
  }
  // Maps the references in `object`, queueing the source objects met first.
  void rewrite(cos::Object& object, std::vector<cos::Id>& pending);

  const cos::Resolver& source_;
  cos::Document& destination_;
  std::unordered_map<std::uint64_t, cos::Id> map_;
};

}  // namespace corvel::pdf
