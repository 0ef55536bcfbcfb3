// docs/steps.md against the steps model: every step kind has its section,
// every key of a kind stands in a key table marked for that kind, no table
// names a key or kind the model does not have, and every enumeration word
// and every cookbook file is mentioned.
//
// The reference marks each key table with a comment line naming the kinds
// it serves, "<!-- keys: Grid Cards -->"; the first cell of each row that
// follows holds the keys in backquotes.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "steps/enums.h"
#include "steps/json_parser.h"
#include "steps/json_writer.h"
#include "steps/step_model.h"
#include "support/test_paths.h"

namespace ops {
namespace {

using KeySets = std::map<std::string, std::set<std::string>>;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> backquoted(const std::string& text) {
  std::vector<std::string> out;
  static const std::regex quoted("`([^`]+)`");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted);
       it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

void collect_keys(const JsonValue& v, std::set<std::string>& keys) {
  for (const JsonMember& m : v.members) {
    keys.insert(m.key);
    collect_keys(m.value, keys);
  }
  for (const JsonValue& item : v.items) collect_keys(item, keys);
}

// A step of each kind whose written form holds every key the kind can
// have: the optional Nest keys present, a nudge of each action.
template <StepKind K>
OpValues full_step() {
  StepRecord<K> record{};
  if constexpr (K == StepKind::Nest) {
    record.rotations = 4;
    record.page_png = std::vector<std::string>{"a.png"};
  }
  if constexpr (K == StepKind::Nudge) {
    record.nudges.push_back(Nudge{NudgeRotate{}, "1"});
    record.nudges.push_back(Nudge{NudgeTranslate{}, "1"});
  }
  return OpValues::make<K>(std::move(record));
}

template <std::size_t... I>
std::vector<OpValues> every_kind(std::index_sequence<I...>) {
  return {full_step<static_cast<StepKind>(I)>()...};
}

// The keys of every kind, as the steps writer writes them.
KeySets model_keys() {
  KeySets out;
  for (const OpValues& step : every_kind(std::make_index_sequence<kStepKindNames.size()>{})) {
    JsonWriter w("  ");
    step.serialize(w);
    auto value = parse_json(w.text());
    EXPECT_TRUE(value.has_value());
    if (!value) continue;
    std::set<std::string> keys;
    for (const JsonMember& m : value->members) {
      if (m.key == "kind") continue;  // the tag, not a key of the record
      keys.insert(m.key);
      collect_keys(m.value, keys);
    }
    out[std::string(step.kind_name())] = std::move(keys);
  }
  return out;
}

struct Reference {
  std::vector<std::string> kinds;  // "### " headings under "## Step kinds"
  KeySets keys;                    // by kind, from the marked tables
  std::string text;
};

Reference read_reference() {
  Reference ref;
  ref.text = read_text(corvel::testing::project_path("docs") + "/steps.md");
  const std::vector<std::string> lines = lines_of(ref.text);
  bool in_kinds = false;
  std::vector<std::string> table_kinds;
  bool in_table = false;
  static const std::regex marker(R"(^<!-- keys:((?: \w+)*) -->$)");
  for (const std::string& line : lines) {
    if (line.rfind("## ", 0) == 0) in_kinds = line == "## Step kinds";
    if (in_kinds && line.rfind("### ", 0) == 0) ref.kinds.push_back(line.substr(4));
    std::smatch m;
    if (std::regex_match(line, m, marker)) {
      table_kinds.clear();
      std::istringstream names(m[1]);
      for (std::string name; names >> name;) {
        table_kinds.push_back(name);
        ref.keys[name];  // a table without rows still names its kind
      }
      in_table = false;
      continue;
    }
    if (table_kinds.empty()) continue;
    if (line.rfind("|", 0) != 0) {
      if (in_table) table_kinds.clear();
      continue;
    }
    in_table = true;
    const std::size_t end = line.find('|', 1);
    const std::string first = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    for (const std::string& key : backquoted(first)) {
      for (const std::string& kind : table_kinds) ref.keys[kind].insert(key);
    }
  }
  return ref;
}

std::string joined(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

TEST(StepsReference, HasASectionForEveryKindAndNoOther) {
  const Reference ref = read_reference();
  std::vector<std::string> expected(kStepKindNames.begin(), kStepKindNames.end());
  EXPECT_EQ(ref.kinds, expected) << "the \"### \" headings under \"## Step kinds\" of docs/steps.md";
}

TEST(StepsReference, ListsEveryKeyOfEveryKindAndNoOther) {
  const Reference ref = read_reference();
  const KeySets model = model_keys();
  for (const auto& [kind, keys] : ref.keys) {
    EXPECT_TRUE(model.count(kind)) << "docs/steps.md has a key table for the unknown kind " << kind;
  }
  for (const auto& [kind, keys] : model) {
    const auto found = ref.keys.find(kind);
    ASSERT_NE(found, ref.keys.end()) << "docs/steps.md has no key table for " << kind;
    std::set<std::string> missing, unknown;
    for (const std::string& k : keys) {
      if (!found->second.count(k)) missing.insert(k);
    }
    for (const std::string& k : found->second) {
      if (!keys.count(k)) unknown.insert(k);
    }
    EXPECT_TRUE(missing.empty()) << kind << ": keys missing from docs/steps.md: " << joined(missing);
    EXPECT_TRUE(unknown.empty()) << kind << ": docs/steps.md names keys the kind does not have: "
                                 << joined(unknown);
  }
}

template <class E>
void expect_words(const std::string& text) {
  for (std::string_view word : EnumWords<E>::kWords) {
    EXPECT_NE(text.find("`" + std::string(word) + "`"), std::string::npos)
        << "docs/steps.md does not mention the word `" << word << "`";
  }
}

TEST(StepsReference, MentionsEveryEnumerationWord) {
  const std::string text = read_reference().text;
  expect_words<PageOrder>(text);
  expect_words<CreepDir>(text);
  expect_words<ImposeLayout>(text);
  expect_words<PageDirection>(text);
  expect_words<Bleeds>(text);
  expect_words<Binding>(text);
  expect_words<InputLayout>(text);
  expect_words<BlendMode>(text);
  expect_words<PaddingPosition>(text);
  expect_words<HeaderFooterRow>(text);
  expect_words<HeaderFooterColumn>(text);
  expect_words<ColorBarLocation>(text);
  expect_words<MediaFormat>(text);
  expect_words<NestRepeat>(text);
  expect_words<CutterMarkShape>(text);
  expect_words<CutterMarkLocations>(text);
  expect_words<KeyMarkLocation>(text);
  expect_words<CutterMarkSide>(text);
  expect_words<CutterMarkBox>(text);
  expect_words<LayerAction>(text);
}

TEST(StepsReference, DescribesEveryCookbookFile) {
  const std::string text = read_reference().text;
  const std::string index = read_text(corvel::testing::project_path("examples") + "/cookbook.tsv");
  std::size_t jobs = 0;
  for (const std::string& line : lines_of(index)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string file = line.substr(0, line.find('\t'));
    ++jobs;
    EXPECT_NE(text.find("`" + file + "`"), std::string::npos)
        << "docs/steps.md has no line for the cookbook file " << file;
  }
  EXPECT_GT(jobs, 0u);
}

}  // namespace
}  // namespace ops
