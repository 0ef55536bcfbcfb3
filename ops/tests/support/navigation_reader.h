#pragma once
// A written file as qpdf reads it (--json=2), with the page each thing a
// reader follows leads to: links, bookmarks, named destinations,
// /OpenAction, annotations' /P, the structure tree's /Pg; and each page's
// label.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/tool_oracle.h"

namespace ops::testing {

// A written file as qpdf reads it, with the page each thing leads to
// (1-based; 0: no page).
class NavigationReader {
 public:
  using Json = nlohmann::json;

  explicit NavigationReader(const std::filesystem::path& path) {
    const auto run = corvel::testing::run_tool("qpdf --json=2 " + corvel::testing::quoted(path) +
                                               " 2>/dev/null");
    json_ = Json::parse(run.output, nullptr, false);
    EXPECT_FALSE(json_.is_discarded()) << run.output;
    if (json_.is_discarded()) json_ = Json::object();
    for (const Json& page : json_["pages"]) {
      pages_.push_back(page["object"].get<std::string>());
      position_[pages_.back()] = pages_.size();
    }
    catalog_ = at(json_["qpdf"][1]["trailer"]["value"], "/Root");
  }

  std::size_t page_count() const { return pages_.size(); }

  // The page a reference names.
  std::size_t page_of(const Json& ref) const {
    const auto found = ref.is_string() ? position_.find(ref.get<std::string>()) : position_.end();
    return found == position_.end() ? 0 : found->second;
  }
  // Where a destination leads: an explicit one, a name of the name tree (a
  // string) or of the catalog's /Dests (a name), or a dictionary's /D.
  std::size_t target(const Json& dest) const {
    const Json d = resolve(dest);
    if (d.is_array()) return d.empty() ? 0 : page_of(d[0]);
    if (d.is_object()) return target(at(d, "/D"));
    if (!d.is_string()) return 0;
    const std::string key = d.get<std::string>();
    if (key.rfind("/", 0) == 0) return target(at(at(catalog_, "/Dests"), key));
    return target(named(at(at(catalog_, "/Names"), "/Dests"), key));
  }
  // Where an annotation's or a bookmark's action leads.
  std::size_t action_target(const Json& dict) const {
    const Json dest = at(dict, "/Dest");
    return dest.is_null() ? target(at(at(dict, "/A"), "/D")) : target(dest);
  }

  // Where each link of page `page` (1-based) leads, in /Annots order.
  std::vector<std::size_t> link_targets(std::size_t page) const {
    std::vector<std::size_t> out;
    for (const Json& link : annotations(page)) out.push_back(action_target(link));
    return out;
  }
  // Every page's link_targets, in page order.
  std::vector<std::vector<std::size_t>> all_link_targets() const {
    std::vector<std::vector<std::size_t>> out;
    for (std::size_t j = 1; j <= page_count(); ++j) out.push_back(link_targets(j));
    return out;
  }
  // Whether the catalog has `key` ("/PageLabels").
  bool catalog_has(const std::string& key) const {
    return catalog_.is_object() && catalog_.contains(key);
  }
  // How many objects of the file are pages (/Type /Page).
  std::size_t page_objects() const {
    std::size_t n = 0;
    for (const auto& [key, value] : json_["qpdf"][1].items()) {
      const Json dict = value.contains("stream") ? value["stream"]["dict"] : value["value"];
      if (dict.is_object() && dict.value("/Type", Json()) == "/Page") ++n;
    }
    return n;
  }

  std::vector<Json> annotations(std::size_t page) const {
    std::vector<Json> out;
    const Json annots = at(object(pages_[page - 1]), "/Annots");
    if (annots.is_array()) {
      for (const Json& a : annots) out.push_back(resolve(a));
    }
    return out;
  }
  std::vector<std::size_t> bookmarks() const {
    std::vector<std::size_t> out;
    Json item = at(at(catalog_, "/Outlines"), "/First");
    for (int guard = 0; item.is_object() && guard < 1000; ++guard) {
      out.push_back(action_target(item));
      item = at(item, "/Next");
    }
    return out;
  }
  std::vector<std::size_t> structure_pages() const {
    std::vector<std::size_t> out;
    for (const Json& e : at(at(catalog_, "/StructTreeRoot"), "/K")) {
      out.push_back(page_of(resolve(e)["/Pg"]));
    }
    return out;
  }
  std::size_t open_action() const { return target(at(catalog_, "/OpenAction")); }
  // A named destination's page, by its key in the tree ("d1") or /Dests ("o1").
  std::size_t named_target(const std::string& name) const {
    return target(name[0] == 'o' ? Json("/" + name) : Json("u:" + name));
  }
  // The label qpdf reads for each page: prefix, style and number ("A-D2",
  // "r1"), "" for none.
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const Json& page : json_["pages"]) {
      const Json label = page.value("label", Json());
      std::string text;
      if (label.contains("/P")) text += label["/P"].get<std::string>().substr(2);
      if (label.contains("/S")) {
        text += label["/S"].get<std::string>().substr(1) + std::to_string(label.value("/St", 1));
      }
      out.push_back(text);
    }
    return out;
  }

 private:
  Json object(const std::string& ref) const {
    const Json& objects = json_["qpdf"][1];
    const auto it = objects.find("obj:" + ref);
    if (it == objects.end()) return nullptr;
    return it->contains("stream") ? (*it)["stream"]["dict"] : (*it)["value"];
  }
  Json resolve(const Json& value) const {
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      if (text.size() > 2 && text.compare(text.size() - 2, 2, " R") == 0) return object(text);
    }
    return value;
  }
  Json at(const Json& dict, const std::string& key) const {
    const Json d = resolve(dict);
    if (!d.is_object() || !d.contains(key)) return nullptr;
    return resolve(d[key]);
  }
  // A key's value in a name tree.
  Json named(const Json& node, const std::string& key, int depth = 0) const {
    const Json names = at(node, "/Names");
    for (std::size_t i = 0; names.is_array() && i + 1 < names.size(); i += 2) {
      if (names[i] == key) return names[i + 1];
    }
    const Json kids = at(node, "/Kids");
    for (std::size_t i = 0; kids.is_array() && depth < 10 && i < kids.size(); ++i) {
      Json found = named(kids[i], key, depth + 1);
      if (!found.is_null()) return found;
    }
    return nullptr;
  }

  Json json_;
  Json catalog_;
  std::vector<std::string> pages_;
  std::map<std::string, std::size_t> position_;
};

}  // namespace ops::testing
