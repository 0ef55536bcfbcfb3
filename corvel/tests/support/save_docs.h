#pragma once
// Small documents built in memory for the saving tests.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cos/document/document.h"

namespace corvel::testing {

inline cos::Object name(std::string_view n) { return cos::Object::name(n); }
inline cos::Object num(double v) { return cos::Object::number(v); }

// Minor versions from before and after cross-reference streams (1.5): the
// save tests run on both sides.
inline constexpr std::array<std::uint8_t, 2> kMinorVersions{4, 7};

// A catalog (1), a page tree (2) and one page (3) of `width` points.
inline cos::Document one_page_document(std::uint8_t minor, double width = 200) {
  using namespace cos;
  Document doc = Document::new_document(1, minor);
  doc.add_object(Dictionary{{Name("Type"), name("Catalog")}, {Name("Pages"), Object(Id{2, 0})}});
  doc.add_object(Dictionary{{Name("Type"), name("Pages")},
                            {Name("Kids"), Object(Array{Object(Id{3, 0})})},
                            {Name("Count"), num(1)}});
  doc.add_object(
      Dictionary{{Name("Type"), name("Page")},
                 {Name("Parent"), Object(Id{2, 0})},
                 {Name("MediaBox"), Object(Array{num(0), num(0), num(width), num(200)})}});
  doc.set_trailer(Dictionary{{Name("Root"), Object(Id{1, 0})}});
  return doc;
}

// The catalog (object 1) refers to `ids` under /Extra: a new file holds
// only what its trailer reaches.
inline void refer_from_catalog(cos::Document& doc, const std::vector<cos::Id>& ids) {
  using namespace cos;
  Dictionary catalog = *doc.get_object(Id{1, 0}).value().as_dictionary();
  Array extra;
  for (Id id : ids) extra.push(Object(id));
  catalog.set("Extra", Object(std::move(extra)));
  doc.set_object(Id{1, 0}, Object(std::move(catalog)));
}

// The document in the file at `path`; failing to open it fails the test.
inline cos::Document open(const std::filesystem::path& path) {
  Result<cos::Document> doc = cos::Document::open(path);
  EXPECT_TRUE(doc.has_value()) << doc.error().render();
  return std::move(doc).value();
}

}  // namespace corvel::testing
