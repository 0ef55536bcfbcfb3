#pragma once
// The optional-content layers of a document (its /OCGs groups by name),
// and which file each came from. A
// document read from one file has its layers from that file and keeps no
// list. When pages of another file are inserted (a Merge, InsertPages), its
// layers come along in the catalogue: from then on the document lists
// every layer with its file, so that a message about a layer names the
// file whose layer it is, not the file whose name the merged document bears.

#include <filesystem>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "errors/result.h"

namespace ops {

struct LayerFile {
  std::string layer;  // the layer's /Name as text
  std::filesystem::path file;
};

// One group of /OCProperties /OCGs: its /Name as UTF-8 text (a string
// decoded as a PDF text string), its reference and its dictionary.
struct OcgEntry {
  std::string name;
  corvel::cos::Id id;
  corvel::cos::Dictionary dictionary;
};

// The groups in /OCGs order; a missing or malformed /OCGs gives none,
// direct entries and groups without a text /Name are passed over. A group
// that cannot be read is the error.
corvel::Result<std::vector<OcgEntry>> find_ocgs_by_name(const corvel::cos::Document& doc);

// The names of the layers in /Root/OCProperties/OCGs, in order, each once;
// none when they cannot be read (the steps that use the layers say why).
std::vector<std::string> read_layer_names(const corvel::cos::Document& doc);

// The layers of a document with their files: `listed` when it keeps a
// list, else each of its layers with the document's own file.
std::vector<LayerFile> layers_with_files(const corvel::cos::Document& doc,
                                         const std::vector<LayerFile>& listed);

// The list a document keeps once the pages of `source` (with its list
// `source_listed`) are inserted into `target` (with `target_listed`),
// read before the insertion: the target's layers, then the source's, each
// name and file once (a name that two files bear is listed with both).
// Empty while the source brings no layers, so a merge of files without
// layers keeps none.
std::vector<LayerFile> merged_layer_files(const corvel::cos::Document& target,
                                          const std::vector<LayerFile>& target_listed,
                                          const corvel::cos::Document& source,
                                          const std::vector<LayerFile>& source_listed);

}  // namespace ops
