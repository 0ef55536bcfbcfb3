#include "pdf/copy/copy_page_runs.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "cos/lookup/path.h"
#include "pdf/copy/catalog_entries.h"
#include "pdf/copy/copy_pages.h"
#include "pdf/copy/object_copier.h"
#include "pdf/copy/pinned_destinations.h"
#include "pdf/pages/new_document.h"
#include "pdf/pages/page_walk.h"

namespace corvel::pdf {

namespace {

// One run being copied: its document, the numbers its pages take (the slots
// new_document made, which copy_pages also fills under their own numbers),
// and the copier, whose map lives as long as the run.
class RunCopy {
 public:
  RunCopy(const cos::Resolver& source_view, cos::Document document, std::uint64_t first)
      : document_(std::move(document)), copier_(source_view, document_), first_(first) {}
  RunCopy(const RunCopy&) = delete;
  RunCopy& operator=(const RunCopy&) = delete;

  // Maps the run's pages to their slots, so that references between them
  // name the copies, and copies the catalogue entries that come with pages.
  Result<void> start(const cos::Document& source, const std::vector<cos::Id>& page_ids) {
    Result<cos::Id> root =
        cos::get_path<cos::Id>(document_, document_.trailer(), cos::Path{"Root", "Pages"});
    if (!root) return std::move(root).error();
    root_ = *root;
    Result<cos::Array> kids = cos::get_path<cos::Array>(document_, document_.trailer(),
                                                        cos::Path{"Root", "Pages", "Kids"});
    if (!kids) return std::move(kids).error();
    for (const cos::Object& kid : kids->items()) {
      const std::optional<cos::Id> slot = kid.as_ref();
      if (!slot) {
        return Error::io(ErrorKind::InvalidData, "a new run's /Kids holds " + kid.fmt_display());
      }
      copier_.map_to(page_ids[static_cast<std::size_t>(first_ + slots_.size())], *slot);
      slots_.push_back(*slot);
    }
    Result<cos::Object> metadata = copy_catalog_entries(source, copier_);
    if (!metadata) return std::move(metadata).error();
    metadata_ = std::move(*metadata);
    return ok();
  }

  Result<void> copy(const cos::Document& source, const AncestorStack& ancestors,
                    const PinnedDestinationResolver& pinned) {
    Result<cos::Dictionary> page = flatten_page_entry(source, ancestors);
    if (!page) return std::move(page).error();
    if (metadata_.as_ref()) page->set("Metadata", metadata_);
    cos::Object object(std::move(*page));
    pinned.pin(object);
    if (Result<void> copied = copier_.deep_copy(object); !copied) return copied;
    pages_.push_back(std::move(*object.as_dictionary()));
    return ok();
  }

  void sweep() { document_.sweep_cache(sweep_); }

  // Puts each copy in its slot, under the run's root, and hands the run out.
  cos::Document finish() {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      pages_[i].set("Parent", cos::Object(root_));
      document_.set_object(slots_[i], cos::Object(std::move(pages_[i])));
    }
    return std::move(document_);
  }

  std::uint64_t first() const { return first_; }
  std::uint64_t count() const { return slots_.size(); }
  bool is_full() const { return pages_.size() == slots_.size(); }

 private:
  cos::Document document_;
  ObjectCopier copier_;
  std::uint64_t first_;
  cos::Id root_;
  std::vector<cos::Id> slots_;
  std::vector<cos::Dictionary> pages_;
  cos::Object metadata_;
  // The run's side of copy_pages' sweeps: mark at the second page of five,
  // trim at the fourth.
  cos::CacheSweep sweep_{5, 2, 4};
};

Error not_found(std::uint64_t index) {
  return Error::io(ErrorKind::InvalidData,
                   "page " + std::to_string(index) + " not found in page tree");
}

}  // namespace

Result<void> copy_page_runs(cos::Document& source, const std::vector<cos::Id>& page_ids,
                            std::uint64_t run_length, const PageProgress& progress,
                            const FieldTies& ties, const PageRunDone& done) {
  const std::uint64_t n = page_ids.size();
  if (n == 0) return ok();
  run_length = std::max<std::uint64_t>(run_length, 1);
  // Pages of other runs read as null. Those of the run being copied are
  // mapped to their copies before anything is fetched, so one filter over
  // every page serves all runs.
  CarryingResolver carrying(source);
  PageFilterResolver filter(carrying, page_ids);
  for (std::uint64_t index = 0; index < n; ++index) filter.exclude_page(index);
  FieldTieResolver tied(filter, ties);
  PinnedDestinationResolver pinned(tied, source, page_ids);

  // The source's side of the sweeps runs on over all runs, so that runs
  // shorter than its period still let the source's cache shrink.
  cos::CacheSweep source_sweep{5, 1, 3};
  std::optional<RunCopy> run;
  std::uint64_t next = 0;
  // An error of starting or handing out a run is no fault of the page the
  // walk stands on: it leaves the walk by `stopped`, without a page named.
  std::optional<Error> stopped;
  const auto stop = [&stopped](Error error) -> Result<void> {
    stopped = std::move(error);
    return Error::io(ErrorKind::Other, "stopped");
  };
  Result<void> walked = visit_pages(
      source, PageRange{0, n},
      [&](cos::Document&, std::uint64_t index, cos::Id,
          const AncestorStack& ancestors) -> Result<void> {
        if (!run) {
          Result<cos::Document> document = new_document(std::min(run_length, n - index));
          if (!document) return stop(std::move(document).error());
          run.emplace(pinned, std::move(*document), index);
          if (Result<void> started = run->start(source, page_ids); !started) {
            return stop(std::move(started).error());
          }
        }
        if (progress) progress(index);
        if (Result<void> copied = run->copy(source, ancestors, pinned); !copied) return copied;
        ++next;
        source.sweep_cache(source_sweep);
        run->sweep();
        if (!run->is_full()) return ok();
        const std::uint64_t first = run->first();
        const std::uint64_t count = run->count();
        cos::Document finished = run->finish();
        run.reset();
        if (Result<void> taken = done(first, count, std::move(finished)); !taken) {
          return stop(std::move(taken).error());
        }
        return ok();
      });
  if (stopped) return std::move(*stopped);
  if (!walked) return walked;
  if (next < n) return not_found(next);
  return ok();
}

}  // namespace corvel::pdf
