#pragma once
// Data that lie in an input file as several byte ranges (an image's data,
// less the blocks that do not go into a page): read from the file, range by
// range, whenever they are written, as the data of a PDF input's streams
// are.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cos/objects/object.h"
#include "cos/store/file_handle.h"

namespace corvel::cos {

// Byte ranges of a file (offset, length) that, joined in order, are data.
using FileRanges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The joined `ranges` of the file `handle` as bytes [0, total) of one data
// file. A copy refuses the file, under `name`, when it is no longer the
// file first opened, before and after reading.
std::shared_ptr<const StreamDataFile> joined_file_ranges(std::shared_ptr<FileHandle> handle,
                                                         std::string name, FileRanges ranges);

}  // namespace corvel::cos
