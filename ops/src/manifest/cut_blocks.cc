#include "manifest/cut_blocks.h"

namespace ops {

corvel::Error no_manifest_for_page(std::uint64_t index) {
  return corvel::Error::msg("No manifest for page " + std::to_string(index));
}

BlockTrf concat_block_trf(const BlockTrf& t, const corvel::pdf::Matrix& m) {
  return BlockTrf{t.a * m.a + t.b * m.c,        t.a * m.b + t.b * m.d,
                  t.c * m.a + t.d * m.c,        t.c * m.b + t.d * m.d,
                  t.e * m.a + t.f * m.c + m.e,  t.e * m.b + t.f * m.d + m.f};
}

}  // namespace ops
