// The links a form's kids lack, found from /AcroForm /Fields down.

#include "pdf/annotations/field_ties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/log.h"
#include "pdf/annotations/form_fields.h"
#include "support/small_document.h"

namespace corvel::pdf {
namespace {

// A file whose objects from 3 on are `nodes`, its /Fields `fields`.
cos::Document form_ties_file(const std::vector<std::string>& nodes, const std::string& fields) {
  cos::testing::PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>");
  b.object(2, "<< /Type /Pages /Count 0 /Kids [] >>");
  std::uint32_t n = 3;
  for (const std::string& node : nodes) b.object(n++, node);
  return cos::testing::opened(b);
}

// The ties of objects 3 to `last` as "kid>field" pairs.
std::string shown_ties(const FieldTies& ties, std::uint32_t last) {
  std::string shown;
  for (std::uint32_t n = 3; n <= last; ++n) {
    if (const std::optional<cos::Id> field = ties.find_parent(cos::Id{n, 0})) {
      shown += (shown.empty() ? "" : " ") + std::to_string(n) + ">" + std::to_string(field->index);
    }
  }
  return shown;
}

TEST(FieldTies, FoundFromTheTopDown) {
  struct Case {
    const char* name;
    std::vector<std::string> nodes;
    std::string fields;
    std::string ties;
  };
  const std::string widget = "/Subtype /Widget /Rect [0 0 1 1]";
  for (const Case& c : {
           Case{"parent only", {"<< /T (a) >>", "<< " + widget + " /Parent 3 0 R >>"}, "3 0 R", ""},
           Case{
               "kids only", {"<< /T (a) /Kids [4 0 R] >>", "<< " + widget + " >>"}, "3 0 R", "4>3"},
           Case{"both",
                {"<< /T (a) /Kids [4 0 R] >>", "<< " + widget + " /Parent 3 0 R >>"},
                "3 0 R",
                ""},
           Case{"nested",
                {"<< /T (a) /V /Yes /Kids [4 0 R] >>", "<< /T (b) /Kids [5 0 R] >>",
                 "<< " + widget + " >>"},
                "3 0 R",
                "4>3 5>4"},
           Case{"parent to no object",
                {"<< /T (a) /Kids [4 0 R] >>", "<< " + widget + " /Parent 99 0 R >>"},
                "3 0 R",
                "4>3"},
           Case{
               "parent elsewhere kept",
               {"<< /T (a) /Kids [4 0 R] >>", "<< " + widget + " /Parent 5 0 R >>", "<< /T (b) >>"},
               "3 0 R",
               ""},
           // Depth first: the widget is met below 4 before 5 names it.
           Case{"two fields, first found",
                {"<< /T (a) /Kids [4 0 R] >>", "<< /T (b) /Kids [6 0 R] >>",
                 "<< /T (c) /Kids [6 0 R] >>", "<< " + widget + " >>"},
                "3 0 R 5 0 R",
                "4>3 6>4"},
           Case{"kids cycle",
                {"<< /T (a) /Kids [4 0 R] >>", "<< /T (b) /Kids [3 0 R 5 0 R] >>",
                 "<< " + widget + " >>"},
                "3 0 R",
                "4>3 5>4"},
           // Met first at the top, the widget is a field of its own.
           Case{"a widget listed before its field",
                {"<< /T (a) /Kids [4 0 R] >>", "<< " + widget + " >>"},
                "4 0 R 3 0 R",
                ""},
           Case{"direct and broken kids",
                {"<< /T (a) /Kids [<< /T (d) >> 7 0 R 4 0 R] >>", "<< " + widget + " >>"},
                "3 0 R",
                "4>3"},
       }) {
    SCOPED_TRACE(c.name);
    const cos::Document doc = form_ties_file(c.nodes, c.fields);
    const FieldTies ties = FieldTies::read(doc);
    EXPECT_EQ(shown_ties(ties, 2 + static_cast<std::uint32_t>(c.nodes.size())), c.ties);
  }
}

// A chain of fields without /Parent: kids below kMaxFieldDepth levels are
// not searched.
TEST(FieldTies, DepthIsBounded) {
  std::vector<std::string> nodes;
  const auto levels = static_cast<std::uint32_t>(kMaxFieldDepth + 5);
  for (std::uint32_t i = 0; i < levels; ++i) {
    nodes.push_back("<< /T (f) /Kids [" + std::to_string(4 + i) + " 0 R] >>");
  }
  const cos::Document doc = form_ties_file(nodes, "3 0 R");
  const FieldTies ties = FieldTies::read(doc);
  EXPECT_TRUE(ties.find_parent(cos::Id{static_cast<std::uint32_t>(2 + kMaxFieldDepth), 0}));
  EXPECT_FALSE(ties.find_parent(cos::Id{static_cast<std::uint32_t>(3 + kMaxFieldDepth), 0}));
}

// Fields that share one long /Kids array naming each of them over and
// over: each field is walked once, but every walk meets the whole array.
// The walk stops at its budget and says so.
TEST(FieldTies, ReferencesAreBounded) {
  constexpr std::uint32_t kFields = 64;
  constexpr std::uint32_t kNamed = 20000;  // times kFields - 1 walks, past the budget
  std::string shared = "[";
  for (std::uint32_t i = 0; i < kNamed; ++i)
    shared += " " + std::to_string(4 + i % kFields) + " 0 R";
  std::vector<std::string> nodes{shared + " ]"};
  for (std::uint32_t i = 0; i < kFields; ++i) nodes.push_back("<< /T (f) /Kids 3 0 R >>");
  const cos::Document doc = form_ties_file(nodes, "4 0 R");
  logging::CaptureSink log(logging::Level::Warn);
  const FieldTies ties = FieldTies::read(doc);
  EXPECT_TRUE(ties.find_parent(cos::Id{5, 0}));
  EXPECT_TRUE(log.contains(logging::Level::Warn,
                           "The form names more than 1048576 fields and widgets; the rest are not "
                           "searched for widgets that lack their /Parent"));
}

TEST(FieldTies, TieSetsTheMissingParent) {
  const cos::Document doc =
      form_ties_file({"<< /T (a) /Kids [4 0 R] >>", "<< /Subtype /Widget >>"}, "3 0 R");
  const FieldTies ties = FieldTies::read(doc);
  cos::Dictionary widget;
  EXPECT_TRUE(ties.tie(cos::Id{4, 0}, widget));
  ASSERT_NE(widget.get("Parent"), nullptr);
  EXPECT_EQ(widget.get("Parent")->as_ref(), (cos::Id{3, 0}));
  cos::Dictionary field;
  EXPECT_FALSE(ties.tie(cos::Id{3, 0}, field));
  EXPECT_TRUE(field.empty());
}

}  // namespace
}  // namespace corvel::pdf
