#pragma once
// Switching named optional-content layers on or off in a document's
// default configuration, for a later viewer, printer or step. Only the
// optional-content properties and the usage entries of the named layers
// change; pages and the manifest stay as they are.

#include <string>
#include <vector>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "documents/layer_files.h"
#include "errors/result.h"
#include "marks/unmatched_layers.h"
#include "steps/nest_values.h"

namespace ops {

// Switches the layers of `values` in /OCProperties /D /ON and /OFF (of
// several groups of one name, the last in /OCGs), taking /Print and /View
// out of the usage of every group that a pair switches on or off. A
// document without /OCProperties has no layer to switch and stays as it
// is. With `unmatched`, the names switched that no group bears are noted
// in it.
corvel::Result<void> toggle_document_layers(corvel::cos::Document& doc,
                                            const ToggleLayersValues& values,
                                            UnmatchedLayers* unmatched = nullptr);

// The ToggleLayers step: toggle_document_layers on the document, handed back.
corvel::Result<corvel::cos::Document> toggle_layers(corvel::cos::Document doc,
                                                    const ToggleLayersValues& values,
                                                    UnmatchedLayers* unmatched = nullptr);

}  // namespace ops
