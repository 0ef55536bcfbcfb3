#pragma once
// A written file as qpdf describes it in its JSON form: objects by
// reference, with references followed, so tests read boxes, rectangles and
// matrices as an independent reader sees them.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/tool_oracle.h"

namespace corvel::testing {

class QpdfJson {
 public:
  explicit QpdfJson(const std::filesystem::path& path) {
    const ToolRun run = run_tool("qpdf --json=2 " + quoted(path) + " 2>/dev/null");
    json_ = nlohmann::json::parse(run.output, nullptr, false);
  }

  bool ok() const { return !json_.is_discarded() && json_.contains("qpdf"); }

  // The page objects' references ("4 0 R") in page order.
  std::vector<std::string> pages() const {
    std::vector<std::string> out;
    for (const auto& page : json_["pages"]) out.push_back(page["object"].get<std::string>());
    return out;
  }

  // An object's value (a stream's dictionary for a stream), "null" when missing.
  nlohmann::json object(const std::string& ref) const {
    const auto& objects = json_["qpdf"][1];
    const auto it = objects.find("obj:" + ref);
    if (it == objects.end()) return nullptr;
    const auto& value = (*it);
    if (value.contains("stream")) return value["stream"]["dict"];
    return value["value"];
  }

  // A value with a reference followed.
  nlohmann::json resolve(const nlohmann::json& value) const {
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      if (text.size() > 2 && text.compare(text.size() - 2, 2, " R") == 0) return object(text);
    }
    return value;
  }

  // The key of a dictionary (references followed); null when absent.
  nlohmann::json at(const nlohmann::json& dict, const std::string& key) const {
    const nlohmann::json d = resolve(dict);
    if (!d.is_object() || !d.contains(key)) return nullptr;
    return resolve(d[key]);
  }

  // A numeric array as doubles.
  std::vector<double> numbers(const nlohmann::json& value) const {
    std::vector<double> out;
    const nlohmann::json v = resolve(value);
    if (!v.is_array()) return out;
    for (const auto& e : v) out.push_back(resolve(e).get<double>());
    return out;
  }

 private:
  nlohmann::json json_;
};

}  // namespace corvel::testing
