// Looks of text and choice fields made from their values: the content that
// draws the value in place of a stored look's text part, as qpdf's
// --generate-appearances draws it.

#include "pdf/annotations/field_appearance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/page_tree_file.h"
#include "support/saved_pdf.h"
#include "support/small_document.h"

namespace corvel::pdf {
namespace {

// A file whose form has /DA (/Helv 0 Tf 0 g) and /DR with /Helv (object
// 4, in WinAnsiEncoding); the widget is object 3, `extra` objects from 5.
cos::Document field_file(const std::string& widget, const std::vector<std::string>& extra) {
  // The catalog holds /AcroForm directly and not by reference, and the test below reads it from
  // there without resolving anything.
  cos::testing::PdfBuilder b;
  b.object(1,
           "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] /DA (/Helv 0 Tf 0 g) "
           "/DR << /Font << /Helv 4 0 R >> >> >> >>");
  b.object(2, "<< /Type /Pages /Count 0 /Kids [] >>");
  b.object(3, "<< /Type /Annot /Subtype /Widget " + widget + " >>");
  b.object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // The extra objects are numbered from 5 in their order, which is why the cases write /AP << /N 5
  // 0 R >> or /Parent 5 0 R for the first and 6 0 R for the second.
  std::uint32_t n = 5;
  for (const std::string& body : extra) b.object(n++, body);
  return cos::testing::opened(b);
}

std::string look_stream(const std::string& keys, const std::string& data) {
  // Builds a stream as plain object text, so that it can stand among the extra bodies. /Length
  // counts the data alone, not the line breaks around it.
  return "<< " + keys + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

TEST(FieldAppearance, DrawsTheValue) {
  struct Case {
    const char* name;
    std::string widget;
    std::vector<std::string> extra;
    std::string content;  // empty: no look is made
    std::string bbox;
    std::string resources;
  };
  // The same resources in two spellings: helv goes into the file, and helv_shown is what flat
  // makes of them when they are read back.
  const std::string helv = "<< /Font << /Helv 4 0 R >> >>";
  const std::string helv_shown = "<</Font<</Helv 4 0 R>>>>";
  // The expected numbers follow from the font size: a line is 1.2 times the size high, the text
  // block is centred in the box, and the baseline lies 0.2 times the size above the line's bottom.
  // At size 12 in a box 20 high that is (20 - 14.4) / 2 + 2.4 = 5.2. In the list box at size 11 a
  // row is 13.2, so 4 rows fit in 60. They start at 56.4 from the bottom, the first baseline is
  // 45.4, and the band under the second row begins at 56.4 - 26.4 = 30.
  const std::vector<Case> cases{
      {"the text part of the stored look replaced, the rest kept",
       "/FT /Tx /V (Hello) /DA (/Helv 12 Tf 0 g) /Rect [20 150 160 170] /AP << /N 5 0 R >>",
       {look_stream("/BBox [0 0 140 20] /Resources " + helv,
                    "0 0 1 rg 0 0 140 20 re f /Tx BMC BT (Old) Tj ET EMC 1 g")},
       "0 0 1 rg 0 0 140 20 re f /Tx BMC\nq\nBT\n/Helv 12 Tf 0 g\n1 5.2 Td\n(Hello) "
       "Tj\nET\nQ\nEMC\n 1 g",
       "[0 0 140 20]",
       helv_shown},
      {"no stored look: the size of /Rect, the form's /DA at size 0 drawn at 11, the font from /DR",
       "/FT /Tx /V (x\\(y\\) \\351t\\351) /Rect [20 150 200 170]",
       {},
       "/Tx BMC\nq\nBT\n/Helv 11 Tf 0 g\n1 5.6 Td\n(x\\(y\\) \\351t\\351) Tj\nET\nQ\nEMC\n",
       "[0 0 180 20]",
       "<</Font<</Helv 4 0 R>> /ProcSet[/PDF/Text]>>"},
      {"a font in no known encoding draws printable ASCII, '?' for the rest",
       "/FT /Tx /V (\\351t\\351!) /DA (/Plain 10 Tf) /Rect [0 0 50 20] /AP << /N 5 0 R >>",
       {look_stream("/BBox [0 0 50 20] /Resources << /Font << /Plain 6 0 R >> >>", ""),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
       "/Tx BMC\nq\nBT\n/Plain 10 Tf\n1 6 Td\n(?t?!) Tj\nET\nQ\nEMC\n",
       "[0 0 50 20]",
       "<</Font<</Plain 6 0 R>>>>"},
      {"a stored look without a text part gets one at its end",
       "/FT /Tx /V (a) /DA (/Helv 10 Tf) /Rect [0 0 50 20] /AP << /N 5 0 R >>",
       {look_stream("/BBox [0 0 50 20] /Resources << >>", "0 g 0 0 10 10 re f")},
       "0 g 0 0 10 10 re f\n/Tx BMC\nq\nBT\n/Helv 10 Tf\n1 6 Td\n(a) Tj\nET\nQ\nEMC\n",
       "[0 0 50 20]",
       helv_shown},
      {"a list box shows the rows around its selection, that one on a band; only text options "
       "count",
       "/FT /Ch /V (three) /Opt [(one) [(t) (two)] (three) (four) (five) (six)] /Rect [150 20 250 "
       "80]",
       {},
       "/Tx BMC\nq\n0.85 0.85 0.85 rg\n0 30 100 13.2 re f\nQ\nq\nBT\n/Helv 11 Tf 0 g\n1 45.4 Td\n"
       "(one) Tj\n0 -13.2 Td\n(three) Tj\n0 -13.2 Td\n(four) Tj\n0 -13.2 Td\n(five) "
       "Tj\nET\nQ\nEMC\n",
       "[0 0 100 60]",
       "<</Font<</Helv 4 0 R>> /ProcSet[/PDF/Text]>>"},
      {"a list box whose value is none of its options shows it first",
       "/FT /Ch /V (zero) /Opt [(one) (two)] /Rect [0 0 100 60]",
       {},
       "/Tx BMC\nq\n0.85 0.85 0.85 rg\n0 36.6 100 13.2 re f\nQ\nq\nBT\n/Helv 11 Tf 0 g\n1 38.8 Td\n"
       "(zero) Tj\n0 -13.2 Td\n(one) Tj\n0 -13.2 Td\n(two) Tj\nET\nQ\nEMC\n",
       "[0 0 100 60]",
       "<</Font<</Helv 4 0 R>> /ProcSet[/PDF/Text]>>"},
      {"a combo box shows its value alone",
       "/FT /Ch /Ff 131072 /V (two) /Opt [(one) (two)] /Rect [150 20 250 80]",
       {},
       "/Tx BMC\nq\nBT\n/Helv 11 Tf 0 g\n1 25.6 Td\n(two) Tj\nET\nQ\nEMC\n",
       "[0 0 100 60]",
       "<</Font<</Helv 4 0 R>> /ProcSet[/PDF/Text]>>"},
      {"type, value and /DA inherited from the parent field",
       "/Parent 5 0 R /Rect [0 0 50 20]",
       {"<< /FT /Tx /T (p) /V (Up) /DA (/Helv 10 Tf 1 0 0 rg) /Kids [3 0 R] >>"},
       "/Tx BMC\nq\nBT\n/Helv 10 Tf 1 0 0 rg\n1 6 Td\n(Up) Tj\nET\nQ\nEMC\n",
       "[0 0 50 20]",
       "<</Font<</Helv 4 0 R>> /ProcSet[/PDF/Text]>>"},
      {"a size written with an exponent is written out",
       "/FT /Tx /V (a) /DA (/Helv 1e1 Tf 0 g) /Rect [0 0 50 20]",
       {},
       "/Tx BMC\nq\nBT\n/Helv 10 Tf 0 g\n1 6 Td\n(a) Tj\nET\nQ\nEMC\n",
       "[0 0 50 20]",
       "<</Font<</Helv 4 0 R>> /ProcSet[/PDF/Text]>>"},
      {"a button has no value to draw", "/FT /Btn /V /Yes /Rect [0 0 10 10]", {}, "", "", ""},
      {"a text field without /Rect or look", "/FT /Tx /V (a)", {}, "", "", ""},
      {"a look whose text would sit beyond what page content can say",
       "/FT /Tx /V (a) /DA (/Helv 10 Tf) /Rect [0 0 50 20] /AP << /N 5 0 R >>",
       {look_stream("/BBox [3000000000 0 3000000050 20] /Resources << >>", "")},
       "",
       "",
       ""},
  };
  // A fresh document for each case keeps a look made for one from being found by the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cos::Document doc = field_file(c.widget, c.extra);
    // Taken before the look is made, this copy is compared at the end with the stored widget: the
    // new stream is handed back by its id and not entered in the widget's /AP.
    auto widget = doc.get_object(cos::Id{3, 0});
    auto root = doc.get_object(cos::Id{1, 0});
    ASSERT_TRUE(widget.has_value() && root.has_value());
    // The reference points into root, so root has to live as long as form is used.
    const cos::Dictionary& form = *root->as_dictionary()->get("AcroForm")->as_dictionary();
    // The widget's own dictionary is enough even when type, value and /DA stand in the parent: the
    // document is passed along so that /Parent can be followed. The form supplies /DA and the
    // fonts of /DR when the field has none.
    const std::optional<cos::Id> made = value_appearance(doc, *widget->as_dictionary(), form);
    // Empty expected content means that no look may be made. There is then no id to read, so the
    // rest of the loop is left out.
    if (c.content.empty()) {
      EXPECT_FALSE(made.has_value());
      continue;
    }
    ASSERT_TRUE(made.has_value());
    // The content is compared after decoding, so the test does not depend on how the stream is
    // stored.
    EXPECT_EQ(testing::decoded(doc, *made), c.content);
    auto stream = doc.get_object(*made);
    const cos::Dictionary& dict = stream->as_stream()->dictionary;
    // A stored look keeps its own box, while a new one starts at 0 0 with the size of /Rect: [20
    // 150 200 170] gives [0 0 180 20].
    EXPECT_EQ(testing::flat(dict.get("BBox")->fmt_display()), c.bbox);
    // The font named in /DA has to be found here, or the text could not be drawn. It is added to a
    // stored look that lacks it; /ProcSet comes just with a look made from nothing.
    EXPECT_EQ(testing::flat(dict.get("Resources")->fmt_display()), c.resources);
    EXPECT_EQ(dict.get("Subtype")->fmt_display(), "/Form");
    // What was stored stays.
    EXPECT_EQ(doc.get_object(cos::Id{3, 0})->fmt_display(), widget->fmt_display());
  }
}

}  // namespace
}  // namespace corvel::pdf
