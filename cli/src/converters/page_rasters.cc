/*
 * Prepares the page outlines a Nest step works with, from PNG images of every page.
 * stickers_prepare drives it: it either takes the images the step lists, or copies each document
 * into a working folder and has a converter draw it once per raster angle, angles in parallel.
 * Each image carries a page index that runs across all documents and the angle it was drawn at,
 * and stickers_collect_pngs turns the full list into one StickerShapes. The page order of the walk
 * ties boxes, images and outlines together, so no page may be skipped or counted twice.
 */
#include "converters/page_rasters.h"

#include <cmath>
#include <utility>

#include "cos/objects/object.h"
#include "documents/page_copy.h"
#include "files/whole_file.h"
#include "nesting/nest_sheet.h"
#include "nesting/pixel_mask.h"
#include "nesting/raster_scale.h"
#include "nesting/worker_pool.h"
#include "pdf/geometry/matrix.h"
#include "pdf/geometry/rectangle.h"
#include "pdf/pages/mutate_pages.h"
#include "pdf/pages/page_boxes.h"
#include "pdf/pages/page_walk.h"
#include "system/random_name.h"
#include "steps/step_error.h"
#include "text/path_display.h"
#include "numbers/saturate.h"
#include "pdf/geometry/geometry_objects.h"

