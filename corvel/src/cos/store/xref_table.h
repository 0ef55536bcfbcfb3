#pragma once
// Cross-reference sections: where each object of a file is. A document keeps
// every section of its file, newest first, and asks them in that order; the
// first that knows a number answers. Lines and rows stay raw bytes and are
// parsed only when a number is looked up.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "errors/result.h"

namespace corvel::cos {

struct XrefFree {
  friend bool operator==(const XrefFree&, const XrefFree&) = default;
};
struct XrefOffset {
  std::uint64_t offset;
  std::uint16_t generation;
  friend bool operator==(const XrefOffset&, const XrefOffset&) = default;
};
struct XrefMissing {
  friend bool operator==(const XrefMissing&, const XrefMissing&) = default;
};
struct XrefCompressed {
  std::uint32_t stream;
  std::uint32_t index;
  friend bool operator==(const XrefCompressed&, const XrefCompressed&) = default;
};
using XrefEntry = std::variant<XrefFree, XrefOffset, XrefMissing, XrefCompressed>;

// Object numbers first ... first + count - 1 that a subsection lists.
struct XrefRange {
  std::uint32_t first;
  std::uint64_t count;
};

class XrefSection {
 public:
  virtual ~XrefSection() = default;
  virtual XrefEntry lookup(std::uint32_t number) const = 0;
  // The highest object number any subsection of this section covers.
  virtual std::uint32_t max_object_number() const = 0;
  virtual bool is_table() const = 0;
  // As lookup, but an offset entry of another generation counts as missing.
  virtual XrefEntry lookup_checked(std::uint32_t number, std::uint16_t generation) const;
  // The numbers this section lists, by subsection (for walking every object).
  virtual std::vector<XrefRange> ranges() const = 0;
  // Whether some entry cannot be read: the sign of a damaged section.
  virtual bool is_damaged() const { return false; }
};

// Subsection counts and first numbers come from the file; a subsection
// never reaches beyond the largest object number.
std::uint64_t clamp_subsection_count(std::uint64_t first, std::uint64_t count);

// A classic table: 20-byte lines per subsection, keyed by first number.
class XrefTable final : public XrefSection {
 public:
  static constexpr std::size_t kLineSize = 20;

  void add_subsection(std::uint32_t first, std::string lines) {
    subsections_[first] = std::move(lines);
  }
  bool empty() const { return subsections_.empty(); }
  // Whether a line is neither a free entry nor an in-use entry with
  // readable fields: the sign of lines that are not 20 bytes long.
  bool has_unreadable_line() const;
  // Whether a line of kLineSize bytes is a free entry or an in-use entry
  // with readable fields.
  static bool is_readable_line(std::string_view line);

  XrefEntry lookup(std::uint32_t number) const override;
  std::uint32_t max_object_number() const override;
  bool is_table() const override { return true; }
  std::vector<XrefRange> ranges() const override;
  bool is_damaged() const override { return has_unreadable_line(); }

 private:
  std::map<std::uint32_t, std::string> subsections_;
};

// Stands for a table whose lines are numbered one too high.
class OffByOneXref final : public XrefSection {
 public:
  explicit OffByOneXref(std::unique_ptr<XrefSection> inner) : inner_(std::move(inner)) {}
  XrefEntry lookup(std::uint32_t number) const override;
  XrefEntry lookup_checked(std::uint32_t number, std::uint16_t generation) const override;
  std::uint32_t max_object_number() const override;
  bool is_table() const override { return inner_->is_table(); }
  std::vector<XrefRange> ranges() const override;
  bool is_damaged() const override { return inner_->is_damaged(); }

 private:
  std::unique_ptr<XrefSection> inner_;
};

// The section of a new document: only the free head, object 0.
class EmptyXref final : public XrefSection {
 public:
  explicit EmptyXref(bool is_table) : is_table_(is_table) {}
  XrefEntry lookup(std::uint32_t number) const override;
  XrefEntry lookup_checked(std::uint32_t number, std::uint16_t) const override {
    return lookup(number);
  }
  std::uint32_t max_object_number() const override { return 0; }
  bool is_table() const override { return is_table_; }
  std::vector<XrefRange> ranges() const override { return {XrefRange{0, 1}}; }

 private:
  bool is_table_;
};

using XrefSections = std::vector<std::unique_ptr<XrefSection>>;

// Wraps the oldest section in OffByOneXref when it is a table whose free
// head stands under number 1; sets `repaired` then.
void repair_off_by_one_xref(XrefSections& sections, bool& repaired);

}  // namespace corvel::cos
