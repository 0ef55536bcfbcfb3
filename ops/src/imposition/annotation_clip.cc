#include "imposition/annotation_clip.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "documents/page_copy.h"
#include "pdf/annotations/appearance_fit.h"
#include "pdf/geometry/geometry_objects.h"

namespace ops {
namespace {

using corvel::cos::Dictionary;
using corvel::cos::Document;
using corvel::cos::Id;
using corvel::cos::Object;

bool is_popup(const Dictionary& annotation) {
  const Object* subtype = annotation.get("Subtype");
  return subtype != nullptr && subtype->as_name() != nullptr &&
         subtype->as_name()->as_bytes() == "Popup";
}

std::optional<Id> reference_at(const Dictionary& annotation, std::string_view key) {
  const Object* value = annotation.get(key);
  return value != nullptr ? value->as_ref() : std::nullopt;
}

// One /AP entry (a stream, or a dictionary of states) with each of its
// streams cut; `done` keeps a stream named twice to one new form.
Object cut_entry(Document& doc, const Object& entry, const Rectangle& rect, const Rectangle& cut,
                 std::map<Id, Id>& done) {
  const auto cut_one = [&](const Object& value) -> Object {
    const std::optional<Id> old = value.as_ref();
    if (!old) return value;
    if (const auto found = done.find(*old); found != done.end()) return Object(found->second);
    // A form that shows the appearance as readers fit it onto `rect`, cut
    // to `cut`; none when it is no stream.
    const std::optional<Id> made = corvel::pdf::redrawn_appearance(doc, *old, rect, cut);
    if (!made) return value;
    done.emplace(*old, *made);
    return Object(*made);
  };
  const Object resolved = resolve_or_null(doc, entry);
  if (resolved.as_stream() != nullptr) return cut_one(entry);
  const Dictionary* states = resolved.as_dictionary();
  if (states == nullptr) return entry;
  Dictionary cut_states;
  for (const auto& [state, value] : *states) cut_states.insert(state, cut_one(value));
  return Object(std::move(cut_states));
}

}  // namespace

std::vector<bool> shown_annotations(std::span<PlacedAnnotation> annotations,
                                    std::span<const Rectangle> clips) {
  std::vector<bool> shown(annotations.size(), true);
  for (std::size_t i = 0; i < annotations.size() && i < clips.size(); ++i) {
    const std::optional<Rectangle>& rect = annotations[i].rect;
    if (rect && reach_of(*rect, clips[i]) == ClipReach::Outside) shown[i] = false;
  }
  // A popup opens from its parent: without it on the sheet, it belongs to
  // nothing there. Copies of one page share their records' numbers, so a
  // popup goes with its parent's copy on the same face.
  std::set<Id> parents;
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    if (shown[i] && annotations[i].id && !is_popup(annotations[i].dictionary)) {
      parents.insert(*annotations[i].id);
    }
  }
  std::set<Id> placed;
  std::set<Id> left_out;
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    const Dictionary& dict = annotations[i].dictionary;
    if (shown[i] && is_popup(dict)) {
      const std::optional<Id> parent = reference_at(dict, "Parent");
      if (dict.get("Parent") != nullptr && !(parent && parents.count(*parent) > 0)) {
        shown[i] = false;
      }
    }
    if (!annotations[i].id) continue;
    (shown[i] ? placed : left_out).insert(*annotations[i].id);
  }
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    const std::optional<Id> popup = reference_at(annotations[i].dictionary, "Popup");
    if (shown[i] && popup && left_out.count(*popup) > 0 && placed.count(*popup) == 0) {
      annotations[i].dictionary.remove("Popup");
    }
  }
  return shown;
}

void cut_annotation(Document& doc, PlacedAnnotation& annotation, const Rectangle& clip) {
  if (!annotation.rect || reach_of(*annotation.rect, clip) != ClipReach::Across) return;
  const Rectangle rect = *annotation.rect;
  const Rectangle cut = rect.intersect(clip);
  if (const Object* ap = annotation.dictionary.get("AP")) {
    const Object appearances = resolve_or_null(doc, *ap);
    if (const Dictionary* entries = appearances.as_dictionary()) {
      std::map<Id, Id> done;
      Dictionary cut_entries;
      for (const auto& [key, entry] : *entries) {
        cut_entries.insert(key, cut_entry(doc, entry, rect, cut, done));
      }
      annotation.dictionary.set("AP", Object(std::move(cut_entries)));
    }
  }
  annotation.rect = cut;
}

}  // namespace ops
