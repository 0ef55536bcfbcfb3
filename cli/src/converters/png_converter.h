#pragma once
// The outside PDF-to-PNG converter named by TAVELKIN_TO_PNG, and one run of
// it over one PDF in its own folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "errors/result.h"

namespace cli {

inline constexpr std::string_view kToPngVariable = "TAVELKIN_TO_PNG";

struct PngConverter {
  enum class Style : std::uint8_t { ImageMagick, Pdftopng };
  Style style = Style::ImageMagick;
  std::string program;                    // the variable's whole value
  std::vector<std::string> leading_args;  // ["convert"] for "magick"
};

// One page image: its file, the page index over all documents of the step,
// the raster angle.
struct StickerPng {
  std::filesystem::path path;
  std::uint32_t page = 0;
  std::uint16_t angle = 0;
};

// The converter by the file stem of the variable's value: "magick",
// "convert" or "pdftopng" in any letter case.
corvel::Result<PngConverter> choose_converter(const std::optional<std::string>& value);

// The density argument: shortest digits that read back the same, no
// exponent, no trailing ".0" (72, 57.6, 94.11764705882354).
std::string density_text(double density);

// Runs the converter on `pdf` (named "doc.pdf" by the caller) in `folder`
// and lists the images it wrote there, in page order: names that begin with
// the PDF's stem and end in ".png", ordered by the page number in them, so
// doc-10.png follows doc-9.png. Page indexes count from 0 in that order.
corvel::Result<std::vector<StickerPng>> stickers_run_converter(const std::filesystem::path& folder,
                                                               const std::filesystem::path& pdf,
                                                               double density, std::uint16_t angle,
                                                               bool ignore_missing_fonts,
                                                               const PngConverter& converter);

}  // namespace cli
