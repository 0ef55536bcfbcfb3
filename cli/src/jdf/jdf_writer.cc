/*
 * Turns the front pages of an output into a cutting JDF. A first pass checks every number that
 * will be written, so a bad one is refused before any XML goes out. Then one pass writes a Layout
 * per front page, another a CuttingParams per front page, and the last loops link to both by
 * number. The passes must skip the same pages, or the numbers in the links would no longer match.
 */
#include "jdf/jdf_writer.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "numbers/saturate.h"
#include "pdf/geometry/content_number.h"
#include "system/replace_file.h"

namespace cli {
namespace {

// A number of the cutting file as a 32-bit float, with negative zero as
// positive zero (also a tiny negative value that becomes negative zero as a
// float). None when it is not a finite float.
std::optional<float> jdf_float(double value) {
  // NaN stops here too, before the comparisons below.
  if (!std::isfinite(value)) return std::nullopt;
  // At most half the smallest float rounds to zero, keeping its sign.
  if (std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::denorm_min()) / 2) {
    // Without this, -1e-60 would narrow to negative zero and carry its sign into the text.
    return 0.0f;
  }
  const float narrowed = corvel::narrow_to_float(value);
  // A finite double can still exceed the float range, as 1e39 does, so the narrowed value is
  // tested as well.
  if (std::isinf(narrowed)) return std::nullopt;
  return narrowed;
}

// The numbers of one attribute in the number form of page content (the
// shortest digits of the 32-bit float, no exponent), one blank apart, in
// `out`. False, with `out` empty, when one of them is not a finite float.
bool join_numbers(std::span<const double> values, std::string& out) {
  // Callers reuse one string for many attributes, so the text of the previous one is dropped
  // first.
  out.clear();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::optional<float> value = jdf_float(values[i]);
    if (!value) {
      out.clear();
      return false;
    }
    if (i != 0) out += ' ';
    corvel::pdf::append_float_digits(*value, out);
  }
  return true;
}

// These helpers return arrays by value; the temporary lives until the join_numbers call it is
// passed to has ended, which is as long as the span over it is used.
std::array<double, 4> media_box(const ops::ManifestPage& page) {
  return {page.media_box[0], page.media_box[1], page.media_box[2], page.media_box[3]};
}

std::array<double, 2> block_size(const ops::CutBlock& block) {
  return {block.size.width, block.size.height};
}

std::array<double, 6> block_trf(const ops::CutBlock& block) {
  const ops::BlockTrf& m = block.trf;
  return {m.a, m.b, m.c, m.d, m.e, m.f};
}

// `page_index` counts from 0, the message from 1.
corvel::Error not_finite(std::size_t page_index) {
  return corvel::Error::io(corvel::ErrorKind::InvalidData,
                           "Page " + std::to_string(page_index + 1) +
                               " has a box or cut block number that is not finite");
}

// Starts a parameter resource, partitioned by sheet, named `name` and its number.
void start_parameter(XmlWriter& xml, std::string_view name, std::size_t number) {
  // Leaves the element open: the caller adds the children and must end it. The ID is name and
  // number joined, "Layout2" for instance, and the links at the end of the file repeat it as their
  // rRef.
  xml.start_element(name);
  xml.attribute("ID", std::string(name) + std::to_string(number));
  xml.attribute("Class", "Parameter");
  xml.attribute("Status", "Available");
  xml.attribute("PartIDKeys", "SheetName");
}

// `layout` counts front pages, `sheet` is the page's place among all pages. With fronts at pages 1
// and 3, the second call writes Layout2 and Signature2 around Sheet3. The four closing calls end
// Surface, Sheet, Signature and the Layout opened by start_parameter.
void write_layout(XmlWriter& xml, std::size_t layout, std::size_t sheet, const std::string& box) {
  start_parameter(xml, "Layout", layout);
  xml.start_element("Signature");
  xml.attribute("Name", "Signature" + std::to_string(layout));
  xml.start_element("Sheet");
  xml.attribute("Name", "Sheet" + std::to_string(sheet));
  xml.start_element("Surface");
  xml.attribute("Side", "Front");
  xml.attribute("SurfaceContentsBox", box);
  xml.end_element();
  xml.end_element();
  xml.end_element();
  xml.end_element();
}

}  // namespace

