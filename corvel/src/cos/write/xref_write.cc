/*
 * Turns lists of cross-reference entries into bytes, either the text lines of a table or the
 * binary rows of a stream. Both go through one grouping step that starts a new subsection wherever
 * the object numbers stop being consecutive. Entries are taken in the order given and are not
 * sorted here.
 */
#include "cos/write/xref_write.h"

#include <algorithm>
#include <cstdio>

namespace corvel::cos {
namespace {

// Ten digits, a space, five digits, a space, a letter, a space and a newline. The rendering
// divides by this size to count lines.
constexpr std::size_t kTableLineSize = 20;

template <class Item, class Number, class Append>
XrefSubsections group_runs(std::span<const Item> items, Number number, Append append) {
  XrefSubsections out;
  // Wider than the object numbers, so that the successor of 4294967295 does not wrap to 0 and join
  // a following entry 0 to its run.
  std::uint64_t next = 0;
  for (const Item& item : items) {
    if (out.empty() || number(item) != next) out.emplace_back(number(item), std::string());
    append(item, out.back().second);
    next = static_cast<std::uint64_t>(number(item)) + 1;
  }
  return out;
}

}  // namespace

std::vector<XrefRun> consecutive_runs(std::span<const std::uint32_t> numbers) {
  std::vector<XrefRun> runs;
  for (std::uint32_t n : numbers) {
    // Numbers 3, 4, 7 give the runs {3, 2} and {7, 1}; a repeated number starts a run of its own.
    if (!runs.empty() && static_cast<std::uint64_t>(runs.back().first) + runs.back().count == n) {
      ++runs.back().count;
    } else {
      runs.push_back({n, 1});
    }
  }
  return runs;
}

void big_endian_field(std::uint64_t value, unsigned width, std::string& out) {
  for (unsigned i = width; i > 0; --i) {
    // 0x1234 in width 3 gives 00 12 34. Places above the eighth byte are written as zero, since
    // shifting a 64-bit value by 64 or more is undefined.
    out.push_back(static_cast<char>(i > 8 ? 0 : (value >> (8 * (i - 1))) & 0xff));
  }
}

unsigned bytes_needed(std::uint64_t value) {
  unsigned n = 0;
  for (; value != 0; value >>= 8) ++n;
  return n;
}

Result<XrefSubsections> build_xref_table(std::span<const TableEntry> entries) {
  static constexpr TableEntry kFreeHead{0, 65535, 0};
  if (entries.empty()) entries = std::span<const TableEntry>(&kFreeHead, 1);
  for (const TableEntry& e : entries) {
    // Object 0 is exempt because its line is written with offset 0 whatever the entry holds.
    if (e.number != 0 && e.offset > kMaxTableOffset) {
      return Error::io(ErrorKind::InvalidData, "offset " + std::to_string(e.offset) +
                                                   " of object " + std::to_string(e.number) +
                                                   " does not fit a cross-reference table");
    }
  }
  return group_runs(
      entries, [](const TableEntry& e) { return e.number; },
      [](const TableEntry& e, std::string& lines) {
        // One byte more than the line for the terminating null, which the append leaves out. The
        // offset check above and the 16-bit generation keep each line at exactly 20 characters.
        char line[kTableLineSize + 1];
        const bool free = e.number == 0;
        std::snprintf(line, sizeof line, "%010llu %05u %c \n",
                      static_cast<unsigned long long>(free ? 0 : e.offset),
                      static_cast<unsigned>(e.generation), free ? 'f' : 'n');
        lines.append(line, kTableLineSize);
      });
}

std::string render_xref_table(const XrefSubsections& subsections) {
  std::string out = "xref\n";
  for (const auto& [first, lines] : subsections) {
    // The count comes from the text length: 60 bytes are 3 lines.
    out += std::to_string(first) + " " + std::to_string(lines.size() / kTableLineSize) + "\n";
    out += lines;
  }
  return out;
}

XrefRows encode_xref_rows(std::span<const StreamRow> rows) {
  XrefRows out;
  std::uint64_t max2 = 0;
  std::uint64_t max3 = 0;
  std::vector<std::uint32_t> numbers;
  numbers.reserve(rows.size());
  for (const StreamRow& r : rows) {
    max2 = std::max(max2, r.field2);
    max3 = std::max(max3, r.field3);
    numbers.push_back(r.number);
  }
  // A column holding only zeros gets width 0 and takes no bytes. With maxima 70000 and 0 the
  // widths are 1, 3 and 0, so each row has 4 bytes.
  out.widths = {1, bytes_needed(max2), bytes_needed(max3)};
  const auto w = out.widths;
  auto append_row = [w](const StreamRow& r, std::string& bytes) {
    big_endian_field(static_cast<std::uint64_t>(r.type), static_cast<unsigned>(w[0]), bytes);
    big_endian_field(r.field2, static_cast<unsigned>(w[1]), bytes);
    big_endian_field(r.field3, static_cast<unsigned>(w[2]), bytes);
  };
  out.subsections = group_runs(
      rows, [](const StreamRow& r) { return r.number; }, append_row);
  for (const auto& sub : out.subsections) out.data += sub.second;
  out.index = consecutive_runs(numbers);
  return out;
}

}  // namespace corvel::cos
