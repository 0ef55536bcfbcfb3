#pragma once
// The smallest forms in which a widget and its field are tied one way or
// the other: by the widget's /Parent, by the field's /Kids, by both, two
// levels deep with the value on the top field, through a /Kids cycle, and
// a widget that two fields name. Each is a file of two pages of 200 by 300
// with the form's widgets on the first page (one case has a widget on each
// page), and what qpdf should list of it: full name and value per widget.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/page_tree_file.h"
#include "support/tool_oracle.h"

namespace ops::testing {

// One widget as qpdf lists it under "acroform": full name, value.
using ListedField = std::pair<std::string, std::string>;

struct FieldLinkCase {
  std::string name;
  std::string bytes;
  std::vector<ListedField> page1;  // what a file of page 1 alone lists, sorted
  std::vector<ListedField> page2;
};

// Builds the file: `nodes` are the form's objects by label; "W1" and "W2"
// are widgets, placed on pages 1 and 2 when named, whose extra text comes
// from `nodes` too. Labels in the texts, written as {X}, become references.
class FieldLinkFile {
 public:
  std::uint32_t id(const std::string& label) {
    for (const auto& [l, n] : labels_) {
      if (l == label) return n;
    }
    labels_.emplace_back(label, file_.reserve());
    return labels_.back().second;
  }
  std::string refs(std::string text) {
    for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{')) {
      const std::size_t close = text.find('}', open);
      const std::string label = text.substr(open + 1, close - open - 1);
      text.replace(open, close - open + 1, corvel::testing::PageTreeFile::ref(id(label)));
    }
    return text;
  }
  void node(const std::string& label, const std::string& body) { file_.set(id(label), refs(body)); }
  // A check box widget on page `page` (1 or 2), `extra` in its dictionary.
  void widget(const std::string& label, int page, const std::string& extra) {
    const std::string on = "<< /BBox [0 0 10 10] /Length 15 >>\nstream\n0 0 10 10 re f\nendstream";
    const std::uint32_t look = file_.add(on);
    node(label,
         "<< /Type /Annot /Subtype /Widget /F 4 /Rect [20 20 30 30] /AS /Yes /AP << /N << /Yes " +
             corvel::testing::PageTreeFile::ref(look) + " >> >> " + extra + " >>");
    on_page_[page - 1].push_back(label);
  }
  std::string finish(const std::string& fields) {
    const std::uint32_t root = file_.reserve();
    std::vector<std::uint32_t> kids;
    for (int page = 0; page < 2; ++page) {
      std::string annots = "/Annots [";
      for (const std::string& label : on_page_[page]) annots += " {" + label + "}";
      kids.push_back(file_.page(root, static_cast<std::uint64_t>(page + 1), refs(annots + " ]")));
    }
    file_.pages_node(root, kids, "2", 0, "/MediaBox [0 0 200 300]");
    return file_.finish(root,
                        refs("/AcroForm << /Fields [" + fields + "] /NeedAppearances true >>"));
  }

 private:
  corvel::testing::PageTreeFile file_;
  std::vector<std::pair<std::string, std::uint32_t>> labels_;
  std::vector<std::string> on_page_[2];
};

inline std::vector<FieldLinkCase> field_link_cases() {
  std::vector<FieldLinkCase> cases;
  const std::string box = "/FT /Btn /T (box) /V /Yes";
  const std::vector<ListedField> one_box{{"box", "/Yes"}};
  {
    FieldLinkFile f;
    f.node("F", "<< " + box + " >>");
    f.widget("W1", 1, "/Parent {F}");
    cases.push_back({"parent-only", f.finish("{F}"), one_box, {}});
  }
  {
    FieldLinkFile f;
    f.node("F", "<< " + box + " /Kids [{W1}] >>");
    f.widget("W1", 1, "");
    cases.push_back({"kids-only", f.finish("{F}"), one_box, {}});
  }
  {
    FieldLinkFile f;
    f.node("F", "<< " + box + " /Kids [{W1}] >>");
    f.widget("W1", 1, "/Parent {F}");
    cases.push_back({"both", f.finish("{F}"), one_box, {}});
  }
  {
    // The value is on the top field; the middle one names neither link up.
    FieldLinkFile f;
    f.node("A", "<< /FT /Btn /T (a) /V /Yes /Kids [{B}] >>");
    f.node("B", "<< /T (b) /Kids [{W1}] >>");
    f.widget("W1", 1, "");
    cases.push_back({"nested", f.finish("{A}"), {{"a.b", "/Yes"}}, {}});
  }
  {
    FieldLinkFile f;
    f.node("F", "<< " + box + " /Kids [{G}] >>");
    f.node("G", "<< /T (g) /Kids [{F} {W1}] >>");
    f.widget("W1", 1, "");
    cases.push_back({"kids-cycle", f.finish("{F}"), {{"box.g", "/Yes"}}, {}});
  }
  {
    FieldLinkFile f;
    f.node("F", "<< /FT /Btn /T (first) /V /Yes /Kids [{W1}] >>");
    f.node("S", "<< /FT /Btn /T (second) /V /Off /Kids [{W1}] >>");
    f.widget("W1", 1, "");
    cases.push_back({"two-fields", f.finish("{F} {S}"), {{"first", "/Yes"}}, {}});
  }
  {
    FieldLinkFile f;
    f.node("F", "<< " + box + " /Kids [{W1} {W2}] >>");
    f.widget("W1", 1, "");
    f.widget("W2", 2, "");
    cases.push_back({"two-pages", f.finish("{F}"), one_box, one_box});
  }
  return cases;
}

// The widgets qpdf lists under "acroform", by full name and value, sorted.
inline std::vector<ListedField> listed_fields(const std::filesystem::path& path) {
  const auto run = corvel::testing::run_tool("qpdf --json=2 --json-key=acroform " +
                                             corvel::testing::quoted(path) + " 2>/dev/null");
  const nlohmann::json json = nlohmann::json::parse(run.output, nullptr, false);
  std::vector<ListedField> listed;
  if (json.is_discarded()) return listed;
  for (const auto& field : json["acroform"]["fields"]) {
    listed.emplace_back(
        field["fullname"].get<std::string>(),
        field["value"].is_string() ? field["value"].get<std::string>() : field["value"].dump());
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

}  // namespace ops::testing
