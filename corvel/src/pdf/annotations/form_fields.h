#pragma once
// The interactive form that page annotations belong to. A widget
// annotation is the visible part of a field; the field itself may sit
// higher up a /Parent chain (a group of radio buttons, a table of text
// fields), and only fields reachable from the catalog's /AcroForm /Fields
// count as the document's form: a viewer that meets a widget it cannot
// reach from there treats it as a broken field.

#include <cstddef>
#include <set>
#include <vector>

#include "cos/objects/object.h"
#include "cos/document/document.h"
#include "errors/result.h"

namespace corvel::pdf {

// Fields nest a few levels; a longer /Parent chain is broken or hostile
// and ends the climb.
inline constexpr std::size_t kMaxFieldDepth = 64;

// Whether the annotation's /Subtype is /Widget.
bool is_widget(const cos::Dictionary& annotation);

// The topmost field above a widget: its /Parent chain followed to the end
// (the widget itself when it has no parent).
cos::Id topmost_field(const cos::Document& doc, cos::Id widget);

// The topmost field of every widget that the pages' /Annots refer to, each
// once, in page and annotation order.
std::vector<cos::Object> fields_of_pages(const cos::Document& doc,
                                         const std::vector<cos::Dictionary>& pages);

// Makes the fields above the pages' widgets proper pairs with their kids,
// as a copy of some pages of a form needs: every field on the /Parent
// chain of a widget names the kid below it in /Kids, and keeps in /Kids
// only kids that name it in /Parent (a /Kids cycle, a widget that two
// fields name) and that lead to a widget of the pages (a field's widgets on
// pages not copied) or hold no widget at all (a field without one). Each
// climb stops after kMaxFieldDepth fields or where it turns back.
Result<void> tie_fields_to_pages(cos::Document& doc, const std::vector<cos::Dictionary>& pages);

// The fields without those that another of them reaches through /Kids: a
// widget whose /Parent is missing still hangs below its field, and a
// field listed twice makes viewers walk it twice.
std::vector<cos::Object> outermost_fields(const cos::Document& doc, std::vector<cos::Object> fields);

// Every node of the document's form: the objects that /Root/AcroForm
// /Fields names and those below them through /Kids, each once, to
// kMaxFieldDepth levels; the walk stops after kMaxFormReferences
// references met (repeated ones count). Nodes that cannot be fetched are
// passed over.
std::set<cos::Id> form_node_ids(const cos::Document& doc);

// Appends the fields to /Root/AcroForm/Fields, leaving out those there and
// those that the listed fields reach (outermost_fields).
Result<void> add_form_fields(cos::Document& doc, std::vector<cos::Object> fields);

}  // namespace corvel::pdf
