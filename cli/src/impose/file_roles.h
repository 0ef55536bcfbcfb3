#pragma once
// How an impose command's refusals name the files it reads and writes: a
// clash names the roles of both files ("Not writing x-2.pdf: the manifest
// (-m) and part 2 of the Split are both x-2.pdf"), so the user sees which
// two arguments to change.

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

inline constexpr std::string_view kStepsFileRole = "the steps file (-j)";
inline constexpr std::string_view kManifestRole = "the manifest (-m)";

// "the input" when the command has one input, else "input k" (k from 1).
std::string input_role(std::size_t k, std::size_t count);

// The second file of the step numbered `number` (from 1) in the steps file:
// "the file of step 2 (InsertPages)".
std::string step_file_role(std::size_t number, std::string_view kind);

// The k-th (from 1) of a run's `count` outputs: "the output" when it is the
// only one, "part k of the Split" when the run's steps hold a Split, else
// "output k". With several runs in the command, " of <run_input>" follows
// (the run's input as the user gave it), since each run has its outputs.
std::string output_role(std::size_t k, std::size_t count, bool split, std::string_view run_input);

// "the JDF file of <output role>".
std::string jdf_role(std::string_view output_role);

}  // namespace cli
