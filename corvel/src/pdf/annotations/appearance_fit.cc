/*
 * Works out the matrix that lays an appearance stream onto an annotation rectangle, and builds
 * wrapper forms that draw an old appearance through that matrix. appearance_placement measures
 * with appearance_box, and redrawn_appearance first completes the old stream, then asks for its
 * placement and writes both into new content. The old stream is referenced from the wrapper's
 * resources, not copied, so it must stay in the document under its id.
 */
#include "pdf/annotations/appearance_fit.h"

#include <string>
#include <string_view>
#include <utility>

#include "pdf/geometry/geometry_objects.h"

namespace corvel::pdf {
namespace {

using cos::Dictionary;
using cos::Object;

// The resource name under which a redrawn appearance draws the old one.
constexpr std::string_view kOldAppearance = "A";

// The stream `appearance` is or refers to; lookups that fail read as none.
std::optional<cos::Stream> stream_of(const cos::Document& doc, const Object& appearance) {
  Object value = appearance;
  if (const std::optional<cos::Id> id = appearance.as_ref()) {
    auto fetched = doc.get_object(*id);
    if (!fetched) return std::nullopt;
    value = std::move(*fetched);
  }
  if (cos::Stream* stream = value.as_stream()) return std::move(*stream);
  return std::nullopt;
}

}  // namespace

std::optional<Rectangle> appearance_box(const cos::Document& doc, const Object& appearance) {
  const std::optional<cos::Stream> stream = stream_of(doc, appearance);
  if (!stream) return std::nullopt;
  const Object* bbox = stream->dictionary.get("BBox");
  if (bbox == nullptr) return std::nullopt;
  auto box = Rectangle::from_object(doc, *bbox);
  if (!box) return std::nullopt;
  Matrix form;
  if (const Object* value = stream->dictionary.get("Matrix")) {
    if (auto m = Matrix::from_object(doc, *value)) form = *m;
  }
  return box->transform(form);
}

// Scales each axis separately, then shifts so the lower-left corners meet. A box from x 10 to 110
// on a rectangle from x 100 to 300 gives sx = 200 / 100 = 2 and a shift of 100 - 10 * 2 = 80, so
// 10 lands on 100 and 110 on 300.
Matrix appearance_placement(const cos::Document& doc, const Object& appearance,
                            const std::optional<Rectangle>& rect) {
  const Rectangle target = rect.value_or(Rectangle{});
  const std::optional<Rectangle> shown = appearance_box(doc, appearance);
  if (!shown || !rect) return Matrix{1, 0, 0, 1, target.x0, target.y0};
  const double sx = shown->width() > 0 && target.width() > 0 ? target.width() / shown->width() : 1;
  const double sy =
      shown->height() > 0 && target.height() > 0 ? target.height() / shown->height() : 1;
  return Matrix{sx, 0, 0, sy, target.x0 - shown->x0 * sx, target.y0 - shown->y0 * sy};
}

bool complete_appearance_form(cos::Document& doc, cos::Id id,
                              const std::optional<Rectangle>& rect) {
  auto fetched = doc.get_object(id);
  if (!fetched) return false;
  cos::Stream* stream = fetched->as_stream();
  if (stream == nullptr) return false;
  Dictionary& dict = stream->dictionary;
  const Object* subtype = dict.get("Subtype");
  const bool is_form = subtype != nullptr && subtype->as_name() != nullptr &&
                       subtype->as_name()->as_bytes() == "Form";
  const bool has_box = dict.get("BBox") != nullptr && Rectangle::from_object(doc, *dict.get("BBox"));
  // A stream that is already complete is left as stored; the write below happens only when an
  // entry has to be filled in.
  if (is_form && dict.contains("Type") && has_box) return true;
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Form"));
  if (!has_box) {
    const Rectangle size = rect ? Rectangle{0, 0, rect->width(), rect->height()} : Rectangle{};
    set_rectangle(dict, "BBox", size);
  }
  doc.set_object(id, std::move(*fetched));
  return true;
}

std::optional<cos::Id> redrawn_appearance(cos::Document& doc, cos::Id old, const Rectangle& rect,
                                          const Rectangle& box, const Matrix& after,
                                          const std::optional<Rectangle>& clip) {
  // Completion comes before the placement is computed, because it may store the /BBox that the
  // placement reads. It changes the old stream in the document, and that change stays even if a
  // later step returns none.
  if (!complete_appearance_form(doc, old, rect)) return std::nullopt;
  const Matrix fit = appearance_placement(doc, Object(old), rect);
  std::string content;
  // Each cm applies before the ones already written, so the content lists the steps in reverse: a
  // point goes through fit first and after last. The clip stands between the two, which puts it in
  // the coordinates of rect.
  if (after != Matrix::identity()) {
    if (!after.write(content)) return std::nullopt;
    content += " cm\n";
  }
  if (clip) {
    if (!clip->write_xywh(content)) return std::nullopt;
    // W takes the rectangle as the clip, and n ends the path without painting it.
    content += " re W n\n";
  }
  if (!fit.write(content)) return std::nullopt;
  content += " cm /";
  content += kOldAppearance;
  content += " Do\n";
  Dictionary dict;
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Form"));
  set_rectangle(dict, "BBox", box);
  dict.set("Resources",
           Dictionary{{cos::Name::from_bytes("XObject"),
                       Object(Dictionary{{cos::Name::from_bytes(kOldAppearance), Object(old)}})}});
  // The size is read while content still holds the bytes; the next line moves them into the
  // stream.
  dict.set("Length", Object::number(static_cast<double>(content.size())));
  cos::Stream stream{std::move(dict), cos::StreamSource::in_memory(std::move(content))};
  return doc.add_object(Object::from_stream(std::move(stream)));
}

}  // namespace corvel::pdf
