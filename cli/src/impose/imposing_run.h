#pragma once
// One imposing run: its inputs opened as documents with their manifests,
// every step applied in file order, and every resulting document saved
// with the steps embedded and recorded in the command's manifest.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "errors/result.h"
#include "impose/command_files.h"
#include "impose/input_repairs.h"
#include "impose/output_names.h"
#include "manifest/manifest.h"
#include "steps/step_model.h"

namespace cli {

struct RunRequest {
  std::span<const ops::OpValues> steps;
  std::optional<std::filesystem::path> steps_folder;
  std::vector<std::filesystem::path> inputs;  // the leading input first
  OutputNaming naming;
};

// Runs the steps over the inputs, names every result and its JDF file
// (name_outputs), and only then saves the results, each kept in `files` with
// its JDF file claimed for later. Documents saved before a failure stay
// saved and listed in `manifest`. The run's temporary folder is gone when it
// returns. Returns the saved paths. The repairs that reading its PDF files
// (inputs and the steps' second files) needed are counted in `repairs`, for
// the caller to say.
corvel::Result<std::vector<std::filesystem::path>> impose_one_input(const RunRequest& request,
                                                                    ops::Manifest& manifest,
                                                                    CommandFiles& files,
                                                                    InputRepairs& repairs);

// An input by its extension (letter case aside): "jpg" and "jpeg" as a JPEG
// image, "png" as a PNG image, anything else as PDF; named with `path` and
// never opened for writing. A PDF file's repairs are counted in `repairs`
// when given; an image, made into PDF here, has none.
corvel::Result<corvel::cos::Document> open_input_document(const std::filesystem::path& path,
                                                          InputRepairs* repairs = nullptr);

// The one-page document of the image file `path` (a PNG when `png`, else a
// JPEG), named `path` and read back from its PDF file as every input is.
// That file is held in memory but for the image data: data the page keeps
// as the image file has them (a JPEG's, a PNG's that keeps its compressed
// data) stay in the image file and are read from it, checked as a PDF
// input is, when an output is written; data compressed anew (other PNGs)
// go into the one file without a name in `folder` that the process shares,
// or stay in memory where `folder` takes no such file.
corvel::Result<corvel::cos::Document> image_input_document(const std::filesystem::path& path,
                                                           bool png,
                                                           const std::filesystem::path& folder);

}  // namespace cli
