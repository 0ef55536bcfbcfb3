#include "manifest/cut_blocks.h"

namespace ops {

corvel::Error no_manifest_for_page(std::uint64_t index) {
  return corvel::Error::msg("No manifest for page " + std::to_string(index));
}

}  // namespace ops
