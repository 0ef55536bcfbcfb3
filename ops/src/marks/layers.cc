/*
 * Creates optional-content layers, each with a spot colour of the same name, and makes them usable
 * from page resources. The document catalog gets the group, found by its name or added, and a
 * Separation colour space is stored beside it. Their ids travel in a MarkLayer, from which
 * registration enters both into a page's resources and returns the names that page's content must
 * use. The dielines layer takes the same path and is also set not to print.
 */
#include "marks/layers.h"

#include <string>
#include <utility>

#include "cos/mutation/path_mutate.h"
#include "cos/objects/text_string.h"
#include "pdf/geometry/content_number.h"
#include "text/quoted_text.h"

namespace ops {

namespace cos = corvel::cos;
using corvel::Error;
using corvel::Result;

namespace {

// Tint 1 turns into grey 0, black, and tint 0 into grey 1, white: the look of the marks where the
// spot colour itself is not available.
constexpr std::string_view kMarksTint = "{ neg 1 add }";

cos::Object number_array(std::initializer_list<double> values) {
  cos::Array array;
  for (double v : values) array.push(cos::Object::number(v));
  return array;
}

// A calculator function stream, held uncompressed.
cos::Object tint_function(std::string data, cos::Object range) {
  cos::Dictionary dict{{cos::Name("FunctionType"), cos::Object::number(4)},
                       {cos::Name("Domain"), number_array({0, 1})},
                       {cos::Name("Range"), std::move(range)}};
  // The length has to be read before the text is moved into the stream.
  dict.set("Length", cos::Object::number(static_cast<double>(data.size())));
  return cos::Object::from_stream(
      cos::Stream{std::move(dict), cos::StreamSource::in_memory(std::move(data))});
}

// [/Separation /name /alternate tint] stored as an object of its own.
cos::Id add_separation(cos::Document& doc, std::string_view name, std::string_view alternate,
                       cos::Object function) {
  // A PDF stream must be an indirect object, so the function is stored first and the array refers
  // to it by id.
  const cos::Id tint = doc.add_object(std::move(function));
  cos::Array space{cos::Object::name("Separation"), cos::Object::name(name),
                   cos::Object::name(alternate), cos::Object(tint)};
  return doc.add_object(std::move(space));
}

Result<cos::Id> attach_at_root(cos::Document& doc, const OcgSpec& spec) {
  return doc.mutate_path(
      {"Root", "OCProperties"}, cos::MutateOptions{.create = true},
      [&spec](cos::Document& d, cos::Object& value) { return attach_mark_layer(d, value, spec); });
}

// The /Name of an /OCGs entry as UTF-8 text, references followed; none
// when it has no string /Name.
Result<std::optional<std::string>> ocg_name(const cos::Document& doc, const cos::Object& entry) {
  // Works on a copy, so the caller's entry stays a reference; find_or_create_ocg still needs its
  // id.
  cos::Object group = entry;
  if (const auto id = entry.as_ref()) {
    auto fetched = doc.get_object(*id);
    if (!fetched) return std::move(fetched).error();
    group = std::move(*fetched);
  }
  const cos::Dictionary* dict = group.as_dictionary();
  if (dict == nullptr) return std::nullopt;
  const cos::Object* name = dict->get("Name");
  if (name == nullptr) return std::nullopt;
  cos::Object value = *name;
  if (const auto id = name->as_ref()) {
    auto fetched = doc.get_object(*id);
    if (!fetched) return std::move(fetched).error();
    value = std::move(*fetched);
  }
  const std::string* bytes = value.as_string_bytes();
  if (bytes == nullptr) return std::nullopt;
  return std::optional<std::string>(cos::decode_text_string(*bytes));
}

void remove_reference(cos::Object& value, cos::Id id) {
  cos::Array& array = value.make_array();
  const cos::Object target(id);
  // Drops each entry that refers to id, repeats included, and keeps the order of the rest.
  std::erase_if(array.items(), [&target](const cos::Object& e) { return e.eq(target); });
}

}  // namespace

Result<DielinesColor> parse_dielines_color(std::string_view text) {
  if (text.size() < 7 || text[0] != '#') {
    return Error::msg("Expected '#rrggbb'.  Found " + corvel::quote_text(text, "'", "'") + ".");
  }
  // Turns two hex digits of either case into a fraction of 255: "#ff8000" gives 1, 128/255 or
  // about 0.502, and 0. Characters after the seventh are not read.
  auto pair = [&text](std::size_t at) -> std::optional<float> {
    int value = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
      const char c = text[i];
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      value = value * 16 + digit;
    }
    return static_cast<float>(value) / 255.0f;
  };
  const auto red = pair(1);
  const auto green = pair(3);
  const auto blue = pair(5);
  if (!red || !green || !blue) return Error::msg("invalid digit found in string");
  return DielinesColor{*red, *green, *blue};
}

