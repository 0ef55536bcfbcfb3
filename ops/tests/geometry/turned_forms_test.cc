// Form fields on pages the Rotate step turns. A page turned by an angle
// that is no quarter turn shows its fields as they were drawn, turned with
// it, whatever the form's /NeedAppearances says: the oracle is the same
// file with its appearances made and its annotations flattened by qpdf,
// turned alike, in pdftoppm and in MuPDF. Quarter turns and pages the step
// leaves alone keep their fields as they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "geometry/rotate.h"
#include "pdf/pages/page_walk.h"
#include "support/geometry_pages.h"
#include "support/read_file.h"
#include "support/shared_folder.h"
#include "support/turned_view.h"

namespace ops {
namespace {

using corvel::testing::PageTreeFile;
using testing::rotate_by;

constexpr const char* kMakeAndFlatten = "--generate-appearances --flatten-annotations=all";

std::string stream_body(const std::string& keys, const std::string& data) {
  return "<< " + keys + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A 300 by 200 page on a light grey ground with the form's widgets: a text
// field and a list box whose stored looks are stale (an old value, a bare
// frame), a checkbox that is on, a radio group of two whose second is on,
// and a hidden text field. With `second_page`, a second page holds a
// widget of the radio group and a text field of its own. `need` goes into
// /AcroForm.
std::string form_pages(const std::string& need, bool second_page) {
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t page = file.reserve();
  const std::uint32_t page2 = file.reserve();
  const std::string font = file.ref(file.font());
  const auto ref = [](std::uint32_t n) { return PageTreeFile::ref(n); };
  const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P " + ref(page) + " ";
  const std::uint32_t stale_text = file.add(
      stream_body("/BBox [0 0 140 20] /Resources << /Font << /Helv " + font + " >> >>",
                  "0 0 1 rg 0 0 140 20 re f /Tx BMC BT /Helv 12 Tf 0 g 2 5 Td (Old) Tj ET EMC"));
  const std::uint32_t frame =
      file.add(stream_body("/BBox [0 0 80 70] /Resources << >>", "0 g 0.5 0.5 79 69 re s"));
  const std::uint32_t on = file.add(stream_body("/BBox [0 0 15 15]", "0 g 2 2 11 11 re f"));
  const std::uint32_t off = file.add(stream_body("/BBox [0 0 15 15]", "0 g 0.5 0.5 14 14 re s"));
  const std::uint32_t text = file.add("<< " + widget +
                                      "/FT /Tx /T (name) /V (Hello) /DA (/Helv 12 Tf 0 g) "
                                      "/Rect [20 150 160 170] /AP << /N " +
                                      ref(stale_text) + " >> >>");
  const std::uint32_t list =
      file.add("<< " + widget +
               "/FT /Ch /T (size) /V (three) /Opt [(one) (two) (three) (four) "
               "(five) (six)] /Rect [20 60 100 130] /AP << /N " +
               ref(frame) + " >> >>");
  const std::uint32_t check =
      file.add("<< " + widget +
               "/FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [200 150 215 165] "
               "/AP << /N << /Yes " +
               ref(on) + " /Off " + ref(off) + " >> >> >>");
  const std::uint32_t radio = file.reserve();
  const std::uint32_t r1 = file.add("<< " + widget + "/Parent " + ref(radio) +
                                    " /AS /Off /Rect [200 100 215 115] /AP << /N << /1 " + ref(on) +
                                    " /Off " + ref(off) + " >> >> >>");
  const std::uint32_t r2 = file.add("<< " + widget + "/Parent " + ref(radio) +
                                    " /AS /2 /Rect [230 100 245 115] /AP << /N << /2 " + ref(on) +
                                    " /Off " + ref(off) + " >> >> >>");
  const std::uint32_t r3 =
      file.add("<< /Type /Annot /Subtype /Widget /F 4 /P " + ref(page2) + " /Parent " + ref(radio) +
               " /AS /Off /Rect [20 20 35 35] "
               "/AP << /N << /3 " +
               ref(on) + " /Off " + ref(off) + " >> >> >>");
  file.set(radio, "<< /FT /Btn /Ff 49152 /T (pick) /V /2 /Kids [" + ref(r1) + " " + ref(r2) +
                      (second_page ? " " + ref(r3) : "") + "] >>");
  const std::uint32_t hidden = file.add("<< /Type /Annot /Subtype /Widget /F 6 /P " + ref(page) +
                                        " /FT /Tx /T (secret) /V (Hidden) "
                                        "/Rect [120 20 280 40] >>");
  const std::uint32_t other = file.add("<< /Type /Annot /Subtype /Widget /F 4 /P " + ref(page2) +
                                       " /FT /Tx /T (other) /V (Kept) /Rect [20 100 160 120] >>");
  const std::string ground = "0.8 g 0 0 300 200 re f";
  const std::uint32_t content = file.add(stream_body("", ground));
  file.set(page, "<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 300 200] /Contents " +
                     ref(content) + " /Annots [" + ref(text) + " " + ref(list) + " " + ref(check) +
                     " " + ref(r1) + " " + ref(r2) + " " + ref(hidden) + "] >>");
  std::vector<std::uint32_t> kids{page};
  std::string fields =
      ref(text) + " " + ref(list) + " " + ref(check) + " " + ref(radio) + " " + ref(hidden);
  if (second_page) {
    file.set(page2, "<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 300 200] /Contents " +
                        ref(content) + " /Annots [" + ref(r3) + " " + ref(other) + "] >>");
    kids.push_back(page2);
    fields += " " + ref(other);
  }
  file.pages_node(root, kids, std::to_string(kids.size()));
  return file.finish(root, "/AcroForm << /Fields [" + fields + "] /DR << /Font << /Helv " + font +
                               " >> >> /DA (/Helv 0 Tf 0 g) " + need + " >>");
}

const std::vector<std::string> kNeedSettings{"/NeedAppearances true", "/NeedAppearances false", ""};

// Whatever /NeedAppearances says, a page turned by 30 or -45 degrees shows
// in both readers what the flattened page shows turned alike: the stored
// looks where readers would not redraw them, looks made from the values
// where they would, each turned with its page, the hidden field not at all.
TEST(TurnedForms, DrawnAsTheFlattenedPageTurned) {
  for (const std::string& need : kNeedSettings) {
    SCOPED_TRACE(need);
    const auto inks = testing::turned_as_flattened(
        form_pages(need, false), 1, "turned_forms_" + std::to_string(need.size()),
        {{"rotate-30", rotate_by(30)}, {"rotate-minus-45", rotate_by(-45)}}, kMakeAndFlatten);
    for (const std::vector<int>& ink : inks) {
      ASSERT_EQ(ink.size(), 1u);
      EXPECT_GT(ink[0], 0);
    }
  }
}

// The turned page's widgets are gone from its /Annots and its content
// draws them in both readers alike; the form itself, the fields' values
// and the other page, which the step did not turn, keep what they were.
TEST(TurnedForms, OnlyTheTurnedPageChanges) {
  for (const std::string& need : kNeedSettings) {
    SCOPED_TRACE(need);
    const std::string bytes = form_pages(need, true);
    auto before = make_input_doc(corvel::testing::open_bytes(bytes));
    ASSERT_TRUE(before.has_value());
    const auto shown = [](corvel::cos::Document& doc, std::uint64_t index, const char* key) {
      auto pages = corvel::pdf::get_pages(doc, {index});
      const corvel::cos::Object* value = (*pages)[0].ancestors.page().get(key);
      auto resolved = doc.resolve(value != nullptr ? *value : corvel::cos::Object());
      return resolved ? resolved->fmt_display() : std::string("unreadable");
    };
    const auto catalog = [](corvel::cos::Document& doc) {
      auto root = doc.resolve(*doc.trailer().get("Root"));
      auto form = doc.resolve(*root->as_dictionary()->get("AcroForm"));
      std::string all = form->fmt_display();
      for (const corvel::cos::Object& field : *form->as_dictionary()->get("Fields")->as_array()) {
        all += doc.resolve(field)->fmt_display();
      }
      return all;
    };
    const std::string annots_two = shown(before->doc, 1, "Annots");
    const std::string form = catalog(before->doc);
    auto turned = rotate_pages(std::move(*before), {30, "1"});
    ASSERT_TRUE(turned.has_value()) << turned.error().render();
    EXPECT_EQ(shown(turned->doc, 0, "Annots"), "[]");
    EXPECT_EQ(shown(turned->doc, 1, "Annots"), annots_two);
    EXPECT_EQ(catalog(turned->doc), form);
    const std::string label = "turned_forms_pages_" + std::to_string(need.size());
    const auto path = testing::saved(*turned, label);
    const auto fields = corvel::testing::run_tool("qpdf --json=2 --json-key=acroform " +
                                                  corvel::testing::quoted(path) + " 2>&1");
    EXPECT_NE(fields.output.find("\"u:Kept\""), std::string::npos) << fields.output;

    // The two readers draw the turned page alike: as alike as they draw
    // the flattened page turned the same way (their text differs a little).
    const auto dir = corvel::testing::fresh_dir(label + "_flat");
    corvel::testing::write_file(dir / "source.pdf", bytes);
    const auto flattened = corvel::testing::run_tool(
        std::string("qpdf ") + kMakeAndFlatten + " " + corvel::testing::quoted(dir / "source.pdf") +
        " " + corvel::testing::quoted(dir / "flat.pdf"));
    ASSERT_EQ(flattened.status, 0) << flattened.output;
    auto oracle = rotate_pages(std::move(*make_input_doc(corvel::testing::open_bytes(
                                   corvel::testing::read_file(dir / "flat.pdf")))),
                               {30, "1"});
    ASSERT_TRUE(oracle.has_value());
    const auto oracle_path = testing::saved(*oracle, label + "_oracle");
    const testing::TurnedView poppler = testing::turned_view(path, 1, false);
    const testing::TurnedView mupdf = testing::turned_view(path, 1, true);
    const testing::TurnedView oracle_poppler = testing::turned_view(oracle_path, 1, false);
    const testing::TurnedView oracle_mupdf = testing::turned_view(oracle_path, 1, true);
    ASSERT_GT(poppler.width, 0);
    const int edges = (poppler.width + poppler.height) / 10;
    EXPECT_LE(testing::pixels_apart(poppler, mupdf),
              testing::pixels_apart(oracle_poppler, oracle_mupdf) + edges);
    EXPECT_LE(std::abs(testing::ink_of(poppler) - testing::ink_of(mupdf)),
              std::abs(testing::ink_of(oracle_poppler) - testing::ink_of(oracle_mupdf)) + edges);
  }
}

// A quarter turn changes only /Rotate: readers turn the widgets with the
// page themselves, so they stay widgets, untouched.
TEST(TurnedForms, QuarterTurnsKeepTheWidgets) {
  for (const double degrees : {90.0, -90.0, 180.0}) {
    SCOPED_TRACE(degrees);
    const std::string bytes = form_pages("/NeedAppearances true", false);
    auto before = make_input_doc(corvel::testing::open_bytes(bytes));
    ASSERT_TRUE(before.has_value());
    auto pages = corvel::pdf::get_pages(before->doc, {0});
    const std::string annots = pages->at(0).ancestors.page().get("Annots")->fmt_display();
    const std::string contents = pages->at(0).ancestors.page().get("Contents")->fmt_display();
    auto turned = rotate_pages(std::move(*before), {degrees, "all"});
    ASSERT_TRUE(turned.has_value());
    auto after = corvel::pdf::get_pages(turned->doc, {0});
    EXPECT_EQ(after->at(0).ancestors.page().get("Annots")->fmt_display(), annots);
    EXPECT_EQ(after->at(0).ancestors.page().get("Contents")->fmt_display(), contents);
  }
}

// The found file: its text fields and list box are drawn from their values
// where poppler redrew them upright, the buttons by their stored looks.
TEST(TurnedForms, FoundFileShowsItsFieldsTurned) {
  const corvel::testing::SharedPath corpus = corvel::testing::shared_path("corpus/qpdf");
  if (!corpus.found) GTEST_SKIP() << corpus.skip_line();
  testing::turned_as_flattened(
      corvel::testing::read_file(corpus.path / "field-types.pdf"), 1, "turned_forms_found",
      {{"rotate-30", rotate_by(30)}, {"rotate-minus-45", rotate_by(-45)}}, kMakeAndFlatten);
}

}  // namespace
}  // namespace ops
