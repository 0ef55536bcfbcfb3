#include "impose/imposing_run.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "cos/store/document_source.h"
#include "cos/store/file_handle.h"
#include "cos/store/file_ranges.h"
#include "cos/store/spliced_source.h"
#include "cos/store/spool_file.h"
#include "pdf/images/jpeg_document.h"
#include "logging/log.h"
#include "system/memory_guard.h"
#include "nesting/worker_pool.h"
#include "pdf/attachments/embed_file.h"
#include "pdf/images/png_document.h"
#include "system/random_name.h"
#include "system/replace_file.h"
#include "documents/input_doc.h"
#include "impose/file_roles.h"
#include "runner/step_runner.h"
#include "selection/run_budget.h"
#include "steps/step_error.h"
#include "files/regular_file.h"
#include "files/save_files.h"
#include "files/whole_file.h"
#include "system/signal_cleanup.h"
#include "steps/steps_file.h"
#include "converters/page_rasters.h"
#include "text/utf8.h"
#include "text/path_display.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRunLog = "tavelkin::impose";
constexpr std::string_view kStepsAttachment = "TavelkinSteps.json";

// Tries before a fresh temporary folder name is given up on.
constexpr int kTempFolderTries = 16;

std::string lower_extension(const fs::path& path) {
  std::string ext = path.filename().extension().native();
  if (!ext.empty()) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// An input the system cannot look up or open is named, with the system's
// text as the cause; a file of the wrong kind is refused in words that name
// it already.
corvel::Error opening_failure(corvel::Error error, const fs::path& path) {
  if (error.kind() == corvel::ErrorKind::InvalidInput) return error;
  return std::move(error).context("Opening " + corvel::path_display(path));
}

// The outside converter for Nest steps, read once per run.
std::optional<std::string> read_to_png() {
  const char* value = std::getenv(std::string(kToPngVariable).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The run's folder for outside converters, removed with everything in it
// when the run ends, also when a signal ends it.
class RunFolder {
 public:
  static corvel::Result<std::unique_ptr<RunFolder>> create(const RandomName& random_name) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return corvel::Error::io(corvel::ErrorKind::NotFound, ec.message());
    for (int attempt = 0; attempt < kTempFolderTries; ++attempt) {
      fs::path folder = base / ("tavelkin." + random_name(12));
      if (fs::create_directory(folder, ec)) {
        return std::unique_ptr<RunFolder>(new RunFolder(std::move(folder)));
      }
      if (ec) return corvel::Error::from_errno(ec.value()).context("Creating " + folder.string());
    }
    return corvel::Error::io(corvel::ErrorKind::AlreadyExists,
                             "No free name for the run's temporary folder");
  }
  RunFolder(RunFolder&& other) = delete;
  RunFolder& operator=(RunFolder&&) = delete;
  ~RunFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit RunFolder(fs::path path) : path_(std::move(path)), guard_(path_) {}
  fs::path path_;
  TempFolderGuard guard_;
};

// The steps as one pretty JSON array, attached to the document. A document
// still encrypted is not changed; a failure is a user warning (which the
// manifest lists), and the document is saved all the same.
void embed_steps(corvel::cos::Document& doc, std::span<const ops::OpValues> steps) {
  const std::string name = corvel::path_display(doc.path());
  std::string warning;
  if (doc.is_encrypted()) {
    warning = "The steps were not embedded into " + name + ": it is encrypted";
  } else {
    std::string json;
    corvel::StringSink sink(json);
    auto written = ops::write_steps_json(steps, sink, "  ");
    if (written) written = corvel::pdf::embed_file(doc, kStepsAttachment, json);
    if (written) return;
    warning = "The steps were not embedded into " + name + ": " + written.error().render();
  }
  corvel::logging::user_warn(kRunLog, std::move(warning));
}

// Saves `doc` as the new file `path` (make_new_file): the file takes its
// name only once complete and only while nothing has it, so an interrupted
// or failed save leaves no partial output and no file is ever replaced.
// The document is used up. Gives the file made.
corvel::Result<FileId> save_new_file(corvel::cos::Document doc, const fs::path& path) {
  auto made = make_new_file(path, [&](corvel::ByteSink& sink) {
    return corvel::cos::Document::serialize_to(std::move(doc), sink);
  });
  if (made) return made;
  // The library's texts may name no file; the user looks for `path`.
  return std::move(made).error().context("Writing " + corvel::path_display(path));
}

// Before a step: the documents of the run, with everything the steps
// before left in them, must leave the step its own budget.
corvel::Result<void> room_for_step(const std::string& running) {
  const std::uint64_t held = heap_in_use();
  if (held <= ops::kRunHeldBytes) return corvel::ok();
  return corvel::Error::io(corvel::ErrorKind::InvalidInput,
                           "Not " + running + ": the run already holds " +
                               std::to_string(held >> 20) + " MB, more than the " +
                               std::to_string(ops::kRunHeldBytes >> 20) +
                               " MB a run may hold before a step");
}

// The context of an input that opened but does not read: which file.
std::string reading(const fs::path& path) { return "Reading " + corvel::path_display(path); }

// A fault that names a page is marked for the step that meets it; before any
// step runs, the file's context says where it lies.
corvel::Result<ops::InputDoc> with_file_context(corvel::Result<ops::InputDoc> doc,
                                                std::string context) {
  if (doc) return doc;
  corvel::Error error = std::move(doc).error();
  error.clear_for_step();
  return std::move(error).context(std::move(context));
}

corvel::Result<ops::InputDoc> open_with_manifest(const fs::path& path, InputRepairs& repairs) {
  auto doc = open_input_document(path, &repairs);
  if (!doc) return std::move(doc).error();
  return with_file_context(ops::make_input_doc(std::move(*doc)), reading(path));
}

// A step's second file, read as PDF whatever its extension.
corvel::Result<ops::InputDoc> open_extra(const std::string& path, InputRepairs& repairs) {
  const std::string shown = "Opening " + corvel::path_in_message(path);
  if (auto regular = corvel::require_regular_file(path); !regular) {
    return std::move(regular).error().context(shown);
  }
  auto file = corvel::cos::FileReadWriteSeek::open_read_only(path);
  if (!file) return std::move(file).error().context(shown);
  auto doc = corvel::cos::Document::from_file(std::move(*file), path, repairs.find(path));
  if (!doc) return std::move(doc).error().context(shown);
  repairs.keep(path, doc->repairs());
  return with_file_context(ops::make_input_doc(std::move(*doc)), shown);
}

// Compares what is written to it with bytes it was given.
class SameBytes final : public corvel::ByteSink {
 public:
  explicit SameBytes(std::string_view expected) : expected_(expected) {}
  corvel::Result<void> write(std::string_view bytes) override {
    same_ = same_ && expected_.substr(done_, bytes.size()) == bytes;
    done_ += bytes.size();
    return corvel::ok();
  }
  bool all_same() const { return same_ && done_ == expected_.size(); }

 private:
  std::string_view expected_;
  std::size_t done_ = 0;
  bool same_ = true;
};

}  // namespace

corvel::Result<corvel::cos::Document> image_input_document(const fs::path& path, bool png,
                                                           const fs::path& folder) {
  using corvel::cos::Document;
  const std::string name = corvel::path_display(path);
  auto handle = corvel::cos::FileHandle::open_input(path);
  if (!handle) return opening_failure(std::move(handle).error(), path);
  if (!(*handle)->is_reopenable()) {
    return corvel::Error::io(corvel::ErrorKind::InvalidInput, name + " is not a regular file");
  }
  auto bytes = (*handle)->read_whole(name, corvel::kMaxImageFileBytes);
  if (!bytes) return std::move(bytes).error().context(reading(path));
  corvel::cos::FileRanges ranges;
  auto built = png ? corvel::pdf::png_document(std::move(*bytes), ranges)
                   : corvel::pdf::jpeg_document(std::move(*bytes), ranges);
  if (!built) return std::move(built).error().context(reading(path));
  std::vector<corvel::cos::CarriedData> carried;
  if (!ranges.empty()) {
    std::uint64_t length = 0;
    for (const auto& range : ranges) length += range.second;
    auto file = corvel::cos::joined_file_ranges(*handle, name, std::move(ranges));
    // The data written are the file's ranges, read back byte for byte, or
    // they are not left out of memory.
    auto same = [file](std::string_view data) {
      SameBytes compared(data);
      return file->copy(0, data.size(), false, compared).has_value() && compared.all_same();
    };
    carried.push_back({std::move(file), length, same});
  }
  std::shared_ptr<corvel::cos::SpoolFile> spool;
  if (carried.empty()) {
    auto shared = folder.empty() ? corvel::Result<std::shared_ptr<corvel::cos::SpoolFile>>(
                                       corvel::Error::io(corvel::ErrorKind::NotFound,
                                                         "no temporary folder"))
                                 : corvel::cos::SpoolFile::shared_in(folder);
    if (shared) {
      spool = std::move(*shared);
    } else {
      corvel::logging::debug(kRunLog, "No unnamed file in the temporary folder (" +
                                          shared.error().render() + "): the image data of " +
                                          name + " are held in memory");
    }
  }
  corvel::cos::SplicingSink sink(std::move(carried), std::move(spool));
  if (auto written = Document::serialize_to(std::move(*built), sink); !written) {
    return std::move(written).error().context(reading(path));
  }
  if (corvel::logging::log_takes(corvel::logging::Level::Debug)) {
    corvel::logging::debug(kRunLog, name + " as a page: " + std::to_string(sink.carried()) +
                                        " bytes read from the image file when written, " +
                                        std::to_string(sink.spooled()) +
                                        " in the temporary folder, " +
                                        std::to_string(sink.held()) + " in memory");
  }
  return Document::from_reader(sink.finish(name), path);
}

corvel::Result<corvel::cos::Document> open_input_document(const fs::path& path,
                                                          InputRepairs* repairs) {
  if (auto regular = corvel::require_regular_file(path); !regular) {
    return opening_failure(std::move(regular).error(), path);
  }
  const std::string ext = lower_extension(path);
  if (ext == "jpg" || ext == "jpeg" || ext == "png") {
    // Without a temporary folder (an empty path takes no file) data made
    // anew are held in memory.
    std::error_code no_folder;
    const fs::path folder = fs::temp_directory_path(no_folder);
    return image_input_document(path, ext == "png", no_folder ? fs::path() : folder);
  }
  auto file = corvel::cos::FileReadWriteSeek::open_read_only(path);
  if (!file) return opening_failure(std::move(file).error(), path);
  auto doc = corvel::cos::Document::from_file(std::move(*file), path,
                                              repairs != nullptr ? repairs->find(path) : nullptr);
  if (!doc) return std::move(doc).error().context(reading(path));
  if (repairs != nullptr) repairs->keep(path, doc->repairs());
  return doc;
}

corvel::Result<std::vector<fs::path>> impose_one_input(const RunRequest& request,
                                                       ops::Manifest& manifest, CommandFiles& files,
                                                       InputRepairs& repairs) {
  std::vector<ops::InputDoc> docs;
  for (const fs::path& input : request.inputs) {
    auto opened = open_with_manifest(input, repairs);
    if (!opened) return std::move(opened).error();
    if (corvel::logging::log_takes(corvel::logging::Level::Info)) {
      const std::size_t pages = opened->manifest.size();
      corvel::logging::info(kRunLog, "Read " + corvel::path_display(input) + ": " +
                                         std::to_string(pages) + (pages == 1 ? " page" : " pages"));
    }
    docs.push_back(std::move(*opened));
  }
  const RandomName random_name;
  auto folder = RunFolder::create(random_name);
  if (!folder) return std::move(folder).error();
  std::vector<ops::OpValues> steps(request.steps.begin(), request.steps.end());
  const corvel::RandomName names = [&](std::size_t length) { return random_name(length); };
  const ops::ProgressFn progress = [](ops::StepProgress) {};
  const std::optional<std::string> to_png = read_to_png();
  // The run's working copy of the steps: a Nest step gets the pixelsPerPoint
  // its rasters were made at, and the copy is what every output embeds.
  for (std::size_t number = 1; number <= steps.size(); ++number) {
    ops::OpValues& step = steps[number - 1];
    const std::string running =
        "running step " + std::to_string(number) + " (" + std::string(step.kind_name()) + ")";
    if (auto room = room_for_step(running); !room) return std::move(room).error();
    std::optional<ops::InputDoc> extra;
    if (std::optional<std::string> path = step.extra_file_path()) {
      auto opened = open_extra(*path, repairs);
      if (!opened) return std::move(opened).error();
      extra = std::move(*opened);
    }
    std::vector<StickerDocument> sticker_docs;
    for (ops::InputDoc& d : docs) {
      sticker_docs.push_back({&d.doc, corvel::path_display(d.doc.path())});
    }
    auto shapes = stickers_prepare((*folder)->path(), sticker_docs, request.steps_folder, step, to_png,
                                   ops::worker_threads());
    if (!shapes) return ops::name_step(std::move(shapes).error(), number - 1, step.kind());
    auto done = guard_memory<std::vector<ops::InputDoc>>(running, [&] {
      return ops::run_step(step, std::move(docs), extra ? &*extra : nullptr, *shapes, names,
                           progress, number - 1);
    });
    // The runner names the step, the file and the page of its errors; an
    // error of the guard names what ran out of memory itself.
    if (!done) return std::move(done).error();
    docs = std::move(*done);
  }

  std::vector<fs::path> sources;
  sources.reserve(docs.size());
  for (const ops::InputDoc& result : docs) sources.push_back(result.doc.path());
  const bool split = std::any_of(steps.begin(), steps.end(), [](const ops::OpValues& step) {
    return step.kind() == ops::StepKind::Split;
  });
  auto named = name_outputs(sources, split, request.naming, files);
  if (!named) return std::move(named).error();
  std::vector<fs::path> saved;
  saved.reserve(docs.size());
  // The lists that grow by one entry per output grow once.
  manifest.out_files.reserve(manifest.out_files.size() + docs.size());
  files.outputs.reserve(files.outputs.size() + docs.size());
  for (std::size_t i = 0; i < docs.size(); ++i) {
    ops::InputDoc& result = docs[i];
    OutputName& name = (*named)[i];
    embed_steps(result.doc, steps);
    auto written = save_new_file(std::move(result.doc), name.path);
    if (!written) return std::move(written).error();
    files.keep.add_made(name.path, name.role, *written);
    if (corvel::logging::log_takes(corvel::logging::Level::Info)) {
      const std::size_t pages = result.manifest.size();
      corvel::logging::info(kRunLog, "Wrote " + corvel::path_display(name.path) + ": " +
                                         std::to_string(pages) + (pages == 1 ? " page" : " pages"));
    }
    if (name.jdf) files.reserved.add_unmade(*name.jdf, jdf_role(name.role));
    manifest.out_files.push_back(
        ops::OutFile{corvel::utf8_lossy(name.path.native()), "", std::move(result.manifest)});
    saved.push_back(name.path);
    files.outputs.push_back(std::move(name));
    // What is left of the document is let go as soon as it is saved.
    ops::InputDoc done = std::move(result);
  }
  return saved;
}

}  // namespace cli
