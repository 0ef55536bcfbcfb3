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
#include "impose/input_repairs.h"
#include "manifest/manifest.h"
#include "steps/step_model.h"
#include "system/kept_files.h"

namespace cli {

// What an impose command has written or read so far: the files no output,
// manifest or JDF file of the command may be written over (its inputs, the
// steps file, the steps' second files and every file it wrote), and the
// saved outputs in manifest order.
struct CommandFiles {
  KeptFiles keep;
  std::vector<std::filesystem::path> outputs;  // one per manifest out file
  // Names the command writes later (its manifest): never chosen for an output.
  std::vector<std::filesystem::path> reserved;
};

struct RunRequest {
  std::span<const ops::OpValues> steps;
  std::optional<std::filesystem::path> steps_folder;
  std::vector<std::filesystem::path> inputs;  // the leading input first
  std::optional<std::filesystem::path> out_path;
};

// Runs the steps over the inputs and saves the results. Documents saved
// before a failure stay saved and listed in `manifest`. The run's
// temporary folder is gone when it returns. Returns the saved paths. The
// repairs that reading its PDF files (inputs and the steps' second files)
// needed are counted in `repairs`, for the caller to say.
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

// The one-page document of an image input (`built`, from png_document or
// jpeg_document), named `path` and read back from its PDF file as every
// input is. That file has no name and lies in `folder`: the image data are
// held in memory only while they are written into it, not once more beside
// a copy of the whole file, and it goes with the document, however the
// program ends. Where `folder` takes no such file, the PDF file is held in
// memory instead.
corvel::Result<corvel::cos::Document> image_input_document(
    corvel::Result<corvel::cos::Document> built, const std::filesystem::path& path,
    const std::filesystem::path& folder);

// Beside `name`: "<stem>-tavelkin.pdf", or while that exists (or is one of
// `reserved`) "<stem>-tavelkin-1.pdf", "-2" and so on.
corvel::Result<std::filesystem::path> default_output_path(
    const std::filesystem::path& name, std::span<const std::filesystem::path> reserved = {});

// The k-th document (k >= 2) of a run with one out-path: "<stem>-k<ext>"
// beside it.
std::filesystem::path further_output_path(const std::filesystem::path& out_path, std::uint64_t k);

}  // namespace cli
