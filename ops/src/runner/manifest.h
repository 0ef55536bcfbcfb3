#pragma once
// Page manifests: what every page of a document is made of (the input pages
// it shows, the blocks to be cut from it, its media box, its number and its
// face), carried by every step beside its document, and the run's manifest
// of saved outputs that the front end writes as JSON and JDF.
//
// Lengths are PDF points in the page's own user space, before /Rotate.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "error.h"

namespace ops {

// Front or back of a sheet. Stored as one byte of which only the lowest bit
// counts.
enum class Face : std::uint8_t { Front = 0, Back = 1 };

inline Face face_from_byte(std::uint8_t byte) {
  return (byte & 1u) != 0 ? Face::Back : Face::Front;
}

// An input page shown on a page: the input's path and its 1-based number.
struct SourcePage {
  std::string file_path;
  std::uint32_t page_number = 0;
  bool operator==(const SourcePage&) const = default;
};

struct BlockSize {
  double width = 0.0;
  double height = 0.0;
  bool operator==(const BlockSize&) const = default;
};

// Places a block on its page: (x, y) of the block maps to
// (a x + c y + e, b x + d y + f). An unturned block at (x, y) is (1 0 0 1 x y).
struct BlockTrf {
  double a = 1.0;
  double b = 0.0;
  double c = 0.0;
  double d = 1.0;
  double e = 0.0;
  double f = 0.0;
  bool operator==(const BlockTrf&) const = default;
};

// A block to be cut: the rectangle (0, 0)-(width, height) placed by the matrix.
struct CutBlock {
  BlockSize block_size;
  BlockTrf block_trf;
  bool operator==(const CutBlock&) const = default;
};

// One page of a document.
struct ManifestPage {
  Face face = Face::Front;
  std::uint32_t page_number = 0;  // 1-based
  std::vector<SourcePage> source_pages;
  std::vector<CutBlock> cut_blocks;
  std::array<float, 4> media_box{};  // lower-left x, y, upper-right x, y

  // The entry of a blank page that a step inserts: no source page, the one
  // given block, a zero media box, the front face.
  static ManifestPage blank(std::uint32_t page_number, CutBlock block);

  // Replaces the cut blocks by one unturned block over the bounding box of
  // all of them; a page without blocks keeps none.
  void merge_cut_blocks();

  bool operator==(const ManifestPage&) const = default;
};

// One saved output document.
struct OutFile {
  std::string file_path;
  std::string jdf_file_path;  // empty when no JDF file was written
  std::vector<ManifestPage> pages;
  bool operator==(const OutFile&) const = default;
};

inline constexpr std::array<std::uint32_t, 2> kManifestVersion = {1, 1};

// The manifest of one command: its errors and warnings and every output.
struct Manifest {
  std::array<std::uint32_t, 2> tavelkin_manifest_version = kManifestVersion;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<OutFile> out_files;
  bool operator==(const Manifest&) const = default;
};

// "No manifest for page " and the 0-based index: a step met a page that has
// no manifest entry.
corvel::Error no_manifest_for_page(std::uint64_t index);

}  // namespace ops
