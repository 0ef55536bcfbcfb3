#pragma once
// What the steps that copy pages between documents share: the references
// of a document's pages as its tree holds them, the progress adapter of the
// page copier, and the refusal of encrypted documents.

#include <vector>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "documents/step_progress.h"
#include "errors/result.h"
#include "pdf/copy/page_progress.h"

namespace ops {

// Every page's reference in page order, as many as the tree holds.
corvel::Result<std::vector<corvel::cos::Id>> walked_page_ids(corvel::cos::Document& doc);

// Reports each copied page as StepProgress::page.
corvel::pdf::PageProgress page_progress(const ProgressFn& progress);

// The object behind a value with one reference followed; Null when it
// cannot be fetched. Lookups that decide what to keep treat damage as
// absence.
corvel::cos::Object resolve_or_null(const corvel::cos::Document& doc,
                                    const corvel::cos::Object& value);

// "encrypted", with what to do beneath it (corvel::encrypted_refusal), for a
// document with an /Encrypt entry.
corvel::Result<void> refuse_encrypted(const corvel::cos::Document& doc);

}  // namespace ops
