#include "impose/manifest_file.h"

#include "manifest/manifest_json.h"
#include "system/replace_file.h"

namespace cli {

corvel::Result<void> write_manifest_file(const std::filesystem::path& path,
                                         const ops::Manifest& manifest,
                                         const KeptFiles& keep) {
  return replace_file(
      path, keep, [&](corvel::ByteSink& sink) { return ops::write_manifest_json(manifest, sink); });
}

}  // namespace cli
