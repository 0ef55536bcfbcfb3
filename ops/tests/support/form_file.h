#pragma once
// A form whose appearances viewers make (/NeedAppearances true): a radio
// group of two widgets, a group whose widget lacks its /Parent, and a text
// field whose stored appearance is empty, with the form's default
// resources and appearance, on the last page of a 200 by 300 file.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/page_tree_file.h"
#include "support/tool_oracle.h"

namespace ops::testing {

// `plain_pages` pages showing their number come before the form's page;
// `page_extra` goes into the form page's dictionary.
inline std::string form_file(int plain_pages, const std::string& page_extra = "") {
  using corvel::testing::PageTreeFile;
  PageTreeFile file;
  const std::uint32_t root = file.reserve();
  const std::uint32_t page = file.reserve();
  const std::uint32_t radio = file.reserve();
  const std::uint32_t w1 = file.reserve();
  const std::uint32_t w2 = file.reserve();
  const std::uint32_t group = file.reserve();
  const std::uint32_t orphan = file.reserve();
  const std::uint32_t on = file.add("<< /BBox [0 0 10 10] /Length 15 >>\nstream\n0 0 10 10 re f\nendstream");
  const std::uint32_t stale = file.add("<< /BBox [0 0 130 20] /Length 0 >>\nstream\n\nendstream");
  const auto ref = [](std::uint32_t n) { return PageTreeFile::ref(n); };
  const std::string widget = "<< /Type /Annot /Subtype /Widget /F 4 /P " + ref(page) + " ";
  file.set(radio, "<< /FT /Btn /Ff 49152 /T (r) /V /1 /Kids [" + ref(w1) + " " + ref(w2) + "] >>");
  file.set(w1, widget + "/Parent " + ref(radio) + " /Rect [20 20 30 30] /AS /1 /AP << /N << /1 " + ref(on) +
                   " >> >> >>");
  file.set(w2, widget + "/Parent " + ref(radio) + " /Rect [40 20 50 30] /AS /Off /AP << /N << /1 " +
                   ref(on) + " >> >> >>");
  file.set(group, "<< /FT /Btn /T (g) /Kids [" + ref(orphan) + "] >>");
  file.set(orphan, widget + "/Rect [60 20 70 30] /AS /Off /AP << /N << /1 " + ref(on) + " >> >> >>");
  const std::uint32_t text = file.add(widget + "/FT /Tx /T (t) /V (abc) /DA (/Helv 12 Tf 0 g) " +
                                      "/Rect [20 100 150 120] /AP << /N " + ref(stale) + " >> >>");
  file.set(page, "<< /Type /Page /Parent " + ref(root) + " /MediaBox [0 0 200 300] " + page_extra + " /Annots [" + ref(w1) + " " +
                     ref(w2) + " " + ref(orphan) + " " + ref(text) + "] >>");
  std::vector<std::uint32_t> kids;
  for (int i = 0; i < plain_pages; ++i) kids.push_back(file.page(root, static_cast<std::uint64_t>(i + 1)));
  kids.push_back(page);
  file.pages_node(root, kids, std::to_string(kids.size()), 0, "/MediaBox [0 0 200 300]");
  return file.finish(root, "/AcroForm << /Fields [" + ref(radio) + " " + ref(group) + " " + ref(text) +
                            "] /DR << /Font << /Helv " + ref(file.font()) +
                            " >> >> /DA (/Helv 0 Tf 0 g) /NeedAppearances true >>");
}

// What qpdf says on standard error while it reads the file's form.
inline std::string qpdf_warnings(const std::filesystem::path& path) {
  return corvel::testing::run_tool("qpdf --json=2 " + corvel::testing::quoted(path) + " 2>&1 >/dev/null")
      .output;
}

// The widgets of the file's form as qpdf finds them from /AcroForm, by the
// full name of their field (qpdf names a widget by its /Parent chain), and
// whether the form asks viewers to make the appearances.
struct FormWidgets {
  std::map<std::string, int> by_name;
  bool need_appearances = false;
};

inline FormWidgets form_widgets(const std::filesystem::path& path) {
  const auto run = corvel::testing::run_tool("qpdf --json=2 --json-key=acroform " +
                                             corvel::testing::quoted(path) + " 2>/dev/null");
  const nlohmann::json json = nlohmann::json::parse(run.output, nullptr, false);
  FormWidgets widgets;
  if (json.is_discarded()) return widgets;
  widgets.need_appearances = json["acroform"]["needappearances"] == true;
  for (const auto& field : json["acroform"]["fields"]) ++widgets.by_name[field["fullname"].get<std::string>()];
  return widgets;
}

}  // namespace ops::testing
