// corvel-probe: opens PDF files with the library and reads every object the
// cross-reference data lists, decoding every stream; for tests, benchmarks
// and anyone debugging a file.
//
//   corvel-probe FILE...          one line per file: "ok FILE objects=N
//                                 streams=N undecoded=N [encrypted]" or
//                                 "error FILE: {error and causes}"; the exit
//                                 status is 1 when any file failed.
//                                 Streams with filters the library lacks, the
//                                 streams of an encrypted file and its objects
//                                 in object streams count as undecoded.
//   corvel-probe --stream N FILE  the decoded data of object N's stream
//                                 (refused for an encrypted file)
//   corvel-probe --append DIR FILE... / --copy DIR FILE...  saves each file
//                                 into DIR (see probe_save.h)
//   corvel-probe --help           the usage text
//
// TAVELKIN_LOG_LEVEL (error, warn, info, debug, trace) shows the library's
// log records on standard error.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cos/document/document.h"
#include "probe_save.h"
#include "cos/document/listed_objects.h"
#include "errors/error.h"
#include "logging/log.h"
#include "errors/pdf_error.h"

namespace {

using corvel::Error;
using corvel::Result;
using corvel::cos::Document;
using corvel::cos::Id;
using corvel::cos::Object;

// Log records go to standard error when TAVELKIN_LOG_LEVEL names a level,
// as in the main program.
class StderrSink final : public corvel::logging::Sink {
 public:
  void write(const corvel::logging::Record& record) override {
    std::cerr << corvel::logging::level_word(record.level) << " " << record.target << ": "
              << record.message << "\n";
  }
};

void install_logging(StderrSink& sink) {
  using corvel::logging::Level;
  const char* value = std::getenv("TAVELKIN_LOG_LEVEL");
  if (value == nullptr) return;
  std::string word(value);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::pair<const char*, Level> levels[] = {{"error", Level::Error},
                                                  {"warn", Level::Warn},
                                                  {"info", Level::Info},
                                                  {"debug", Level::Debug},
                                                  {"trace", Level::Trace}};
  for (const auto& [name, level] : levels) {
    if (word == name) corvel::logging::install(&sink, level);
  }
}

// Objects read between two cache sweeps: keeps memory flat on large files
// while members of one object stream still hit the cache.
constexpr std::uint64_t kSweepEvery = 2000;

struct Counts {
  std::size_t objects = 0;
  std::size_t streams = 0;
  std::size_t undecoded = 0;
};

// Filters the library does not implement: the image codecs, and names it
// does not know at all.
bool is_unimplemented(const Error& error) {
  const corvel::PdfError* pdf = error.pdf_error();
  if (pdf != nullptr) return pdf->get_if<corvel::PdfError::Unimplemented>() != nullptr;
  return error.kind() == corvel::ErrorKind::InvalidData &&
         error.root_message().rfind("Bad /Filter /", 0) == 0;
}

bool is_encrypted_error(const Error& error) {
  const corvel::PdfError* pdf = error.pdf_error();
  return pdf != nullptr && pdf->get_if<corvel::PdfError::Encrypted>() != nullptr;
}

Result<void> decode_stream(Document& doc, const Object& object, Counts& counts) {
  ++counts.streams;
  if (doc.is_encrypted()) {
    ++counts.undecoded;
    return corvel::ok();
  }
  auto done = doc.with_decoded_stream("corvel-probe", *object.as_stream(),
                                      [](std::string_view) { return corvel::ok(); });
  if (done) return done;
  if (is_unimplemented(done.error())) {
    ++counts.undecoded;
    return corvel::ok();
  }
  return done;
}

Result<Counts> probe(Document& doc) {
  Counts counts;
  corvel::cos::CacheSweep sweep = corvel::cos::CacheSweep::at_end(kSweepEvery);
  Result<void> failed = corvel::ok();
  corvel::cos::for_each_listed_object(doc, [&](Id id) {
    auto object = doc.get_object(id);
    if (!object && is_encrypted_error(object.error())) {
      // In an encrypted object stream: listed, but its data cannot be read.
      ++counts.objects;
      ++counts.undecoded;
      return true;
    }
    if (!object) {
      failed = std::move(object).error().context("Reading object " + id.to_string());
      return false;
    }
    ++counts.objects;
    if (object->as_stream() != nullptr) {
      auto decoded = decode_stream(doc, *object, counts);
      if (!decoded) {
        failed = std::move(decoded).context("Decoding the stream of object " + id.to_string());
        return false;
      }
    }
    doc.sweep_cache(sweep);
    return true;
  });
  if (!failed) return std::move(failed).error();
  return counts;
}

// Every file is read, also after one fails; a script sweeping a folder
// gets every line and, from the status, whether any file failed.
int probe_files(int argc, char** argv) {
  bool any_failed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    auto doc = Document::open(path);
    Result<Counts> counts = doc ? probe(*doc) : Result<Counts>(std::move(doc).error());
    if (!counts) {
      std::cout << "error " << path << ": " << counts.error().render() << "\n";
      any_failed = true;
      continue;
    }
    std::cout << "ok " << path << " objects=" << counts->objects << " streams=" << counts->streams
              << " undecoded=" << counts->undecoded << (doc->is_encrypted() ? " encrypted" : "")
              << "\n";
  }
  std::cout.flush();
  return std::cout && !any_failed ? 0 : 1;
}

