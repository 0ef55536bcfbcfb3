/*
 * Runs argument lists through the parser from build_cli_app and checks the CommandLine it fills.
 * The parser writes into the object it was given, so that object must live as long as parsing goes
 * on; parse keeps both together and returns the values with a flag for success.
 */
#include "program/command_line.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

namespace cli {
namespace {

struct Parsed {
  CommandLine values;
  bool ok = false;
};

Parsed parse(std::vector<std::string> args) {
  Parsed parsed;
  auto app = build_cli_app(AppInfo{"Tavelkin", "6.277"}, parsed.values);
  std::reverse(args.begin(), args.end());  // CLI11 takes a vector in reverse order
  // CLI11 also throws a ParseError for a request for help, so ok stays false then too.
  try {
    app->parse(args);
    parsed.ok = true;
  } catch (const CLI::ParseError&) {
  }
  return parsed;
}

TEST(CommandLine, ImposeArguments) {
  // Each -o takes a single value, so b.png after x.pdf is a document again. -o and --out-path fill
  // one list, in the order given.
  Parsed p = parse({"impose", "-j", "s.json", "a.pdf", "-o", "x.pdf", "b.png", "--out-path",
                    "y.pdf", "-m", "m.json", "-c"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.values.subcommand, Subcommand::Impose);
  EXPECT_EQ(p.values.steps, "s.json");
  EXPECT_EQ(p.values.docs, (std::vector<std::string>{"a.pdf", "b.png"}));
  EXPECT_EQ(p.values.out_paths, (std::vector<std::string>{"x.pdf", "y.pdf"}));
  EXPECT_EQ(p.values.manifest, "m.json");
  EXPECT_TRUE(p.values.cut_blocks);
}

TEST(CommandLine, StepsOptionForms) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  const Case cases[] = {
      {{"validate-steps", "-j", "s.json"}, true},
      {{"validate-steps", "--steps-json", "s.json"}, true},
      {{"validate-steps", "--steps-json=s.json"}, true},
      {{"validate-steps", "--params", "s.json"}, true},
      {{"validate-steps"}, false},
      {{"impose", "a.pdf"}, false},
      {{"impose", "-j", "s.json"}, false},  // no document
      {{"validate-steps", "-j"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Parsed p = parse(c.args);
    EXPECT_EQ(p.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(p.values.steps, "s.json");
    }
  }
}

TEST(CommandLine, HiddenAliasIsNeverShown) {
  CommandLine values;
  auto app = build_cli_app(AppInfo{"Tavelkin", "6.277"}, values);
  for (const char* sub : {"impose", "validate-steps"}) {
    std::string help = help_text(*app, {sub});
    // StepsOptionForms shows that --params is accepted; here neither command's help may mention
    // it.
    EXPECT_EQ(help.find("params"), std::string::npos) << help;
    EXPECT_NE(help.find("-j,--steps-json /path/to/steps.json REQUIRED"), std::string::npos);
  }
}

}  // namespace
}  // namespace cli