namespace cli {

using corvel::Error;
using corvel::ErrorKind;
using corvel::Result;
using ops::StickerShapes;
namespace cos = corvel::cos;
namespace pdf = corvel::pdf;
namespace fs = std::filesystem;

namespace {

// Working folders of the Nest steps of one run: nest0, nest1, ...; a run
// has far fewer steps.
constexpr int kMaxNestFolders = 10000;

// Tries nest0, nest1 and so on until one can be created. create_directory returns false without an
// error when the folder already exists, which means an earlier step took it and the next number is
// tried; a real error ends the search.
Result<fs::path> make_step_folder(const fs::path& temp) {
  for (int k = 0; k < kMaxNestFolders; ++k) {
    fs::path folder = temp / ("nest" + std::to_string(k));
    std::error_code ec;
    if (fs::create_directory(folder, ec)) return folder;
    if (ec) return Error::from_errno(ec.value()).context("Creating " + folder.string());
  }
  return Error::io(ErrorKind::InvalidInput,
                   "No free working folder for a Nest step in " + temp.string());
}

// The document as a PDF file at `to`. The document then reads from that
// copy (it stays until the run's folder goes) and keeps its own name, which
// names the outputs.
Result<void> write_document_copy(cos::Document& doc, const fs::path& to) {
  // Taken before saving, because set_path below has to put the user's name back.
  const fs::path name = doc.path();
  if (auto saved = doc.save_as("\n", to); !saved) return saved;
  doc.set_path(name);
  return corvel::ok();
}

// Every page's visible box in its own user space, in page order.
Result<std::vector<pdf::Rectangle>> visible_boxes(cos::Document& doc) {
  // One box per visited page, so the vector's size also serves as the page count and its index as
  // the page number from 0. The first page without a usable box ends the walk with its error.
  std::vector<pdf::Rectangle> boxes;
  auto walked = pdf::visit_all_pages(doc,
                                     [&](cos::Document& d, std::uint64_t, cos::Id,
                                         const pdf::AncestorStack& stack) -> Result<void> {
                                       auto box = pdf::visible_box(d, stack);
                                       if (!box) return std::move(box).error();
                                       boxes.push_back(*box);
                                       return corvel::ok();
                                     });
  if (!walked) return std::move(walked).error();
  return boxes;
}

// The converter rasterises the media box, while the sheets show the visible
// box: each page's media box becomes its visible box turned by `angle`
// (clockwise), crop boxes go (inherited ones too), and for a turned raster
// the content is drawn turned. Every raster is checked against the size
// limits before any converter runs. Returns the page count.
Result<std::uint64_t> prepare_raster_copy(cos::Document& doc, std::uint16_t angle, double ppp) {
  // Applied to both the box and the page content, which keeps them aligned in the turned page.
  const pdf::Matrix turn = pdf::Matrix::rotation(angle);
  // Read first: the walk below removes inherited crop boxes as it goes.
  auto boxes = visible_boxes(doc);
  if (!boxes) return std::move(boxes).error();
  std::uint64_t pages = 0;
  auto edited =
      pdf::mutate_pages(doc, {}, [&](cos::Document& d, pdf::AncestorStack& stack) -> Result<void> {
        // The walk and the count agree; a page beyond it is left alone.
        if (pages >= boxes->size()) return corvel::ok();
        // The box was read in the same page order, so the running count is its index.
        const pdf::Rectangle shown = (*boxes)[pages].transform(turn);
        const auto pixels = [&](double points) {
          // Rounds up so that a partly covered pixel counts: 100.2 points at 2 pixels per point
          // give 201. Saturating keeps a huge size huge for the check below instead of letting the
          // conversion overflow.
          return corvel::saturating_cast<std::uint64_t>(std::ceil(points * ppp));
        };
        if (auto size = ops::check_raster_size(pixels(shown.width()), pixels(shown.height()));
            !size) {
          return std::move(size).error().context("Page " + std::to_string(pages + 1));
        }
        // Visits the page's ancestors only; the last entry of the stack is the page itself,
        // handled just below.
        for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
          if (stack[i].contains("CropBox")) stack.at_mut(i).remove("CropBox");
        }
        cos::Dictionary& page = stack.page_mut();
        page.remove("CropBox");
        corvel::pdf::set_rectangle(page, "MediaBox", shown);
        if (angle != 0) {
          // Wraps the old content as "q", the matrix with "cm", the old streams, then "Q". The
          // turn therefore applies to all of the page's content, and the graphics state is
          // restored after it.
          std::string prefix = "q\n";
          if (auto w = turn.write(prefix); !w) return w;
          prefix += " cm\n";
          // Adds a new stream object to the document and returns the value that goes into the
          // Contents array.
          const auto stream = [&](std::string data) {
            cos::Dictionary dict;
            dict.set("Length", cos::Object::number(static_cast<double>(data.size())));
            return d.add_object(cos::Object::from_stream(
                cos::Stream{std::move(dict), cos::StreamSource::in_memory(std::move(data))}));
          };
          cos::Array contents;
          contents.push(stream(std::move(prefix)));
          // Contents may be one stream or an array of them. An array is flattened into the new
          // one, as its entries have to be streams; a page without contents gets just the wrapper.
          if (const cos::Object* old = page.get("Contents")) {
            if (const cos::Array* list = old->as_array()) {
              for (const cos::Object& o : *list) contents.push(o);
            } else {
              contents.push(*old);
            }
          }
          // The leading line break keeps Q apart from the last token of the old content.
          contents.push(stream("\nQ\n"));
          page.set("Contents", cos::Object(std::move(contents)));
        }
        ++pages;
        return corvel::ok();
      });
  if (!edited) return std::move(edited).error();
  return pages;
}

// What all angles of one document share. The tasks read it at the same time and change nothing in
// it; `converter` is borrowed and must outlive them.
struct DocumentJob {
  fs::path folder;      // the document's working folder, holding doc.pdf
  std::string name;     // the user's name, for messages
  std::uint64_t pages;  // the document's page count
  double ppp;
  bool ignore_missing_fonts;
  const PngConverter* converter;
};

// Runs as one of several parallel tasks, so it works on its own copy in its own folder, such as
// rot30/doc.pdf. The shared doc.pdf is only read, and must be complete before the first task
// starts.
Result<std::vector<StickerPng>> stickers_rasterize_angle(std::uint16_t angle,
                                                         const DocumentJob& job) {
  const fs::path folder = job.folder / ("rot" + std::to_string(angle));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error::from_errno(ec.value()).context("Creating " + folder.string());
  const fs::path copy = folder / "doc.pdf";
  fs::copy_file(job.folder / "doc.pdf", copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return Error::from_errno(ec.value()).context("Copying " + copy.string());
  {
    // The block ends the document's life once the changes are saved, before the converter opens
    // the same file.
    auto doc = cos::Document::open(copy);
    if (!doc) return std::move(doc).error();
    auto pages = prepare_raster_copy(*doc, angle, job.ppp);
    if (!pages) return std::move(pages).error();
    const RandomName random_name;
    if (auto saved = doc->save_changes("\n", [&](std::size_t n) { return random_name(n); });
        !saved) {
      return std::move(saved).error();
    }
  }
  // A PDF inch has 72 points, so 2 pixels per point ask the converter for 144 dots per inch.
  auto pngs = stickers_run_converter(folder, copy, 72.0 * job.ppp, angle, job.ignore_missing_fonts,
                                     *job.converter);
  if (!pngs) return pngs;
  // A short or long list would shift every later document's outlines onto
  // the wrong pages.
  if (pngs->size() != job.pages) {
    return Error::msg("converter wrote " + std::to_string(pngs->size()) + " images for the " +
                      std::to_string(job.pages) + " pages of " + job.name);
  }
  return pngs;
}

}  // namespace

// Picks angles below 90 degrees, evenly spaced by 90 divided by their number. Counts between the
// steps round up: 6 is treated like 8 and gives 0 and 45, while 12 gives 0, 30 and 60. Anything
// above 24 gets the nine angles 10 degrees apart, and no value at all gives just 0.
std::vector<std::uint16_t> raster_angles(std::optional<std::uint32_t> rotations) {
  const std::uint32_t r = rotations.value_or(0);
  if (r <= 4) return {0};
  if (r <= 8) return {0, 45};
  if (r <= 12) return {0, 30, 60};
  if (r <= 24) return {0, 15, 30, 45, 60, 75};
  return {0, 10, 20, 30, 40, 50, 60, 70, 80};
}

// The position in the list is the page index over all documents, and the angle is 0 for each.
// Relative names are taken from `folder` when there is one; without it they stay as given.
std::vector<StickerPng> resolve_listed_paths(const std::vector<std::string>& names,
                                             const std::optional<fs::path>& folder) {
  std::vector<StickerPng> pngs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    fs::path path(names[i]);
    if (!path.is_absolute() && folder) path = *folder / path;
    pngs.push_back({std::move(path), static_cast<std::uint32_t>(i), 0});
  }
  return pngs;
}

