#include "imposition/page_forms.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "pdf/annotations/appearance_fit.h"
#include "pdf/annotations/form_fields.h"
#include "pdf/pages/new_document.h"
#include "pdf/xobject/import_pages.h"
#include "documents/page_copy.h"
#include "documents/page_origins.h"
#include "imposition/annotation_clip.h"
#include "imposition/turned_annotation.h"
#include "steps/step_error.h"
#include "pdf/geometry/geometry_objects.h"

namespace ops {
namespace {

using corvel::cos::Array;
using corvel::cos::Dictionary;
using corvel::cos::Document;
using corvel::cos::Id;
using corvel::cos::Object;

// Annotation flags (/F).
constexpr std::uint32_t kHiddenFlag = 2;
constexpr std::uint32_t kPrintFlag = 4;
constexpr std::uint32_t kNoRotateFlag = 16;

// The groups switched on and off in the default configuration.
struct OcState {
  std::vector<Id> on;
  std::vector<Id> off;
};

std::vector<Id> references(const Document& doc, const Dictionary* dict, std::string_view key) {
  std::vector<Id> ids;
  if (dict == nullptr) return ids;
  const Object* value = dict->get(key);
  if (value == nullptr) return ids;
  const Object list = resolve_or_null(doc, *value);
  if (const Array* array = list.as_array()) {
    for (const Object& element : *array) {
      if (auto id = element.as_ref()) ids.push_back(*id);
    }
  }
  return ids;
}

bool contains(const std::vector<Id>& ids, Id id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// With /BaseState /OFF only the groups /ON names are on; otherwise every
// group is on that /OFF does not name.
OcState read_oc_state(const Document& doc) {
  OcState state;
  auto properties = corvel::cos::get_path<Dictionary>(doc, doc.trailer(), {"Root", "OCProperties"});
  if (!properties) return state;
  const Object config_value =
      properties->get("D") != nullptr ? resolve_or_null(doc, *properties->get("D")) : Object();
  const Dictionary* config = config_value.as_dictionary();
  state.off = references(doc, config, "OFF");
  const Object* base = config != nullptr ? config->get("BaseState") : nullptr;
  const bool base_off =
      base != nullptr && base->as_name() != nullptr && base->as_name()->as_bytes() == "OFF";
  const std::vector<Id> listed_on = references(doc, config, "ON");
  for (Id id : references(doc, &*properties, "OCGs")) {
    const bool on = base_off ? contains(listed_on, id) : !contains(state.off, id);
    if (on) state.on.push_back(id);
  }
  return state;
}

bool oc_visible_at(const Array& expression, const std::vector<Id>& on, std::size_t depth);

// Whether one operand of a visibility expression passes.
std::optional<bool> operand(const Object& value, const std::vector<Id>& on, std::size_t depth) {
  if (const Array* nested = value.as_array()) return oc_visible_at(*nested, on, depth + 1);
  if (auto id = value.as_ref()) return contains(on, *id);
  return std::nullopt;  // neither: "And" and "Not" fail it, "Or" skips it
}

bool oc_visible_at(const Array& expression, const std::vector<Id>& on, std::size_t depth) {
  if (depth >= kMaxVisibilityDepth || expression.empty()) return false;
  const corvel::cos::Name* op = expression[0].as_name();
  if (op == nullptr) return false;
  const std::string_view word = op->as_bytes();
  if (word == "And" || word == "Not") {
    bool all = true;
    for (std::size_t i = 1; i < expression.size(); ++i) {
      all = all && operand(expression[i], on, depth).value_or(false);
    }
    // "Not" is true when some operand fails; without operands it is false.
    return word == "And" ? all : (expression.size() > 1 && !all);
  }
  if (word == "Or") {
    for (std::size_t i = 1; i < expression.size(); ++i) {
      if (operand(expression[i], on, depth).value_or(false)) return true;
    }
    return false;
  }
  return false;
}

// Whether an annotation's /OC membership lets it show.
bool is_member_visible(const Document& doc, const Object& oc, const OcState& state) {
  const Object value = resolve_or_null(doc, oc);
  const Dictionary* dict = value.as_dictionary();
  if (dict == nullptr) return false;
  const Object* type = dict->get("Type");
  const corvel::cos::Name* type_name = type != nullptr ? type->as_name() : nullptr;
  if (type_name == nullptr) return false;
  if (type_name->as_bytes() == "OCG") {
    const auto id = oc.as_ref();
    return id && contains(state.on, *id);
  }
  if (type_name->as_bytes() != "OCMD") return false;
  if (const Object* ve = dict->get("VE")) {
    const Object expression = resolve_or_null(doc, *ve);
    if (const Array* array = expression.as_array()) return is_oc_visible(*array, state.on);
  }
  const Object* policy = dict->get("P");
  const corvel::cos::Name* p = policy != nullptr ? policy->as_name() : nullptr;
  if (p == nullptr) return false;
  const std::vector<Id> groups = references(doc, dict, "OCGs");
  const auto on = [&](Id id) { return contains(state.on, id); };
  const auto off = [&](Id id) { return contains(state.off, id); };
  const std::string_view word = p->as_bytes();
  if (word == "AllOn") return std::all_of(groups.begin(), groups.end(), on);
  if (word == "AnyOn") return std::any_of(groups.begin(), groups.end(), on);
  if (word == "AnyOff") return std::any_of(groups.begin(), groups.end(), off);
  if (word == "AllOff") return std::all_of(groups.begin(), groups.end(), off);
  return false;
}

bool is_printed(const Document& doc, const Dictionary& annotation, const OcState& state) {
  if (doc.version().major == 1 && doc.version().minor < 2) return true;
  const Object* flags_value = annotation.get("F");
  if (flags_value == nullptr) return false;
  auto flags = resolve_or_null(doc, *flags_value).into_u32();
  if (!flags || (*flags & kPrintFlag) == 0 || (*flags & kHiddenFlag) != 0) return false;
  const Object* oc = annotation.get("OC");
  return oc == nullptr || is_member_visible(doc, *oc, state);
}

// An annotation flagged NoRotate keeps its appearance upright on a turned
// page: viewers turn it back about its rectangle's upper-left corner.
// Otherwise the identity.
Matrix no_rotate_turn(const Document& doc, const Dictionary& annotation,
                      const std::optional<Rectangle>& rect, const Matrix& page) {
  const Object* flags_value = annotation.get("F");
  if (flags_value == nullptr || !rect) return Matrix{};
  const auto flags = resolve_or_null(doc, *flags_value).into_u32();
  if (!flags || (*flags & kNoRotateFlag) == 0) return Matrix{};
  auto turned_back = Matrix{page.a, page.b, page.c, page.d, 0, 0}.inverse();
  if (!turned_back) return Matrix{};
  const double x = rect->x0;
  const double y = rect->y1;
  return Matrix::concat(Matrix{1, 0, 0, 1, x, y},
                        Matrix::concat(*turned_back, Matrix{1, 0, 0, 1, -x, -y}));
}

// "-0" in content is legal but reads as a mistake; an inverse of an
// unturned matrix has negative zeros where the matrix has zeros.
Matrix without_negative_zeros(const Matrix& m) {
  return Matrix{m.a + 0.0, m.b + 0.0, m.c + 0.0, m.d + 0.0, m.e + 0.0, m.f + 0.0};
}

bool needs_appearances(const Document& doc) {
  auto form = corvel::cos::get_path<Dictionary>(doc, doc.trailer(), {"Root", "AcroForm"});
  if (!form) return false;
  const Object* flag = form->get("NeedAppearances");
  return flag != nullptr && resolve_or_null(doc, *flag).as_bool().value_or(false);
}

corvel::Result<PlacedItem> make_cell(Document& out, corvel::pdf::XObjectPage page,
                                     ManifestPage entry, std::uint64_t n, const OcState& state,
                                     bool widgets_stay, std::set<corvel::cos::Id>& turned) {
  const Matrix& pm = page.matrix;
  PlacedItem cell;
  cell.page.xobject = page.xobject;
  cell.page.cell_box = page.placed_box;
  cell.page.trim_box = page.placed_trim_box;
  cell.page.form_box = page.placed_box;
  cell.sources = std::move(entry.source_pages);
  cell.cut_blocks = std::move(entry.cut_blocks);
  for (CutBlock& block : cell.cut_blocks) block.trf = corvel::pdf::Matrix::concat(pm, block.trf);
  // A cell is cut no further than the page it draws: a block that reaches
  // past it (a trim beyond a crop, content moved off the page) would cut
  // into the neighbouring cell or off the sheet.
  clip_cut_blocks(cell.cut_blocks, cell.page.cell_box);
  const std::string name = "x" + std::to_string(n);
  cell.name = corvel::cos::Name::from_bytes(name);
  cell.content = "/" + name + " Do\n";
  std::size_t k = 0;
  for (corvel::pdf::AnnotationRecord& record : page.annotations) {
    ++k;
    const Object* ap = nullptr;
    if (auto appearances = corvel::cos::get_path<Dictionary>(out, record.dictionary, {"AP"})) {
      const Object* normal = appearances->get("N");
      const bool flattened = normal != nullptr && normal->as_ref() &&
                             !(widgets_stay && corvel::pdf::is_widget(record.dictionary)) &&
                             is_printed(out, record.dictionary, state) &&
                             corvel::pdf::complete_appearance_form(out, *normal->as_ref(), record.rect);
      if (flattened) {
        ap = normal;
        const std::string form_name = name + "-a" + std::to_string(k);
        const Matrix placed = corvel::pdf::appearance_placement(out, *normal, record.rect);
        const Matrix m = Matrix::concat(
            pm, Matrix::concat(no_rotate_turn(out, record.dictionary, record.rect, pm), placed));
        // The appearance is drawn beside the page's form, not in it, so the
        // form's /BBox does not clip it: one that reaches past the page is
        // clipped to it here, and one that shows nothing of it is left out.
        const ClipReach reach =
            reach_of(corvel::pdf::appearance_box(out, *normal).value_or(Rectangle{}).transform(m),
                     page.placed_box);
        if (reach == ClipReach::Outside) continue;
        if (reach == ClipReach::Across) {
          cell.content += "q\n";
          if (auto w = page.placed_box.write_xywh(cell.content); !w) return std::move(w).error();
          cell.content += " re W n\n";
        }
        auto inverse = m.inverse();
        if (!inverse) return std::move(inverse).error();
        if (auto w = without_negative_zeros(m).write(cell.content); !w) {
          return std::move(w).error();
        }
        cell.content += " cm\n";
        corvel::cos::Name::from_bytes(form_name).render_append(cell.content);
        cell.content += " Do\n";
        if (auto w = without_negative_zeros(*inverse).write(cell.content); !w) {
          return std::move(w).error();
        }
        cell.content += " cm\n";
        if (reach == ClipReach::Across) cell.content += "Q\n";
        cell.resources.set(form_name, *normal);
      }
    }
    if (ap != nullptr) continue;
    turn_annotation(out, record.dictionary, quarter_turn_of(pm.a, pm.b, pm.c, pm.d), turned);
    if (record.rect) record.rect = record.rect->transform(pm);
    cell.page.annotations.push_back(std::move(record));
  }
  return cell;
}

}  // namespace

bool is_oc_visible(const Array& expression, const std::vector<Id>& on) {
  return oc_visible_at(expression, on, 0);
}

corvel::Result<XObjectPages> pages_to_xobjects(std::vector<InputDoc> docs,
                                               const ProgressFn& progress) {
  auto out = corvel::pdf::new_document(1);
  if (!out) return std::move(out).error();
  out->set_path(docs.empty() ? std::filesystem::path() : docs.front().doc.path());
  std::vector<PlacedItem> cells;
  std::uint64_t n = 0;
  // Appearance streams turned with their page, each once.
  std::set<corvel::cos::Id> turned;
  for (InputDoc& input : docs) {
    // Of several documents (a Nest step's), the one at fault is named, and
    // the page at fault by the file it came from.
    const PageOrigins origins(input);
    const auto fault = [&origins](corvel::Error error) { return origins.name(std::move(error)); };
    if (auto refused = refuse_encrypted(input.doc); !refused) {
      return fault(std::move(refused).error());
    }
    auto pages = corvel::pdf::import_pages_as_xobjects(*out, input.doc, page_progress(progress));
    if (!pages) return fault(std::move(pages).error());
    // Every page is drawn; one the manifest does not describe is an error,
    // never a page silently left out.
    if (input.manifest.size() < pages->size()) {
      return fault(no_manifest_for_page(input.manifest.size()));
    }
    // Where viewers make the fields' appearances, the stored ones are
    // stale: the fields stay fields and are drawn on the sheet as on the page.
    const bool widgets_stay = needs_appearances(input.doc);
    for (std::size_t i = 0; i < pages->size(); ++i) {
      const OcState state = read_oc_state(*out);
      auto cell = make_cell(*out, std::move((*pages)[i]), std::move(input.manifest[i]), ++n, state,
                            widgets_stay, turned);
      if (!cell) return fault(std::move(cell).error());
      cells.push_back(std::move(*cell));
    }
    InputDoc done = std::move(input);
  }
  return XObjectPages{std::move(*out), std::move(cells)};
}

}  // namespace ops
