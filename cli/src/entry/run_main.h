#pragma once
// The program from start to end: logging, identity, command line, subcommand,
// and how a failure ends the process.

#include "errors/result.h"

namespace cli {

// Runs the program on its arguments. Returns the exit status when the parser
// ends the program itself (0 after help or version, 2 after a usage error),
// 0 after a subcommand that succeeded, or the error that ends it.
corvel::Result<int> run_main(int argc, const char* const* argv);

// Turns run_main's result into the exit status, writing the error report to
// standard error on failure (status 1).
int finish(const corvel::Result<int>& result);

}  // namespace cli