// Reads and adds one image at a time, so just one file's bytes are held here at once. The first
// unreadable or rejected file ends the work, and finish() is called only after the last image is
// in.
Result<StickerShapes> stickers_collect_pngs(const std::vector<StickerPng>& pngs) {
  StickerShapes shapes;
  for (const StickerPng& png : pngs) {
    auto bytes = corvel::read_whole_file(png.path, corvel::kMaxImageFileBytes);
    if (!bytes) {
      return std::move(bytes).error().context("Opening " + corvel::path_in_message(png.path));
    }
    if (auto added = ops::add_sticker_png(shapes, png.page, png.angle, *bytes); !added) {
      return std::move(added).error().context("Reading " + png.path.string());
    }
  }
  shapes.finish();
  return shapes;
}

// The cheap refusals come first, then listed images, and the converter only when none are listed.
// For documents that are converted, this also writes a copy to `temp` and makes them read from it,
// so that folder must last as long as they are used.
Result<StickerShapes> stickers_prepare(const fs::path& temp,
                                       const std::vector<StickerDocument>& documents,
                                       const std::optional<fs::path>& steps_folder,
                                       ops::OpValues& step,
                                       const std::optional<std::string>& to_png,
                                       std::size_t threads) {
  // Other kinds of step need no outlines and get an empty result.
  ops::NestValues* nest = step.get_if<ops::StepKind::Nest>();
  if (nest == nullptr) return StickerShapes{};
  // The step refuses an encrypted document; refused here, before its pages
  // are rasterised for nothing.
  for (const StickerDocument& d : documents) {
    if (auto refused = ops::refuse_encrypted(*d.document); !refused) {
      Error error = std::move(refused).error();
      error.name_file(d.name);
      return error;
    }
  }

  std::vector<std::uint64_t> page_counts;
  std::uint64_t total = 0;
  for (const StickerDocument& d : documents) {
    // The pages as the walk finds them, which is what the sheets place.
    auto boxes = visible_boxes(*d.document);
    if (!boxes) return std::move(boxes).error().context("Reading " + d.name);
    page_counts.push_back(boxes->size());
    total += boxes->size();
  }

  // An empty list counts as no list. More images than pages are refused, 6 files for 5 pages for
  // instance, but fewer are accepted.
  if (nest->page_png && !nest->page_png->empty()) {
    if (nest->page_png->size() > total) {
      return ops::step_refusal(std::to_string(nest->page_png->size()) + " pagePng files are listed for the " +
                     std::to_string(total) + " pages of the documents to nest");
    }
    return stickers_collect_pngs(resolve_listed_paths(*nest->page_png, steps_folder));
  }

  auto converter = choose_converter(to_png);
  if (!converter) return std::move(converter).error();

  // Done before pixels_per_point is read, because that one value then sets the size check and
  // resolution of every raster below.
  if (auto scaled = ops::set_raster_scale(*nest); !scaled) return std::move(scaled).error();
  const double ppp = nest->pixels_per_point;

  // One folder for the whole step; documents and angles nest inside it, as in
  // nest0/doc1/rot45/doc.pdf.
  auto step_folder = make_step_folder(temp);
  if (!step_folder) return std::move(step_folder).error();
  const std::vector<std::uint16_t> angles = raster_angles(nest->rotations);

  std::vector<StickerPng> all;
  // Number of pages in the documents already handled, added to each image's page index.
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const StickerDocument& d = documents[i];
    DocumentJob job{*step_folder / ("doc" + std::to_string(i)),
                    d.name,
                    page_counts[i],
                    ppp,
                    nest->ignore_missing_fonts,
                    &*converter};
    std::error_code ec;
    fs::create_directory(job.folder, ec);
    if (ec) return Error::from_errno(ec.value()).context("Creating " + job.folder.string());
    if (auto written = write_document_copy(*d.document, job.folder / "doc.pdf"); !written) {
      return std::move(written).error();
    }
    // Gives one result per angle. Each task writes to its own rot folder, and the lists are merged
    // only afterwards, on this thread.
    auto lists = ops::run_tasks<Result<std::vector<StickerPng>>>(
        angles.size(), threads,
        [&](std::size_t a) { return stickers_rasterize_angle(angles[a], job); });
    for (auto& list : lists) {
      if (!list) return std::move(list).error();
      for (StickerPng& png : *list) {
        // From an index within the document to one over all documents: after a first document of 3
        // pages, index 1 of the second becomes 4.
        png.page = static_cast<std::uint32_t>(png.page + offset);
        all.push_back(std::move(png));
      }
    }
    // Advances once per document, not per angle, since every angle shows the same pages.
    offset += page_counts[i];
  }
  return stickers_collect_pngs(all);
}

}  // namespace cli
