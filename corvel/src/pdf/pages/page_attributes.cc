#include "pdf/pages/page_attributes.h"

#include <algorithm>
#include <string>

#include "logging/log.h"
#include "logging/repair_tally.h"
#include "pdf/geometry/rectangle.h"

namespace corvel::pdf {

namespace {

// Longer values are cut in the record: enough to recognise the value.
constexpr std::size_t kShownValueBytes = 60;

// Counts a box that is no rectangle as a repair of the document that holds
// it. Boxes are read through the page model's resolver, which is the
// document whenever there is one.
void note_box_read_as_absent(const cos::Resolver& resolver, std::string_view key,
                             const cos::Object& stored) {
  const auto* doc = dynamic_cast<const cos::Document*>(&resolver);
  const logging::RepairScope counted(doc != nullptr ? doc->repairs().get() : nullptr);
  if (!logging::enabled(logging::Level::Warn)) return;
  std::string shown = stored.fmt_display();
  if (shown.size() > kShownValueBytes) shown = shown.substr(0, kShownValueBytes) + "...";
  logging::warn("corvel::pdf", "/" + std::string(key) + " " + shown +
                                   " is not a rectangle of four numbers; read as absent");
}

// How many entries, from the page upwards, may answer for `key`.
std::size_t reach(const AncestorStack& stack, std::string_view key) {
  return is_inheritable(key) ? stack.size() : std::min<std::size_t>(1, stack.size());
}

}  // namespace

bool is_value(const cos::Resolver& resolver, const cos::Object* stored) {
  if (stored == nullptr || stored->is_null()) return false;
  const std::optional<cos::Id> id = stored->as_ref();
  if (!id) return true;
  Result<bool> null = resolver.is_null_object(*id);
  return !null || !*null;
}

bool is_value(const cos::Resolver& resolver, std::string_view key, const cos::Object* stored) {
  if (!is_value(resolver, stored)) return false;
  if (!is_optional_box(key) || Rectangle::is_rectangle(resolver, *stored)) return true;
  // A reference to null was answered above; what is left is some other value.
  note_box_read_as_absent(resolver, key, *stored);
  return false;
}

bool gives_way(const cos::Resolver& resolver, const AncestorStack& stack, std::size_t at,
               std::string_view key, const cos::Object* stored) {
  if (stored == nullptr || stored->is_null()) return true;
  if (is_optional_box(key)) return !is_value(resolver, key, stored);
  if (!stored->as_ref() || !is_inheritable(key)) return false;
  for (std::size_t i = std::min(at, stack.size()); i-- > 0;) {
    const cos::Object* above = stack[i].get(key);
    if (above != nullptr && !above->is_null()) return !is_value(resolver, stored);
  }
  return false;
}

bool is_optional_box(std::string_view key) {
  return key == "CropBox" || key == "TrimBox" || key == "BleedBox" || key == "ArtBox";
}

bool is_inheritable(std::string_view key) {
  return key == "Rotate" || key == "CropBox" || key == "MediaBox" || key == "Resources";
}

template <class T>
Result<cos::PathValue<T>> get_page_attribute(const cos::Resolver& resolver,
                                             const AncestorStack& stack, const cos::Path& path) {
  const std::string_view key = path.keys().front();
  const std::size_t n = reach(stack, key);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = stack.size() - 1 - i;
    const cos::Object* stored = stack[at].get(key);
    if (stored == nullptr || stored->is_null()) continue;
    // Only a reference or a box may give way; most entries hold a direct
    // value that cannot.
    if ((stored->kind() == cos::Object::Kind::Ref || is_optional_box(key)) &&
        gives_way(resolver, stack, at, key, stored)) {
      continue;
    }
    return cos::get_path<T>(resolver, stack[at], path);
  }
  return cos::extract_value<T>(cos::Object());
}

template Result<cos::PathValue<cos::Object>> get_page_attribute<cos::Object>(
    const cos::Resolver&, const AncestorStack&, const cos::Path&);
template Result<cos::PathValue<std::uint32_t>> get_page_attribute<std::uint32_t>(
    const cos::Resolver&, const AncestorStack&, const cos::Path&);
template Result<cos::PathValue<cos::Dictionary>> get_page_attribute<cos::Dictionary>(
    const cos::Resolver&, const AncestorStack&, const cos::Path&);

Result<cos::Object> get_page_attribute(const cos::Resolver& resolver, const AncestorStack& stack,
                                       std::string_view key) {
  return get_page_attribute<cos::Object>(resolver, stack, cos::Path{key});
}

cos::Object get_raw_page_attribute(const AncestorStack& stack, std::string_view key) {
  const std::size_t n = reach(stack, key);
  for (std::size_t i = 0; i < n; ++i) {
    const cos::Object* value = stack[stack.size() - 1 - i].get(key);
    if (value != nullptr && !value->is_null()) return *value;
  }
  return cos::Object();
}

namespace attribute_detail {

cos::MutateOptions copy_inherited_onto_page(cos::Document& doc, AncestorStack& stack,
                                            std::string_view key, cos::MutateOptions options) {
  if (!is_inheritable(key)) return options;
  const cos::Object* own = stack.page().get(key);
  if (!gives_way(doc, stack, stack.size() - 1, key, own)) return options;
  // A null is no value: what the page inherits holds instead.
  if (own != nullptr) stack.page_mut().remove(key);
  for (std::size_t i = stack.size() - 1; i-- > 0;) {
    const cos::Object* value = stack[i].get(key);
    if (!is_value(doc, key, value)) continue;
    cos::Object copy = *value;
    if (!copy.as_ref() && options.indirect) {
      // The copy is the page's own object: stored as it is changed, even
      // when the caller writes shared objects only once.
      copy = cos::Object(doc.add_object(std::move(copy)));
      options.update = false;
    }
    stack.page_mut().insert(cos::Name::from_bytes(key), std::move(copy));
    break;
  }
  return options;
}

}  // namespace attribute_detail

}  // namespace corvel::pdf