int write_stream(std::string_view number_text, const std::string& path) {
  const std::string text(number_text);  // `end` points into it
  char* end = nullptr;
  const unsigned long long number = std::strtoull(text.c_str(), &end, 10);
  if (number_text.empty() || *end != '\0' || number > 0xFFFFFFFFull) {
    std::cerr << "corvel-probe: not an object number: " << number_text << "\n";
    return 1;
  }
  auto doc = Document::open(path);
  if (!doc) {
    std::cerr << "error " << path << ": " << doc.error().render() << "\n";
    return 1;
  }
  // The library does not decrypt: an encrypted file's stream data would be
  // written, or fail to decode, as if it were the file's content.
  if (doc->is_encrypted()) {
    std::cerr << "error " << path << ": " << Error::pdf(corvel::PdfError::encrypted()).render()
              << "\n";
    return 1;
  }
  const auto index = static_cast<std::uint32_t>(number);
  auto object = doc->get_object(Id{index, corvel::cos::listed_generation(*doc, index)});
  if (object && object->as_stream() == nullptr) {
    std::cerr << "error " << path << ": object " << number << " is not a stream\n";
    return 1;
  }
  Result<void> written = object ? Result<void>() : Result<void>(std::move(object).error());
  if (written) {
    written =
        doc->with_decoded_stream("corvel-probe", *object->as_stream(), [](std::string_view piece) {
          if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) {
            return Result<void>(Error::from_errno(errno));
          }
          return corvel::ok();
        });
  }
  if (written && std::fflush(stdout) != 0) written = Error::from_errno(errno);
  if (!written) {
    std::cerr << "error " << path << ": " << written.error().render() << "\n";
    return 1;
  }
  return 0;
}

constexpr std::string_view kUsage =
    "usage: corvel-probe FILE...\n"
    "       corvel-probe --stream N FILE\n"
    "       corvel-probe --append DIR FILE...\n"
    "       corvel-probe --copy DIR FILE...\n"
    "\n"
    "Reads PDF files with the corvel library.\n"
    "\n"
    "  FILE...               read every object and decode every stream; one line per file,\n"
    "                        \"ok FILE objects=N streams=N undecoded=N [encrypted]\" or\n"
    "                        \"error FILE: ...\"; the exit status is 1 when any file failed\n"
    "  --stream N FILE       write the decoded data of object N's stream to standard output\n"
    "  --append DIR FILE...  save every object of each file as one update appended to a copy\n"
    "                        of it in DIR\n"
    "  --copy DIR FILE...    write every object of each file into a new file in DIR; for\n"
    "                        both, the exit status is 1 when any file failed\n"
    "  -h, --help            print this text\n"
    "\n"
    "TAVELKIN_LOG_LEVEL (error, warn, info, debug, trace) shows the library's log records\n"
    "on standard error.\n";

int usage() {
  std::cerr << kUsage;
  return 1;
}

int help() {
  std::cout << kUsage;
  std::cout.flush();
  return std::cout ? 0 : 1;
}

// An option this program does not have, where a file name is expected.
// A file whose name starts with "-" is given as "./-name".
bool is_unknown_option(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

// Decoding a stream allocates and frees a few hundred kilobytes of buffers;
// with the allocator's defaults each one goes back to the system and is
// faulted in again for the next stream, which costs more than the decoding.
void keep_freed_memory() {
#if defined(__GLIBC__)
  constexpr int kKeep = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeep);
  mallopt(M_MMAP_THRESHOLD, kKeep / 2);  // the largest value the allocator takes
#endif
}

int main(int argc, char** argv) {
  keep_freed_memory();
  std::ios::sync_with_stdio(false);
  StderrSink sink;
  install_logging(sink);
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return help();
  if (std::strcmp(argv[1], "--stream") == 0) {
    if (argc != 4) return usage();
    return write_stream(argv[2], argv[3]);
  }
  if (std::strcmp(argv[1], "--append") == 0 || std::strcmp(argv[1], "--copy") == 0) {
    return corvel::tools::probe_save(argc, argv);
  }
  if (is_unknown_option(argv[1])) {
    std::cerr << "corvel-probe: unknown option " << argv[1] << "\n\n";
    return usage();
  }
  return probe_files(argc, argv);
}
