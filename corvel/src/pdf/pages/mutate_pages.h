#pragma once
// Running a function on every page of a document: the page tree is walked
// depth first, the function changes the page's entry (or any entry) of the
// ancestor stack, and every node is written back under its own reference
// when the walk leaves it, pages before their parents.
//
// The walk keeps its own stack of nodes (the machine stack does not grow
// with the tree) and refuses, after an ERROR record, a kid that repeats one
// of its ancestors and a tree deeper than kMaxPageTreeDepth.

#include <functional>
#include <optional>

#include "cos/objects/object.h"
#include "cos/mutation/mutate_options.h"
#include "cos/document/document.h"
#include "pdf/pages/ancestor_stack.h"
#include "errors/result.h"

namespace corvel::pdf {

// The per-page function: the document and the page's ancestor stack, the
// page's dictionary last. It is told neither the page index nor the page's
// reference; pages come in page-tree order.
using PageMutator = std::function<Result<void>(cos::Document&, AncestorStack&)>;

// Every node without a /Kids array counts as a page, whatever its /Type.
// On failure nothing on the path from the root to the failing node is
// written; pages and nodes finished before stay written. On return the
// stack is as it was.
Result<void> mutate_page_node(cos::Document& doc, std::optional<cos::Object> node,
                              AncestorStack& stack, cos::MutateOptions options,
                              const PageMutator& mutate);

// mutate_page_node from the catalog's /Pages, reached through /Root with
// `options`.
Result<void> mutate_pages(cos::Document& doc, cos::MutateOptions options,
                          const PageMutator& mutate);

}  // namespace corvel::pdf
