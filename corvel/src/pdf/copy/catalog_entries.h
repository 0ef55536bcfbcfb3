#pragma once
// The document-level entries that travel with copied or imported pages:
// the catalog's /OutputIntents, /OCProperties and /Metadata, the form's
// rendering entries (/AcroForm /DR, /DA, /Q, /NeedAppearances), and the
// trailer's /ID when the destination has none.

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "pdf/copy/object_copier.h"
#include "errors/result.h"

namespace corvel::pdf {

// Copies the entries through `copier` and merges them into the
// destination's catalog: output intents are appended after the
// destination's own; optional content is merged (the groups of both, the
// destination's first; the default configuration's /ON, /OFF, /Order and
// /RBGroups extended without repeats, its other keys kept; the source's
// whole dictionary only where the destination has none); the copied
// metadata becomes the catalog's /Metadata only where there is none; the
// form's rendering entries are merged into the destination's /AcroForm
// (its own entries kept, /DR extended by the names it lacks,
// /NeedAppearances true when either says so; a new /AcroForm starts with
// an empty /Fields, which the caller fills with its pages' fields). The
// source's /ID, as a direct array, becomes the destination's only where it
// has none. A source without a catalog or these entries, and copies that
// fail, change nothing. Returns the source catalog's /Metadata as stored
// there (a reference still names the source object), or Null.
Result<cos::Object> copy_catalog_entries(const cos::Document& source, ObjectCopier& copier);

}  // namespace corvel::pdf
