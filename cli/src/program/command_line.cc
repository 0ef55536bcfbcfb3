#include "program/command_line.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <string_view>

#include "program/usage_errors.h"

namespace cli {
namespace {

constexpr std::string_view kHiddenStepsAlias = "--params";
constexpr std::string_view kDocArgument = "doc";

// The parser's help, without the hidden long name of the steps option.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_name(const CLI::Option* option, bool is_positional) const override {
    std::string name = CLI::Formatter::make_option_name(option, is_positional);
    const std::string alias = "," + std::string(kHiddenStepsAlias);
    for (auto at = name.find(alias); at != std::string::npos; at = name.find(alias)) {
      name.erase(at, alias.size());
    }
    return name;
  }
};

void add_steps_option(CLI::App& sub, CommandLine& values) {
  sub.add_option("-j,--steps-json," + std::string(kHiddenStepsAlias), values.steps,
                 "Path to a .json file containing the imposing parameters.  Pass 'stdin' to tell "
                 "Tavelkin to read the imposing parameters from stdin instead of a file.")
      ->type_name("/path/to/steps.json")
      ->required();
}

void add_impose(CLI::App& app, CommandLine& values) {
  CLI::App* sub = app.add_subcommand("impose", "Impose PDF, PNG, and JPEG files.");
  add_steps_option(*sub, values);
  sub->add_option(std::string(kDocArgument), values.docs, "PDF, PNG, or JPEG file to impose.")
      ->type_name("/path/to/doc.pdf")
      ->required();
  sub->add_option("-m,--write-manifest", values.manifest,
                  "Write a manifest of the imposed pages to a file.")
      ->type_name("/path/to/manifest.json");
  sub->add_option("-o,--out-path", values.out_paths,
                  "Path to write the imposed file to.  When not specified,  output files have the "
                  "same name with '-tavelkin' appended.  For example, 'doc.pdf' becomes "
                  "'doc-tavelkin.pdf'.")
      ->type_name("/path/to/output.pdf")
      // One value per occurrence, so that the documents after it stay documents.
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  sub->add_flag("-c,--cut-blocks", values.cut_blocks,
                "Write JDF file with CutBlock data.  Writes doc.pdf.jdf for output file doc.pdf.");
  sub->final_callback([&values] { values.subcommand = Subcommand::Impose; });
}

void add_subcommands(CLI::App& app, CommandLine& values) {
  app.add_subcommand("show-eula", "Display the End User License Agreement for using this software.")
      ->final_callback([&values] { values.subcommand = Subcommand::ShowEula; });
  app.add_subcommand("open-source",
                     "Display the licenses for open source libraries used by Tavelkin.")
      ->final_callback([&values] { values.subcommand = Subcommand::OpenSource; });
  add_impose(app, values);
  CLI::App* validate =
      app.add_subcommand("validate-steps", "Validates a steps.json file; reports errors.");
  add_steps_option(*validate, values);
  validate->final_callback([&values] { values.subcommand = Subcommand::ValidateSteps; });
  CLI::App* help =
      app.add_subcommand("help", "Prints this message or the help of the given subcommand(s)");
  help->add_option("subcommand", values.help_topics, "The subcommand(s) to show the help of");
  help->final_callback([&values] { values.subcommand = Subcommand::Help; });
}

// The program's commands, in the order the help lists them.
std::vector<std::string> command_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  return names;
}

// The parser's words where they would mislead: it lists unexpected
// arguments last to first, does not say that a first word is no command,
// and names the input file by the argument's name alone. Other errors keep
// its words (nullopt).
std::optional<std::string> own_usage_message(const CLI::App& app, const CLI::ParseError& error) {
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // Before any command, a word where the command belongs is one.
    const std::vector<std::string> first = app.remaining(false);
    if (!first.empty() && first.front().rfind('-', 0) != 0) {
      return unknown_command_message(first.front(), command_names(app));
    }
    return unexpected_arguments_message(app.remaining(true));
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    // The steps option is required first: once it is given, only the
    // input file can be missing.
    const CLI::App* impose = app.get_subcommand("impose");
    const CLI::Option* doc = impose->get_option(std::string(kDocArgument));
    if (impose->parsed() && doc->count() == 0 && impose->get_option("-j")->count() > 0) {
      return missing_input_message();
    }
  }
  return std::nullopt;
}

}  // namespace

void AppDeleter::operator()(CLI::App* app) const { delete app; }

AppPointer build_cli_app(const AppInfo& info, CommandLine& values) {
  AppPointer app(new CLI::App(
      "Prepares PDF, PNG and JPEG files for printing and cutting. Automating it: " +
          std::string(kTutorialAddress),
      info.name));
  app->formatter(std::make_shared<HelpFormatter>());
  app->set_version_flag("-V,--version", info.name + " " + info.version);
  app->require_subcommand(0, 1);
  add_subcommands(*app, values);
  return app;
}

std::string help_text(const CLI::App& app, const std::vector<std::string>& topics) {
  // help() would follow the parsed selection (the help subcommand itself).
  const auto& formatter = *app.get_formatter();
  if (topics.empty()) return formatter.make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
  std::string out;
  for (const std::string& topic : topics) {
    const CLI::App* sub = nullptr;
    try {
      sub = app.get_subcommand(topic);
    } catch (const CLI::OptionNotFound&) {
      throw CLI::ValidationError(unknown_command_message(topic, command_names(app)),
                                 CLI::ExitCodes::ValidationError);
    }
    out += sub->get_formatter()->make_help(sub, app.get_name() + " " + sub->get_name(),
                                           CLI::AppFormatMode::Normal);
  }
  return out;
}

corvel::Result<int> parse_and_run(CLI::App& app, int argc, const char* const* argv,
                                  int usage_status,
                                  const std::function<corvel::Result<void>()>& then) {
  try {
    app.parse(argc, argv);
    corvel::Result<void> done = then();
    if (!done) return std::move(done).error();
    return 0;
  } catch (const CLI::ParseError& e) {
    // The parser's own answers: help and version on standard output, usage
    // errors on standard error.
    std::cout.flush();
    const std::optional<std::string> own = own_usage_message(app, e);
    const int status =
        own ? app.exit(CLI::ParseError(*own, e.get_exit_code()), std::cout, std::cerr)
            : app.exit(e, std::cout, std::cerr);
    std::cout.flush();
    return status == 0 ? 0 : usage_status;
  }
}

}  // namespace cli
