#include "pdf/transform/turned_fields.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/annotations/appearance_fit.h"
#include "pdf/annotations/field_appearance.h"
#include "pdf/annotations/form_fields.h"
#include "pdf/content/content_streams.h"
#include "pdf/geometry/geometry_objects.h"

namespace corvel::pdf {

namespace {

using cos::Dictionary;
using cos::Object;

// Annotation flags that keep a widget from being seen on screen.
constexpr std::uint32_t kFieldInvisibleFlag = 1;
constexpr std::uint32_t kFieldHiddenFlag = 2;
constexpr std::uint32_t kFieldNoViewFlag = 32;

std::optional<Object> turned_resolved(const cos::Document& doc, const Object* value) {
  if (value == nullptr) return std::nullopt;
  Result<Object> resolved = doc.resolve(*value);
  if (!resolved || resolved->is_null()) return std::nullopt;
  return std::move(*resolved);
}

Dictionary turned_dictionary(const cos::Document& doc, const Object* value) {
  std::optional<Object> resolved = turned_resolved(doc, value);
  if (!resolved || resolved->as_dictionary() == nullptr) return Dictionary();
  return std::move(*resolved->as_dictionary());
}

bool is_shown_field(const cos::Document& doc, const Dictionary& widget) {
  const std::optional<Object> flags = turned_resolved(doc, widget.get("F"));
  const std::optional<double> bits = flags ? flags->as_number() : std::nullopt;
  if (!bits || *bits < 0 || *bits > 4294967295.0) return true;
  const auto set = static_cast<std::uint32_t>(*bits);
  return (set & (kFieldInvisibleFlag | kFieldHiddenFlag | kFieldNoViewFlag)) == 0;
}

// The stream of the widget's normal appearance in its /AS state (the
// appearance itself when it is one stream); none when there is none.
std::optional<cos::Id> stored_field_look(const cos::Document& doc, const Dictionary& widget) {
  const Dictionary ap = turned_dictionary(doc, widget.get("AP"));
  const Object* normal = ap.get("N");
  if (normal == nullptr) return std::nullopt;
  const std::optional<cos::Id> direct = normal->as_ref();
  std::optional<Object> value = turned_resolved(doc, normal);
  if (!value) return std::nullopt;
  if (value->as_stream() != nullptr) return direct;
  const Dictionary* states = value->as_dictionary();
  const std::optional<Object> state = turned_resolved(doc, widget.get("AS"));
  const cos::Name* name = state ? state->as_name() : nullptr;
  if (states == nullptr || name == nullptr) return std::nullopt;
  const Object* chosen = states->get(name->as_bytes());
  if (chosen == nullptr || !chosen->as_ref()) return std::nullopt;
  std::optional<Object> stream = turned_resolved(doc, chosen);
  if (!stream || stream->as_stream() == nullptr) return std::nullopt;
  return chosen->as_ref();
}

bool needs_appearances(const cos::Document& doc, const Dictionary& form) {
  const std::optional<Object> flag = turned_resolved(doc, form.get("NeedAppearances"));
  return flag && flag->as_bool().value_or(false);
}

}  // namespace

// Named, not unnamed: the form the pages read holds one.
namespace turned_form_reading {

// Whether widgets belong to the document's form. Most name their field by
// /Parent up to one that /Fields lists; only a widget found otherwise costs
// a walk of the whole form (a kid its field names in /Kids alone), once.
class FormMembership {
 public:
  FormMembership(const cos::Document& doc, const Dictionary& form) : doc_(doc) {
    const std::optional<Object> fields = turned_resolved(doc, form.get("Fields"));
    if (fields && fields->as_array() != nullptr) {
      for (const Object& field : *fields->as_array()) {
        if (const std::optional<cos::Id> id = field.as_ref()) tops_.insert(*id);
      }
    }
  }

  bool contains(cos::Id widget) {
    if (tops_.empty()) return false;
    if (tops_.count(topmost_field(doc_, widget)) > 0) return true;
    if (!walked_) walked_ = form_node_ids(doc_);
    return walked_->count(widget) > 0;
  }

