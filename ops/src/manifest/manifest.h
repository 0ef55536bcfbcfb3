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

#include "errors/result.h"
#include "manifest/cut_blocks.h"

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

// One page of a document.
struct ManifestPage {
  Face face = Face::Front;
  std::uint32_t page_number = 0;  // 1-based
  std::vector<SourcePage> source_pages;
  std::vector<CutBlock> cut_blocks;
  std::array<float, 4> media_box{};  // lower-left x, y, upper-right x, y

  // The entry of a blank page that a step inserts: no source page, the one
  // given block, the blank page's own MediaBox, the front face.
  static ManifestPage blank(std::uint32_t page_number, CutBlock block,
                            std::array<float, 4> media_box);

  // Replaces the cut blocks by one unturned block over the bounding box of
  // all of them; a page without blocks keeps none.
  void merge_cut_blocks();

  bool operator==(const ManifestPage&) const = default;
};

// Moves the cut blocks of page `index` with its content, which was drawn
// clipped to `drawn` (what the page showed, in its space before the
// change) and is now drawn through `t` on a page that shows `shown`: each
// block is cut to `drawn`, moved (its BlockTrf B becomes B × T, B first)
// and cut to `shown` (clip_cut_blocks), so that it is cut where its
// content now lies and no further than the page shows. The media box
// stays. A page without an entry is the error of no_manifest_for_page.
corvel::Result<void> map_page_cut_blocks(std::vector<ManifestPage>& manifest, std::uint64_t index,
                                         const corvel::pdf::Matrix& t,
                                         const corvel::pdf::Rectangle& drawn,
                                         const corvel::pdf::Rectangle& shown);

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

}  // namespace ops
