/*
 * Guards and writes the manifest in two stages. The check resolves the target, looks at what the
 * file there holds and then at its folder, stopping at the first refusal. The writing looks at the
 * content once more and then hands a JSON-producing callback to the file replacement, together
 * with the files that must stay untouched.
 */
#include "impose/manifest_file.h"

#include <string>
#include <utility>

#include "impose/file_kind.h"
#include "impose/file_roles.h"
#include "impose/target_folder.h"
#include "manifest/manifest_json.h"
#include "system/replace_file.h"
#include "text/path_display.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

corvel::Error refused(const fs::path& path, const std::string& why) {
  return corvel::Error::io(corvel::ErrorKind::InvalidInput,
                           "Not writing " + corvel::path_display(path) + ": " + why);
}

}  // namespace

corvel::Result<void> refuse_replacing_document(const fs::path& path, const fs::path& file) {
  auto kind = read_file_kind(file);
  // Failing to read the kind refuses as well, with the read error kept as the cause under this
  // context.
  if (!kind) {
    return std::move(kind).error().context(
        "Not writing " + corvel::path_display(path) + ": " + std::string(kManifestRole) +
        " would replace a file that cannot be read to tell it is no PDF or JDF file");
  }
  if (*kind == FileKind::Pdf) {
    return refused(path, std::string(kManifestRole) + " would replace a PDF file");
  }
  if (*kind == FileKind::Jdf) {
    return refused(path, std::string(kManifestRole) + " would replace a JDF file");
  }
  return corvel::ok();
}

corvel::Result<void> check_manifest_target(const fs::path& path) {
  // An empty path, or one ending in "/", "." or "..", names a folder at best.
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") {
    return corvel::Error::io(corvel::ErrorKind::InvalidInput,
                             "Not writing the manifest (-m) to \"" + corvel::path_display(path) +
                                 "\": that is no file name");
  }
  // The file the manifest will replace: the path, or the file a link names.
  auto file = writable_target(path, KeptFiles());
  // The list of kept files is empty here, so this call compares the target with no file of the
  // command; write_manifest_file passes the real list.
  if (!file) return std::move(file).error();
  // Content and folder are tested on the resolved file, while `path` goes along for the message.
  if (auto document = refuse_replacing_document(path, *file); !document) return document;
  return require_writable_folder(path, *file, kManifestRole);
}

corvel::Result<void> write_manifest_file(const fs::path& path, const ops::Manifest& manifest,
                                         const KeptFiles& keep) {
  // The earlier check may be out of date by now: something written since then can have put a PDF
  // or JDF file at this name.
  if (auto document = refuse_replacing_document(path, path); !document) return document;
  return replace_file(
      path, keep, [&](corvel::ByteSink& sink) { return ops::write_manifest_json(manifest, sink); });
}

}  // namespace cli
