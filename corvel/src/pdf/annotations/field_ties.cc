#include "pdf/annotations/field_ties.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "logging/log.h"
#include "pdf/annotations/form_fields.h"

namespace corvel::pdf {

namespace {

constexpr std::string_view kLog = "corvel::pdf::forms";

// The value behind one reference; Null when it cannot be fetched, as a
// damaged part of a form is passed over, not an error.
cos::Object fetched_entry_or_null(const cos::Document& doc, const cos::Object* value) {
  if (value == nullptr) return cos::Object();
  const std::optional<cos::Id> id = value->as_ref();
  if (!id) return *value;
  Result<cos::Object> object = doc.get_object(*id);
  return object ? std::move(*object) : cos::Object();
}

// A /Parent that names nothing: absent, null, or a reference to no object.
bool lacks_parent(const cos::Document& doc, const cos::Dictionary& node) {
  const cos::Object* parent = node.get("Parent");
  if (parent == nullptr || parent->is_null()) return true;
  const std::optional<cos::Id> id = parent->as_ref();
  if (!id) return false;
  Result<bool> null = doc.is_null_object(*id);
  return null && *null;
}

// A node still to visit: its reference, the field whose /Kids named it
// (none for the top), and its depth.
struct FormStep {
  cos::Id node;
  std::optional<cos::Id> field;
  std::size_t depth = 0;
};

}  // namespace

FieldTies FieldTies::read(const cos::Document& doc) {
  FieldTies ties;
  const cos::Object catalog = fetched_entry_or_null(doc, doc.trailer().get("Root"));
  const cos::Dictionary* catalog_dict = catalog.as_dictionary();
  if (catalog_dict == nullptr) return ties;
  const cos::Object form = fetched_entry_or_null(doc, catalog_dict->get("AcroForm"));
  const cos::Dictionary* form_dict = form.as_dictionary();
  if (form_dict == nullptr) return ties;
  const cos::Object fields = fetched_entry_or_null(doc, form_dict->get("Fields"));
  const cos::Array* top = fields.as_array();
  if (top == nullptr) return ties;

  // Depth first with an explicit stack: the kids of a node are pushed last
  // to first, so they are visited in /Kids order, each subtree before the
  // next kid, as a recursive walk would meet them.
  std::size_t met = 0;
  std::vector<FormStep> pending;
  const auto push_all = [&](const cos::Array& list, std::optional<cos::Id> field,
                            std::size_t depth) {
    for (std::size_t i = list.size(); i-- > 0;) {
      const std::optional<cos::Id> id = list[i].as_ref();
      if (!id) continue;
      if (met == kMaxFormReferences) return false;
      ++met;
      pending.push_back(FormStep{*id, field, depth});
    }
    return true;
  };
  bool complete = push_all(*top, std::nullopt, 0);
  std::set<cos::Id> visited;
  while (complete && !pending.empty()) {
    const FormStep step = pending.back();
    pending.pop_back();
    if (!visited.insert(step.node).second) continue;
    const cos::Object reference(step.node);
    const cos::Object node = fetched_entry_or_null(doc, &reference);
    const cos::Dictionary* dict = node.as_dictionary();
    if (dict == nullptr) continue;
    if (step.field && lacks_parent(doc, *dict)) ties.parents_.emplace(step.node, *step.field);
    if (step.depth + 1 >= kMaxFieldDepth) continue;
    const cos::Object kids = fetched_entry_or_null(doc, dict->get("Kids"));
    if (const cos::Array* list = kids.as_array())
      complete = push_all(*list, step.node, step.depth + 1);
  }
  if (!complete) {
    logging::warn(kLog, "The form names more than " + std::to_string(kMaxFormReferences) +
                            " fields and widgets; the rest are not searched for widgets "
                            "that lack their /Parent");
  }
  return ties;
}

std::optional<cos::Id> FieldTies::find_parent(cos::Id node) const {
  const auto it = parents_.find(node);
  if (it == parents_.end()) return std::nullopt;
  return it->second;
}

bool FieldTies::tie(cos::Id id, cos::Dictionary& node) const {
  const std::optional<cos::Id> field = find_parent(id);
  if (!field) return false;
  node.set("Parent", cos::Object(*field));
  return true;
}

}  // namespace corvel::pdf