Result<MarkLayer> make_marks_layer(cos::Document& doc, std::string_view name) {
  // With no usage given, a group of this name that exists already keeps its own.
  auto ocg = attach_at_root(doc, OcgSpec{name, std::nullopt, cos::MutateOptions{.create = true}});
  if (!ocg) return std::move(ocg).error();
  const cos::Id space = add_separation(
      doc, name, "DeviceGray", tint_function(std::string(kMarksTint), number_array({0, 1})));
  return MarkLayer{std::string(name), *ocg, space};
}

Result<MarkLayer> make_dielines_layer(cos::Document& doc, std::string_view name,
                                      std::string_view color) {
  cos::Dictionary usage{
      {cos::Name("Print"), cos::Dictionary{{cos::Name("PrintState"), cos::Object::name("OFF")}}}};
  // Parsed before the document is touched, so a bad colour adds no group.
  auto rgb = parse_dielines_color(color);
  if (!rgb) return std::move(rgb).error();
  auto ocg =
      attach_at_root(doc, OcgSpec{name, std::move(usage), cos::MutateOptions{.create = true}});
  if (!ocg) return std::move(ocg).error();

  std::string data = "{ ";
  const double components[] = {rgb->red, rgb->green, rgb->blue};
  if (auto written = corvel::pdf::append_content_numbers(components, data); !written) {
    return std::move(written).error();
  }
  data += " }";
  const cos::Id space = add_separation(
      doc, name, "DeviceRGB", tint_function(std::move(data), number_array({0, 1, 0, 1, 0, 1})));

  const cos::Id group = *ocg;
  // The usage entry by itself just states a preference; the auto-state entry tells a viewer to
  // apply it when printing. Together they let the outlines show on screen and stay off the print.
  auto listed =
      doc.mutate_path({"Root", "OCProperties", "D", "AS"}, cos::MutateOptions{.create = true},
                      [group](cos::Document&, cos::Object& value) -> Result<void> {
                        append_print_auto_state(value, group);
                        return corvel::ok();
                      });
  if (!listed) return std::move(listed).error();
  return MarkLayer{std::string(name), group, space};
}

Result<cos::Id> attach_mark_layer(cos::Document& doc, cos::Object& properties,
                                  const OcgSpec& spec) {
  auto ocg = cos::mutate_object_path(
      doc, properties, {"OCGs"}, spec.options,
      [&spec](cos::Document& d, cos::Object& value) { return find_or_create_ocg(d, value, spec); });
  if (!ocg) return std::move(ocg).error();
  const cos::Id id = *ocg;
  auto edit = [&](cos::Path path, auto change) -> Result<void> {
    return cos::mutate_object_path(
        doc, properties, path, spec.options,
        [&change, id](cos::Document&, cos::Object& value) -> Result<void> {
          change(value, id);
          return corvel::ok();
        });
  };
  // A group that existed before may be hidden by default, so it leaves OFF before it joins ON and
  // does not stand in both lists. Order is what makes it appear in a viewer's layer panel.
  if (auto r = edit({"D", "OFF"}, remove_reference); !r) return std::move(r).error();
  if (auto r = edit({"D", "ON"}, push_unique_reference); !r) return std::move(r).error();
  if (auto r = edit({"D", "Order"}, push_unique_reference); !r) return std::move(r).error();
  return id;
}

