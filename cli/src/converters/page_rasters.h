#pragma once
// Sticker preparation: before a Nest step, every page of every current
// document becomes a PNG image at each raster angle the step asks for (or
// the step's listed PNG files are taken), and the images become the
// outlines the step nests.
//
// Working files live in a folder of their own per Nest step and per
// document, under fixed names (doc.pdf, doc*.png): the user's file names
// appear only in messages, so no name is read by the converter as an option
// or a pattern and two inputs of the same name never meet.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "errors/result.h"
#include "nesting/sticker_shapes.h"
#include "converters/png_converter.h"
#include "steps/step_model.h"

namespace cli {

// One document of the step: the document (read only, except that a changed
// one is saved into the working folder once) and its name for messages.
struct StickerDocument {
  corvel::cos::Document* document = nullptr;
  std::string name;
};

// The raster angles for a "rotations" setting (absent counts as 0).
std::vector<std::uint16_t> raster_angles(std::optional<std::uint32_t> rotations);

// One StickerPng per listed name, in list order; a relative name is joined
// onto the steps file's folder when there is one.
std::vector<StickerPng> resolve_listed_paths(const std::vector<std::string>& names,
                                             const std::optional<std::filesystem::path>& folder);

// Reads every image and builds the shapes.
corvel::Result<ops::StickerShapes> stickers_collect_pngs(const std::vector<StickerPng>& pngs);

// Empty shapes for a step other than Nest. For a Nest step without listed
// PNG files the step takes its raster scale as its pixelsPerPoint
// (nesting/raster_scale.h) and the converter `to_png` names runs; `temp` is the run's temporary
// folder. `threads` workers run the angles of a document.
corvel::Result<ops::StickerShapes> stickers_prepare(
    const std::filesystem::path& temp, const std::vector<StickerDocument>& documents,
    const std::optional<std::filesystem::path>& steps_folder, ops::OpValues& step,
    const std::optional<std::string>& to_png, std::size_t threads);

}  // namespace cli
