#pragma once
// One sheet face as PDF: the bleed moves the engine applies to cells
// before layout, the face's content (cells laid out in rows by the
// template, each clipped and drawn, then the crop and centre marks), and
// the page dictionary around that content.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "cos/document/document.h"
#include "cos/objects/object.h"
#include "errors/result.h"
#include "imposition/cell_supply.h"
#include "imposition/row_fit.h"
#include "steps/impose_values.h"

namespace ops {

// Every cell loses `left` on its left and right and `top` at its bottom
// and top; the rest of the page becomes bleed, and its cut blocks become
// one block of the reduced size at the origin.
void shift_cells(std::span<PlacedItem> cells, double left, double top);

// Where a face's used area lies, measured from the sheet's top-left corner.
struct SheetOffsets {
  double top = 0;
  double left = 0;
  bool turned = false;
};

// What the content of a face needs beside its bytes.
struct SheetFace {
  std::vector<PlacedAnnotation> annotations;  // rectangles on the sheet
  // Per annotation, the quarter turn (clockwise degrees, -1 for none) its
  // cell is drawn with, for its appearances to turn alike.
  std::vector<int> annotation_turns;
  // Per annotation, where its page's content is clipped on the sheet: the
  // annotation is cut to it.
  std::vector<Rectangle> annotation_clips;
  // The resource name of the registration colour the marks use, or empty.
  corvel::cos::Name color_space;
  // The used area: the union of the placed cells.
  double width = 0;
  double height = 0;
  corvel::cos::Dictionary xobjects;
  std::vector<SourcePage> source_pages;
  std::vector<CutBlock> cut_blocks;  // in sheet space
};

// Where a page smaller than its slot lies in it.
enum class SlotAlign : std::uint8_t {
  Centred,      // in the middle of the slot
  AgainstFold,  // its inner edge on the fold between the row's halves,
                // centred along the fold (a slot in the row's middle is
                // centred)
};

// The room every position of a run takes, whatever page it shows: as
// large as the run's largest page, so that the positions of every face,
// and a back face mirrored, fall on each other.
struct SlotFrame {
  double width = 0;
  double height = 0;
  SlotAlign align = SlotAlign::Centred;
};

// How one face is laid out.
struct FaceLayout {
  SheetFrame frame;  // margins, column gap (creep included), row gap, paper
  bool mirrored = false;  // laid out from the right
  std::span<const RowCode> codes;
  // When set, an empty position takes this room without drawing anything,
  // so that the faces of a double-sided sheet register.
  std::optional<Rectangle> blank_room;
  // When set, every position holding a page takes the slot (turned for a
  // turned position) and the page lies in it as the slot frame says, and
  // an empty position, or one past the run's last page, takes its slot
  // without drawing anything, so that every face keeps the run's grid;
  // otherwise a position takes its page's own size.
  std::optional<SlotFrame> slots;
  // When given, per position of the face, the room that an empty position
  // there takes in place of blank_room: the page's at the same position on
  // the sheet's other face. A blank page that a step added takes it too
  // (or blank_room where none is given), and is cut as it.
  std::span<const std::optional<Rectangle>> partner_rooms;
  // The pages of each row are folded in pairs about its middle (a
  // booklet's): a blank page that a step added is cut as the mirror image
  // of the page it is folded with, and the face is cut as one block, which
  // the marks keep out of.
  bool folded = false;
  // The paper is the one the faces are printed on (not a stage's working
  // sheet): a blank page that a step added is cut only as far as it lies
  // on it.
  bool blanks_on_paper = false;
};

// Fills the template's positions with `in_hand` (when given) and then with
// items from `supply`, appending the face's content to `out`. A face ends
// early when the supply does. A number that cannot be written ends it with
// an invalid-input error.
corvel::Result<SheetFace> write_sheet_content(std::string& out, std::optional<SheetItem> in_hand,
                                              CellSupply& supply, const FaceLayout& layout,
                                              const CropMarkValues& marks);

// What the sheets of one output document share.
struct SheetsState {
  // Null until a face needs the registration colour space, then its reference.
  corvel::cos::Object color_space;
  // Annotation objects that a sheet already holds: a page shown again
  // gets copies of its annotations under new numbers.
  std::set<corvel::cos::Id> placed_annotations;
  // Appearance streams turned with a turned cell, each once.
  std::set<corvel::cos::Id> turned_appearances;
  // The topmost form fields of the widgets on the sheets, each once, for
  // the catalog's /AcroForm /Fields.
  std::vector<corvel::cos::Object> fields;
};

// Stores the face's compressed content and its annotations in `doc` and
// returns its page (not stored; /Parent comes with the tree): the media
// box, the used area as /TrimBox (placed by the offsets on a sheet
// `paper_height` high), /Rotate 270 for a turned template, and the
// resources. The registration colour space is stored once, on the first
// face that needs it. An annotation is stored under the number its
// record carries the first time it is placed, so that the fields and
// popups that name it reach it; a widget placed again joins its parent's
// /Kids. The widgets' fields are added to `state.fields`.
corvel::Result<corvel::cos::Dictionary> write_sheet_page(corvel::cos::Document& doc,
                                                         const std::string& content, SheetFace face,
                                                         double paper_height,
                                                         const Rectangle& media_box,
                                                         const SheetOffsets& offsets,
                                                         SheetsState& state);

// Where a planned face sits: the values of its sheet (turned where the
// template is), whether it is a back face, laid out from the right, or
// turned.
struct PlannedFace {
  const ImposeValues& values;
  bool back = false;
  bool mirrored = false;
  bool turned = false;
};

// Writes a face whose content is made: placed centred, or at the margins
// (from the right when mirrored), on paper of the values' size, its
// manifest entry (numbered after those in `manifest`) appended, and its
// page returned as write_sheet_page makes it.
corvel::Result<corvel::cos::Dictionary> write_planned_face(corvel::cos::Document& doc,
                                                           const std::string& content,
                                                           SheetFace face,
                                                           const PlannedFace& planned,
                                                           std::vector<ManifestPage>& manifest,
                                                           SheetsState& state);

}  // namespace ops