corvel::Result<void> write_jdf(std::string_view file_path, std::span<const ops::ManifestPage> pages,
                               std::string_view timestamp, std::string_view version,
                               XmlWriter& xml) {
  // Every number is checked before anything is written.
  std::string text;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const ops::ManifestPage& page = pages[i];
    // Other pages are not written, so a number on them that is not finite does not refuse the
    // file.
    if (page.face != ops::Face::Front) continue;
    bool finite = join_numbers(media_box(page), text);
    for (const ops::CutBlock& block : page.cut_blocks) {
      // `finite` comes first so that one failure sticks: later blocks are then not joined and
      // cannot set it back to true.
      finite =
          finite && join_numbers(block_size(block), text) && join_numbers(block_trf(block), text);
    }
    if (!finite) return not_finite(i);
  }

  const std::string id = "Cut " + std::string(file_path);
  xml.start_element("JDF");
  xml.attribute("ID", id);
  xml.attribute("xmlns", kJdfNamespace);
  xml.attribute("Version", "1.2");
  xml.attribute("Type", "Cutting");
  xml.attribute("Status", "Waiting");
  xml.attribute("JobID", id);
  xml.attribute("JobPartID", "CutOnly_Sheets");

  xml.start_element("AuditPool");
  xml.start_element("Created");
  xml.attribute("AgentName", "Tavelkin");
  xml.attribute("AgentVersion", version);
  xml.attribute("TimeStamp", timestamp);
  xml.end_element();
  xml.end_element();

  xml.start_element("ResourcePool");
  std::size_t fronts = 0;
  // Once the writer has failed the loops stop early, and finish() gives the result.
  for (std::size_t i = 0; i < pages.size() && xml.ok(); ++i) {
    if (pages[i].face != ops::Face::Front) continue;
    ++fronts;
    (void)join_numbers(media_box(pages[i]), text);
    write_layout(xml, fronts, i + 1, text);
  }
  // Counts the same fronts in the same order as the loop above, so CuttingParams2 and Layout2
  // belong to the same page.
  std::size_t layout = 0;
  // Runs on across pages to keep block names distinct: after a front with two blocks, the next
  // front starts at Block3.
  std::size_t block_number = 0;
  for (std::size_t i = 0; i < pages.size() && xml.ok(); ++i) {
    if (pages[i].face != ops::Face::Front) continue;
    ++layout;
    start_parameter(xml, "CuttingParams", layout);
    xml.start_element("Part");
    // Has to equal the sheet name write_layout was given for this page, hence i + 1 and not
    // `layout`.
    xml.attribute("SheetName", "Sheet" + std::to_string(i + 1));
    xml.end_element();
    for (const ops::CutBlock& block : pages[i].cut_blocks) {
      xml.start_element("CutBlock");
      xml.attribute("BlockName", "Block" + std::to_string(++block_number));
      (void)join_numbers(block_size(block), text);
      xml.attribute("BlockSize", text);
      (void)join_numbers(block_trf(block), text);
      xml.attribute("BlockTrf", text);
      xml.attribute("BlockType", "CutBlock");
      xml.end_element();
    }
    xml.end_element();
  }
  xml.end_element();

  xml.start_element("ResourceLinkPool");
  // `fronts` is the number of parameter pairs, so 1 to `fronts` reaches each ID once.
  for (std::size_t k = 1; k <= fronts && xml.ok(); ++k) {
    xml.start_element("CuttingParamsLink");
    xml.attribute("rRef", "CuttingParams" + std::to_string(k));
    xml.attribute("Usage", "Input");
    xml.end_element();
  }
  for (std::size_t k = 1; k <= fronts && xml.ok(); ++k) {
    xml.start_element("LayoutLink");
    xml.attribute("rRef", "Layout" + std::to_string(k));
    xml.attribute("Usage", "Input");
    xml.end_element();
  }
  xml.end_element();
  xml.end_element();
  return xml.finish();
}

corvel::Result<void> write_jdf_file(const std::filesystem::path& path, const ops::OutFile& out,
                                    std::string_view timestamp, std::string_view version) {
  return create_new_file(path, [&](corvel::ByteSink& sink) {
    XmlWriter xml(sink);
    // write_jdf finishes the XML before it returns, while the writer and its sink still exist.
    return write_jdf(out.file_path, out.pages, timestamp, version, xml).context("writing JDF");
  });
}

}  // namespace cli
