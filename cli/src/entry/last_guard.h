#pragma once
// The last guard of the program: nothing is meant to throw past the layers
// (every failure travels as an error), but an exception that still escapes
// the command ends it as an error with status 1, after the folders and
// partial files of the run are removed on the way out, never as an abort.

#include <functional>

#include "errors/result.h"

namespace cli {

// What `work` returns; an exception that escapes it becomes the error
// "Stopped by an unexpected failure", caused by the exception's own text.
corvel::Result<int> run_guarded(const std::function<corvel::Result<int>()>& work);

}  // namespace cli