 private:
  const cos::Document& doc_;
  std::set<cos::Id> tops_;
  std::optional<std::set<cos::Id>> walked_;
};

}  // namespace turned_form_reading

namespace {

// Puts `form` into the page's /XObject resources under a name of its own,
// in a direct copy of the resources (other pages may share them); the name.
std::string add_fields_resource(cos::Document& doc, AncestorStack& stack, cos::Id form) {
  Dictionary resources = turned_dictionary(doc, stack.page().get("Resources"));
  Dictionary xobjects = turned_dictionary(doc, resources.get("XObject"));
  std::string name = "Fields";
  for (int n = 2; xobjects.contains(name); ++n) name = "Fields" + std::to_string(n);
  xobjects.insert(cos::Name::from_bytes(name), Object(form));
  resources.set("XObject", Object(std::move(xobjects)));
  stack.page_mut().set("Resources", Object(std::move(resources)));
  return name;
}

}  // namespace

// What the pages read of the form, once.
struct TurnedForm::State {
  Dictionary form;
  std::optional<turned_form_reading::FormMembership> members;
  bool made_by_readers = false;
};

TurnedForm::TurnedForm() : state_(std::make_unique<State>()) {}
TurnedForm::~TurnedForm() = default;

Result<void> draw_turned_fields(cos::Document& doc, AncestorStack& stack, const Matrix& matrix,
                                const Rectangle& visible, TurnedForm& turned_form) {
  const std::optional<Object> annots = turned_resolved(doc, stack.page().get("Annots"));
  if (!annots || annots->as_array() == nullptr) return ok();
  // The form is read at the first widget of the pages, not at all while
  // no page has one.
  TurnedForm::State& read = *turned_form.state_;
  const Dictionary& form = read.form;
  std::optional<turned_form_reading::FormMembership>& members = read.members;
  cos::Array kept;
  std::vector<std::pair<cos::Id, std::string>> drawn;  // each look and its placement
  std::set<cos::Id> taken;
  for (const Object& element : *annots->as_array()) {
    const std::optional<cos::Id> id = element.as_ref();
    const std::optional<Object> value = id ? turned_resolved(doc, &element) : std::nullopt;
    const Dictionary* widget = value ? value->as_dictionary() : nullptr;
    const bool a_widget = widget != nullptr && is_widget(*widget);
    if (a_widget && !members) {
      const Dictionary root = turned_dictionary(doc, doc.trailer().get("Root"));
      read.form = turned_dictionary(doc, root.get("AcroForm"));
      members.emplace(doc, read.form);
      read.made_by_readers = needs_appearances(doc, read.form);
    }
    const bool made_by_readers = read.made_by_readers;
    if (!a_widget || !members->contains(*id)) {
      kept.push(element);
      continue;
    }
    // A widget listed twice is drawn once.
    if (!taken.insert(*id).second) continue;
    if (!is_shown_field(doc, *widget)) continue;
    const Object* rect_value = widget->get("Rect");
    if (rect_value == nullptr) continue;
    Result<Rectangle> rect = Rectangle::from_object(doc, *rect_value);
    if (!rect) continue;
    // Where readers make the look, the stored one is fetched only when
    // none can be made.
    std::optional<cos::Id> look;
    if (made_by_readers && holds_text_value(doc, *widget)) {
      look = value_appearance(doc, *widget, form);
    }
    if (!look) {
      look = stored_field_look(doc, *widget);
      if (!look && !made_by_readers && holds_text_value(doc, *widget)) {
        look = value_appearance(doc, *widget, form);
      }
    }
    if (!look || !complete_appearance_form(doc, *look, *rect)) continue;
    // A placement whose numbers cannot be written (a box of no size
    // against a vast /Rect) draws nothing.
    std::string placed;
    if (!appearance_placement(doc, Object(*look), *rect).write(placed)) continue;
    drawn.emplace_back(*look, std::move(placed));
  }
  if (taken.empty()) return ok();
  stack.page_mut().set("Annots", Object(std::move(kept)));
  if (drawn.empty()) return ok();

  // One form draws the fields as the page drew them before the turn: its
  // matrix turns them, its box is what the page showed.
  std::string content;
  Dictionary looks;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const std::string name = "F" + std::to_string(i + 1);
    content += "q\n" + drawn[i].second + " cm\n/" + name + " Do\nQ\n";
    looks.insert(cos::Name::from_bytes(name), Object(drawn[i].first));
  }
  Dictionary dict;
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Form"));
  set_rectangle(dict, "BBox", visible);
  dict.set("Matrix", matrix_object(matrix));
  dict.set("Resources",
           Object(Dictionary{{cos::Name::from_bytes("XObject"), Object(std::move(looks))}}));
  Result<cos::Stream> stream = new_content_stream(std::move(content));
  if (!stream) return std::move(stream).error();
  for (auto& [key, entry] : dict) stream->dictionary.insert(key, entry);
  const cos::Id fields = doc.add_object(Object::from_stream(std::move(*stream)));
  const std::string name = add_fields_resource(doc, stack, fields);
  return add_content_streams(doc, "q\n", stack, "Q\n/" + name + " Do\n");
}

}  // namespace corvel::pdf
