/*
 * Carries document-level entries from a source to the copier's destination in two phases. First
 * each entry is read from the source and deep-copied, which puts its references into the
 * destination's numbering; what cannot be read or copied is mostly dropped quietly. Then the
 * function objects below, nested as the dictionaries are, merge the copies through mutate_path,
 * and errors of this phase are returned. Because of that order, the merging code resolves
 * references against the destination, also those of incoming values.
 */
#include "pdf/copy/catalog_entries.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/lookup/path.h"
#include "cos/mutation/path_mutate.h"
#include "cos/lookup/reference_hops.h"

namespace corvel::pdf {

namespace {

constexpr cos::MutateOptions kCreateIndirect{.create = true, .update = false, .indirect = true};

// The form entries that fields need to be drawn: default resources and
// appearance, quadding, and whether viewers must make the appearances.
// The fields themselves are the caller's: only those of copied pages go.
constexpr std::string_view kFormRenderingKeys[] = {"DA", "DR", "NeedAppearances", "Q"};

// The object behind a chain of references in `resolver`; Null when a fetch
// fails or the chain is longer than the hop limit.
cos::Object resolve_fully(const cos::Resolver& resolver, cos::Object object) {
  for (std::size_t hops = 0; object.as_ref(); ++hops) {
    // The test comes before the fetch, so exactly kMaxReferenceHops fetches are allowed: with a
    // limit of 3, an object that is still a reference after the third becomes Null. This also ends
    // a chain that loops.
    if (hops == kMaxReferenceHops) return cos::Object();
    Result<cos::Object> next = resolver.get_object(*object.as_ref());
    if (!next) return cos::Object();
    object = std::move(*next);
  }
  return object;
}

// The source trailer's /ID as a direct array of two strings, or nothing.
std::optional<cos::Object> direct_id(const cos::Document& source) {
  const cos::Object* stored = source.trailer().get("ID");
  if (stored == nullptr) return std::nullopt;
  cos::Object value = resolve_fully(source, *stored);
  cos::Array* array = value.as_array();
  if (array == nullptr) return std::nullopt;
  // The elements are resolved too, because /ID does not pass through the copier and a source
  // object number would mean something else in the destination.
  for (cos::Object& element : *array) element = resolve_fully(source, std::move(element));
  return value;
}

// Appends the elements of `extra` that the value (made an array) does not
// hold yet, in order.
struct AppendMissing {
  std::vector<cos::Object> extra;
  Result<void> operator()(cos::Document&, cos::Object& value) {
    cos::Array& array = value.make_array();
    for (cos::Object& element : extra) {
      bool present = false;
      // Elements pushed earlier in this loop are compared as well, so repeats within `extra` also
      // collapse: [5 6] extended by [6 7 7] becomes [5 6 7].
      for (const cos::Object& held : array) present = present || held == element;
      if (!present) array.push(std::move(element));
    }
    return ok();
  }
};

std::vector<cos::Object> elements_of(const cos::Document& doc, const cos::Object* value) {
  if (value == nullptr) return {};
  // Only the list itself is resolved; its elements stay as stored, so group references remain
  // references and can be compared as such. A missing value, a failed fetch or a value that is not
  // an array gives an empty list.
  cos::Object resolved = resolve_fully(doc, *value);
  if (cos::Array* array = resolved.as_array()) return std::move(array->items());
  return {};
}

// The default configuration: lists extended, the destination's other keys kept.
struct MergeDefaultConfig {
  cos::Dictionary incoming;
  Result<void> operator()(cos::Document& doc, cos::Object& value) {
    cos::Dictionary* config = value.as_dictionary();
    // With nothing here to extend, the incoming configuration is taken whole, including the keys
    // that a merge would leave out.
    if (config == nullptr || config->empty()) {
      value = cos::Object(std::move(incoming));
      return ok();
    }
    for (std::string_view key : {"ON", "OFF", "Order", "RBGroups"}) {
      std::vector<cos::Object> extra = elements_of(doc, incoming.get(key));
      // Skipping here keeps mutate_path from creating an empty list for a key that the incoming
      // configuration does not fill.
      if (extra.empty()) continue;
      Result<void> merged =
          cos::mutate_path(doc, *config, cos::Path{key}, kCreateIndirect, AppendMissing{std::move(extra)});
      if (!merged) return merged;
    }
    return ok();
  }
};

// Merges an already copied /OCProperties: /OCGs and /D are combined, and other keys are taken only
// where the destination lacks them.
struct MergeOptionalContent {
  cos::Dictionary incoming;
  Result<void> operator()(cos::Document& doc, cos::Object& value) {
    cos::Dictionary* target = value.as_dictionary();
    if (target == nullptr || target->empty()) {
      value = cos::Object(std::move(incoming));
      return ok();
    }
    std::vector<cos::Object> groups = elements_of(doc, incoming.get("OCGs"));
    if (!groups.empty()) {
      Result<void> merged = cos::mutate_path(doc, *target, cos::Path{"OCGs"}, kCreateIndirect,
                                             AppendMissing{std::move(groups)});
      if (!merged) return merged;
    }
    if (const cos::Object* config = incoming.get("D")) {
      // The copied /D may be a reference to an object now in the destination, so it is resolved
      // there before its lists are handed on.
      cos::Object resolved = resolve_fully(doc, *config);
      if (cos::Dictionary* dict = resolved.as_dictionary()) {
        Result<void> merged = cos::mutate_path(doc, *target, cos::Path{"D"}, kCreateIndirect,
                                               MergeDefaultConfig{std::move(*dict)});
        if (!merged) return merged;
      }
    }
    for (auto& [key, entry] : incoming) {
      // These two were dealt with above; an incoming /D that is no dictionary is thereby left out.
      if (key.as_bytes() == "OCGs" || key.as_bytes() == "D") continue;
      if (!target->contains(key.as_bytes())) target->insert(key, std::move(entry));
    }
    return ok();
  }
};

// Null stands for an entry the destination does not have; a value already there stays.
struct SetReferenceIfNull {
  cos::Id id;
  Result<void> operator()(cos::Document&, cos::Object& value) const {
    if (value.is_null()) value = cos::Object(id);
    return ok();
  }
};

// As SetReferenceIfNull, for a whole object. The incoming value is moved out, so one instance
// serves one call.
struct SetIfNull {
  cos::Object incoming;
  Result<void> operator()(cos::Document&, cos::Object& value) {
    if (value.is_null()) value = std::move(incoming);
    return ok();
  }
};

// Adds the names of one resource category that the destination lacks.
struct AddMissingNames {
  // On a name clash the destination's resource stays: /F1 held and /F1, /F2 incoming adds /F2
  // alone.
  cos::Dictionary incoming;
  Result<void> operator()(cos::Document&, cos::Object& value) {
    cos::Dictionary& held = value.make_dictionary();
    for (auto& [name, entry] : incoming) {
      if (!held.contains(name.as_bytes())) held.insert(name, std::move(entry));
    }
    return ok();
  }
};

// The form's rendering entries: what a viewer needs to draw the fields
// that come with the pages. The destination's own entries win; its /DR
// gains the names it lacks, and /NeedAppearances true is kept true. A
// form without /Fields is not a form, so a new one starts with an empty
// list that the caller fills with the fields of its pages.
struct MergeForm {
  cos::Dictionary incoming;
  Result<void> operator()(cos::Document& doc, cos::Object& value) {
    cos::Dictionary& form = value.make_dictionary();
    if (!form.contains("Fields")) form.insert(cos::Name::from_bytes("Fields"), cos::Object(cos::Array()));
    for (auto& [key, entry] : incoming) {
      const std::string_view name = key.as_bytes();
      // Without a /DR of its own the form takes the incoming one as it is, be it a reference or a
      // dictionary.
      if (name == "DR" && !form.contains("DR")) {
        form.insert(key, std::move(entry));
      } else if (name == "DR") {
        // Otherwise the two are merged one category at a time, at paths such as /DR /Font, so that
        // a category present on both sides gains names instead of being replaced. Categories that
        // do not resolve to a dictionary are passed over.
        cos::Object resources = resolve_fully(doc, entry);
        cos::Dictionary* categories = resources.as_dictionary();
        if (categories == nullptr) continue;
        for (auto& [category, names] : *categories) {
          cos::Object list = resolve_fully(doc, names);
          cos::Dictionary* dict = list.as_dictionary();
          if (dict == nullptr) continue;
          Result<void> merged =
              cos::mutate_path(doc, form, cos::Path{"DR", category.as_bytes()}, kCreateIndirect,
                               AddMissingNames{std::move(*dict)});
          if (!merged) return merged;
        }
      } else if (name == "NeedAppearances") {
        // Only true is carried over. An incoming false neither overrides the destination's entry
        // nor is stored where there is none.
        if (resolve_fully(doc, entry).as_bool().value_or(false)) {
          form.set("NeedAppearances", cos::Object::boolean(true));
        }
      } else if (!form.contains(name)) {
        form.insert(key, std::move(entry));
      }
    }
    return ok();
  }
};

// Applies the copied entries to the destination's /Root. Each part is guarded by a test for
// emptiness, so a source without an entry does not make an empty one appear in the destination.
struct MergeCatalog {
  std::vector<cos::Object> intents;
  cos::Dictionary optional_content;
  cos::Dictionary form;
  cos::Object metadata;
  Result<void> operator()(cos::Document& doc, cos::Object& value) {
    cos::Dictionary& catalog = value.make_dictionary();
    if (!intents.empty()) {
      Result<void> appended = cos::mutate_path(
          doc, catalog, cos::Path{"OutputIntents"}, kCreateIndirect,
          [this](cos::Document&, cos::Object& held) -> Result<void> {
            cos::Array& array = held.make_array();
            // Unlike optional content groups, intents are appended without looking for equals, so
            // a second copy from the same source appends them again.
            for (cos::Object& intent : intents) array.push(std::move(intent));
            return ok();
          });
      if (!appended) return appended;
    }
    if (!optional_content.empty()) {
      Result<void> merged = cos::mutate_path(doc, catalog, cos::Path{"OCProperties"},
                                             kCreateIndirect,
                                             MergeOptionalContent{std::move(optional_content)});
      if (!merged) return merged;
    }
    if (!form.empty()) {
      Result<void> merged =
          cos::mutate_path(doc, catalog, cos::Path{"AcroForm"}, kCreateIndirect, MergeForm{std::move(form)});
      if (!merged) return merged;
    }
    // Only a reference is accepted here; metadata in another form is not put into the catalog.
    if (const std::optional<cos::Id> id = metadata.as_ref()) {
      return cos::mutate_path(doc, catalog, cos::Path{"Metadata"}, kCreateIndirect,
                              SetReferenceIfNull{*id});
    }
    return ok();
  }
};

}  // namespace

Result<cos::Object> copy_catalog_entries(const cos::Document& source, ObjectCopier& copier) {
  Result<cos::Dictionary> read = cos::get_path<cos::Dictionary>(source, source.trailer(),
                                                                cos::Path{"Root"});
  // A catalog that cannot be read counts as empty: the lookups below then find nothing, while /ID,
  // which lives in the trailer, is still considered.
  const cos::Dictionary catalog = read ? std::move(*read) : cos::Dictionary();

  const cos::Object* stored_metadata = catalog.get("Metadata");
  const cos::Object metadata = stored_metadata != nullptr ? *stored_metadata : cos::Object();
  // The copier rewrites its argument in place, so it works on a second object and `metadata` keeps
  // the source's own reference for the return value.
  cos::Object copied_metadata = metadata;
  // A metadata stream that cannot be copied is left behind; the pages still go.
  (void)copier.deep_copy(copied_metadata);

  std::vector<cos::Object> intents;
  if (catalog.contains("OutputIntents")) {
    Result<cos::Array> read_intents =
        cos::get_path<cos::Array>(source, catalog, cos::Path{"OutputIntents"});
    if (read_intents) {
      for (cos::Object& intent : *read_intents) {
        // Intents are copied one by one, so a failing one is dropped without losing the rest.
        if (copier.deep_copy(intent)) intents.push_back(std::move(intent));
      }
    }
  }
  cos::Dictionary optional_content;
  if (catalog.contains("OCProperties")) {
    Result<cos::Dictionary> read_oc =
        cos::get_path<cos::Dictionary>(source, catalog, cos::Path{"OCProperties"});
    if (read_oc) {
      for (auto& [key, entry] : *read_oc) {
        // Here the unit of failure is the key: if /D cannot be copied, /OCGs still goes.
        if (copier.deep_copy(entry)) optional_content.insert(key, std::move(entry));
      }
    }
  }

  cos::Dictionary form;
  if (catalog.contains("AcroForm")) {
    Result<cos::Dictionary> read_form =
        cos::get_path<cos::Dictionary>(source, catalog, cos::Path{"AcroForm"});
    if (read_form) {
      // Picking the keys by name before copying keeps /Fields out, and with it the fields of pages
      // that are not being copied.
      for (std::string_view key : kFormRenderingKeys) {
        cos::Object* entry = read_form->get_mut(key);
        if (entry != nullptr && copier.deep_copy(*entry)) {
          form.insert(cos::Name::from_bytes(key), std::move(*entry));
        }
      }
    }
  }

  cos::Document& destination = copier.destination();
  // From here on errors are returned, since they concern the destination and no longer a source
  // entry that could be left behind.
  Result<void> merged = destination.mutate_path(
      cos::Path{"Root"}, kCreateIndirect,
      MergeCatalog{std::move(intents), std::move(optional_content), std::move(form),
                   copied_metadata});
  if (!merged) return std::move(merged).error();

  if (std::optional<cos::Object> id = direct_id(source)) {
    Result<void> set =
        destination.mutate_path(cos::Path{"ID"}, kCreateIndirect, SetIfNull{std::move(*id)});
    if (!set) return std::move(set).error();
  }
  // The value is still in the source's numbering. RunCopy relies on this: it sets the reference on
  // a page before the deep copy, which then translates it along with the rest of the page.
  return metadata;
}

}  // namespace corvel::pdf
