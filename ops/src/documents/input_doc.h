#pragma once
// What every step takes and returns: a document with its page manifest,
// one entry per page in page order.

#include <array>
#include <vector>

#include "cos/document/document.h"
#include "documents/boxes.h"
#include "documents/layer_files.h"
#include "errors/result.h"
#include "manifest/manifest.h"

namespace ops {

struct InputDoc {
  corvel::cos::Document doc;  // named with its source path
  std::vector<ManifestPage> manifest;
  // Each layer's file, once pages of several files share the document
  // (documents/layer_files.h); empty while its layers are its own.
  std::vector<LayerFile> layer_files = {};
};

// Takes over a freshly opened document and gives it its first manifest:
// for page k one entry with page number k + 1, the document's path (as
// UTF-8, bad bytes replaced) and page k + 1 as its source page, one cut
// block over the page's own TrimBox (else its visible box), its MediaBox
// narrowed to 32-bit floats, and the front face. /Rotate plays no part.
// The pages the tree holds are counted, not the /Count the file declares.
corvel::Result<InputDoc> make_input_doc(corvel::cos::Document doc);

// The cut block of a page or of a blank page made after it: the TrimBox
// clipped to the visible box when there is one and they overlap, else the
// visible box, unturned at its lower-left corner.
CutBlock block_of_boxes(const PageBoxes& boxes);

// The 32-bit manifest form of a MediaBox.
std::array<float, 4> manifest_media_box(const corvel::pdf::Rectangle& media_box);

}  // namespace ops