Result<cos::Id> find_or_create_ocg(cos::Document& doc, cos::Object& ocgs, const OcgSpec& spec) {
  cos::Array& array = ocgs.make_array();
  for (cos::Object& entry : array) {
    auto name = ocg_name(doc, entry);
    if (!name) return std::move(name).error();
    // Names are compared as decoded text, so the string encoding of a stored /Name does not
    // matter. The first match wins, and marking a document a second time under the same name
    // reuses the group.
    if (!name->has_value() || **name != spec.name) continue;
    const auto id = entry.as_ref();
    // The default configuration lists groups by reference, so a matching group written directly
    // into the array has no id to list and is refused.
    if (!id) {
      return Error::msg("Expected an indirect reference in OCGs.  Found " + entry.fmt_display());
    }
    if (spec.usage) {
      auto merged =
          cos::mutate_object_path(doc, entry, {"Usage"}, spec.options,
                                  [&spec](cos::Document&, cos::Object& value) -> Result<void> {
                                    cos::Dictionary& usage = value.make_dictionary();
                                    // Merged key by key, so what the group holds under other keys,
                                    // such as /View, stays.
                                    for (const auto& [key, v] : *spec.usage) usage.insert(key, v);
                                    return corvel::ok();
                                  });
      if (!merged) return std::move(merged).error();
    }
    return *id;
  }
  cos::Dictionary group{
      {cos::Name("Type"), cos::Object::name("OCG")},
      {cos::Name("Name"), cos::ParensString{cos::text_string_from_str(spec.name)}}};
  if (spec.usage) group.set("Usage", *spec.usage);
  const cos::Id id = doc.add_object(std::move(group));
  array.push(cos::Object(id));
  return id;
}

void push_unique_reference(cos::Object& value, cos::Id id) {
  cos::Array& array = value.make_array();
  const cos::Object target(id);
  for (const cos::Object& e : array) {
    // An already listed group keeps its place, and repeated runs do not lengthen the list.
    if (e.eq(target)) return;
  }
  array.push(target);
}

void append_print_auto_state(cos::Object& value, cos::Id id) {
  value.make_array().push(
      cos::Dictionary{{cos::Name("Event"), cos::Object::name("Print")},
                      {cos::Name("Category"), cos::Array{cos::Object::name("Print")}},
                      {cos::Name("OCGs"), cos::Array{cos::Object(id)}}});
}

Result<MarkLayerNames> register_layer_resources(cos::Document& doc, cos::Object& resources,
                                                const MarkLayer& layer) {
  const cos::Name base = cos::Name::from_bytes(layer.name);
  // Both entries start from the layer's name, yet each category settles clashes on its own: with
  // "Cut" held by another object among the properties alone, the pair is Cut2 and Cut. The caller
  // must therefore use each name for its own kind.
  auto put = [&](std::string_view key, cos::Id id) {
    return cos::mutate_object_path(doc, resources, {key}, cos::MutateOptions{.create = true},
                                   [&base, id](cos::Document&, cos::Object& value) {
                                     return put_under_free_name(value, base, id);
                                   });
  };
  auto properties = put("Properties", layer.ocg);
  if (!properties) return std::move(properties).error();
  auto space = put("ColorSpace", layer.color_space);
  if (!space) return std::move(space).error();
  return MarkLayerNames{std::move(*properties), std::move(*space)};
}

// With base "Mark" and no such entry the name is Mark; if Mark already refers to id it is reused;
// if it holds something else, Mark2 is tried, then Mark3, up to the last number allowed. A taken
// name is not overwritten, because the page's own content may draw with it. When all are taken the
// dictionary keeps its entries and the caller gets an error.
Result<cos::Name> put_under_free_name(cos::Object& value, const cos::Name& base, cos::Id id) {
  cos::Dictionary& dict = value.make_dictionary();
  const cos::Object* held = dict.get(base.as_bytes());
  if (held == nullptr) {
    dict.insert(base, cos::Object(id));
    return base;
  }
  if (held->as_ref() == id) return base;
  for (int n = 2; n <= kLastNumberedName; ++n) {
    std::string candidate(base.as_bytes());
    candidate += std::to_string(n);
    if (dict.contains(candidate)) continue;
    cos::Name name = cos::Name::from_string(std::move(candidate));
    dict.insert(name, cos::Object(id));
    return name;
  }
  return Error::io(corvel::ErrorKind::InvalidData,
                   "No free resource name: " + base.fmt_display() + " and every name from " +
                       base.fmt_display() + "2 to " + base.fmt_display() +
                       std::to_string(kLastNumberedName) + " are taken");
}

}  // namespace ops
