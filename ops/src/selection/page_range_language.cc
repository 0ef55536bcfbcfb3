#include "selection/page_range_language.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include "selection/range_scanner.h"
#include "numbers/saturate.h"

namespace ops {
namespace {

using corvel::saturating_add;
using corvel::saturating_mul;

// Which page entries a run of "odd" and "even" modifiers keeps. "odd" keeps
// the odd page numbers, i.e. the even 0-based indexes; the parity is taken
// as floor modulo, so the page number 0 (index -1) counts as even: "0 even"
// keeps it (it then becomes a blank) and "0 odd" drops it. Blanks are
// dropped by every filter.
enum class Filter : std::uint8_t { None, EvenIndex, OddIndex, Nothing };

Filter compose(Filter a, Filter b) {
  if (a == Filter::None) return b;
  if (b == Filter::None || a == b) return a;
  return Filter::Nothing;
}

bool is_even_index(std::int64_t index) { return index % 2 == 0; }

bool passes(std::int64_t index, Filter filter) {
  switch (filter) {
    case Filter::None:
      return true;
    case Filter::EvenIndex:
      return is_even_index(index);
    case Filter::OddIndex:
      return !is_even_index(index);
    case Filter::Nothing:
      return false;
  }
  return false;
}

// How many entries a list holds, by kind; saturating, so that no text can
// wrap a size around to a small number.
struct Counts {
  std::uint64_t even = 0;  // page entries with an even index
  std::uint64_t odd = 0;   // page entries with an odd index
  std::uint64_t blank = 0;

  std::uint64_t total() const { return saturating_add(saturating_add(even, odd), blank); }
  Counts plus(const Counts& o) const {
    return {saturating_add(even, o.even), saturating_add(odd, o.odd),
            saturating_add(blank, o.blank)};
  }
  Counts times(std::uint64_t n) const {
    return {saturating_mul(even, n), saturating_mul(odd, n), saturating_mul(blank, n)};
  }
  Counts filtered(Filter f) const {
    switch (f) {
      case Filter::None:
        return *this;
      case Filter::EvenIndex:
        return {even, 0, 0};
      case Filter::OddIndex:
        return {0, odd, 0};
      case Filter::Nothing:
        return {};
    }
    return {};
  }
};

enum class NodeKind : std::uint8_t { Blank, Span, Repeat, Concat, Interleave };

using NodeId = std::uint32_t;
constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();

// One piece of the parsed text, sized but not yet expanded.
struct Node {
  NodeKind kind = NodeKind::Blank;
  std::size_t position = 0;  // where its text starts, for errors
  std::int64_t first = 0;    // Span: the first index
  std::int64_t step = 1;     // Span: 1, -1 or 2
  std::uint64_t count = 0;   // Span: entries; Repeat: times
  std::vector<NodeId> children;
  std::int32_t rotation = 0;  // added by its modifiers
  Filter filter = Filter::None;
  Counts raw;  // before its own filter

  Counts counts() const { return raw.filtered(filter); }
};

// The open list of the top level or of a bracket.
struct ListFrame {
  bool bracket = false;
  bool interleave = false;
  std::size_t open_position = 0;
  std::size_t item_start = 0;
  std::uint64_t total = 0;
  std::vector<NodeId> items;
};

// "a*" waiting for the atom it repeats.
struct RepeatFrame {
  std::int64_t count = 0;
  std::size_t position = 0;
};

using Frame = std::variant<ListFrame, RepeatFrame>;

// What reading one atom gave.
struct Atom {
  enum class Kind : std::uint8_t { None, Node, Repeat, Open } kind = Kind::None;
  NodeId node = kNoNode;
  std::int64_t count = 0;
  std::size_t position = 0;
  bool interleave = false;
};

class RangeParser {
 public:
  RangeParser(std::string_view text, std::uint32_t page_count)
      : input_(text),
        scan_(input_),
        // A PageSpec holds its index in 32 signed bits; no document that
        // can be held in memory comes near that many pages.
        pages_(std::min<std::int64_t>(page_count, std::numeric_limits<std::int32_t>::max())),
        group_(pages_),
        sized_(pages_ > 0) {}

  corvel::Result<std::vector<PageSpec>, PageRangeError> run();

 private:
  bool fail(std::string_view message, std::size_t position) {
    if (!error_) error_ = PageRangeError{std::string(message), std::string(input_), position};
    return false;
  }
  bool over_budget(std::uint64_t size) const { return sized_ && size > kMaxPageSpecs; }

  bool read_prefix();
  bool read_list();
  std::optional<std::int64_t> read_number(std::size_t begin, std::size_t end);
  bool read_atom(Atom& atom);
  bool read_tail(std::int64_t a, std::size_t position, Atom& atom);
  bool read_last_offset(std::int64_t& page_number);
  void read_modifiers(NodeId node);
  void skip_separator();
  void skip_closing();

  NodeId add_node(Node node);
  bool make_span(std::int64_t a, std::int64_t b, std::size_t position, NodeId& out);
  bool make_step_span(std::int64_t first, std::int64_t count, std::size_t position, NodeId& out);
  bool make_repeat(const RepeatFrame& frame, NodeId child, NodeId& out);
  NodeId make_list(ListFrame& list);
  bool add_item(ListFrame& list, NodeId node);

  void emit(NodeId id, std::int32_t rotation, Filter filter, std::vector<PageSpec>& out) const;
  void emit_span(const Node& node, std::int32_t rotation, Filter filter,
                 std::vector<PageSpec>& out) const;
  void emit_interleaved(const Node& node, std::int32_t rotation, Filter filter,
                        std::vector<PageSpec>& out) const;
  bool expand_groups(const std::vector<PageSpec>& pattern, std::vector<PageSpec>& out);

  std::string input_;
  RangeScanner scan_;
  std::size_t cursor_ = 0;
  std::int64_t pages_;  // the document's page count
  std::int64_t group_;  // N: what "all", "last", "odd", "even" and open ends refer to
  std::size_t group_position_ = 0;
  bool sized_;  // a document without pages builds no list, so sizes do not matter
  std::vector<Node> nodes_;
  std::vector<NodeId> top_items_;
  std::optional<PageRangeError> error_;
};

std::optional<std::int64_t> RangeParser::read_number(std::size_t begin, std::size_t end) {
  const std::optional<std::int32_t> value = read_int32_digits(input_.substr(begin, end - begin));
  if (!value) {
    fail(kRangeNumberTooLarge, begin);
    return std::nullopt;
  }
  return *value;
}

// "group 4:" or "4:" at the very start sets the group size.
bool RangeParser::read_prefix() {
  std::size_t at = scan_.skip_space(0);
  if (scan_.has_word(at, "group")) at = scan_.skip_space(at + 5);
  const std::size_t digits_end = scan_.skip_digits(at);
  if (digits_end == at) return true;
  const std::size_t colon = scan_.skip_space(digits_end);
  if (!scan_.has_char(colon, ':')) return true;
  const std::optional<std::int64_t> size = read_number(at, digits_end);
  if (!size) return false;
  if (*size == 0) return fail(kRangeGroupZero, at);
  group_ = *size;
  group_position_ = at;
  cursor_ = colon + 1;
  return true;
}

NodeId RangeParser::add_node(Node node) {
  nodes_.push_back(std::move(node));
  return static_cast<NodeId>(nodes_.size() - 1);
}

bool RangeParser::make_step_span(std::int64_t first, std::int64_t count, std::size_t position,
                                 NodeId& out) {
  out = kNoNode;
  if (count <= 0) return true;
  const auto n = static_cast<std::uint64_t>(count);
  if (over_budget(n)) return fail(kRangeTooLong, position);
  Node node;
  node.kind = NodeKind::Span;
  node.position = position;
  node.first = first;
  node.step = 2;
  node.count = n;
  (is_even_index(first) ? node.raw.even : node.raw.odd) = n;
  out = add_node(std::move(node));
  return true;
}

// The pages a, a + 1, ..., b, or a, a - 1, ..., b when b is below a.
bool RangeParser::make_span(std::int64_t a, std::int64_t b, std::size_t position, NodeId& out) {
  const std::uint64_t n = static_cast<std::uint64_t>(a <= b ? b - a : a - b) + 1;
  if (over_budget(n)) return fail(kRangeTooLong, position);
  Node node;
  node.kind = NodeKind::Span;
  node.position = position;
  node.first = a - 1;
  node.step = a <= b ? 1 : -1;
  node.count = n;
  node.raw.even = (n + (is_even_index(node.first) ? 1 : 0)) / 2;
  node.raw.odd = n - node.raw.even;
  out = add_node(std::move(node));
  return true;
}

bool RangeParser::make_repeat(const RepeatFrame& frame, NodeId child, NodeId& out) {
  out = kNoNode;
  if (frame.count == 0 || child == kNoNode || nodes_[child].counts().total() == 0) return true;
  // Once is the atom itself; folding it keeps "1*1*1*..." from nesting.
  if (frame.count == 1) {
    out = child;
    return true;
  }
  const Counts raw = nodes_[child].counts().times(static_cast<std::uint64_t>(frame.count));
  if (over_budget(raw.total())) return fail(kRangeTooLong, frame.position);
  Node node;
  node.kind = NodeKind::Repeat;
  node.position = frame.position;
  node.count = static_cast<std::uint64_t>(frame.count);
  node.children = {child};
  node.raw = raw;
  out = add_node(std::move(node));
  return true;
}

NodeId RangeParser::make_list(ListFrame& list) {
  if (list.items.empty()) return kNoNode;
  if (list.items.size() == 1) {
    // The bracket is the item now: errors about it point at the bracket.
    nodes_[list.items.front()].position = list.open_position;
    return list.items.front();
  }
  Node node;
  node.kind = list.interleave ? NodeKind::Interleave : NodeKind::Concat;
  node.position = list.open_position;
  for (const NodeId item : list.items) node.raw = node.raw.plus(nodes_[item].counts());
  node.children = std::move(list.items);
  return add_node(std::move(node));
}

bool RangeParser::add_item(ListFrame& list, NodeId node) {
  if (node == kNoNode) return true;
  const std::uint64_t size = nodes_[node].counts().total();
  if (size == 0) return true;
  list.total = saturating_add(list.total, size);
  if (over_budget(list.total)) return fail(kRangeTooLong, nodes_[node].position);
  list.items.push_back(node);
  return true;
}

// The optional ".k" after "last": page N + 1 - k, at least page 1.
bool RangeParser::read_last_offset(std::int64_t& page_number) {
  page_number = group_;
  const std::size_t point = scan_.skip_space(cursor_);
  if (!scan_.has_char(point, '.')) return true;
  const std::size_t digits = scan_.skip_space(point + 1);
  const std::size_t end = scan_.skip_digits(digits);
  if (end == digits) return true;
  const std::optional<std::int64_t> k = read_number(digits, end);
  if (!k) return false;
  page_number = std::max<std::int64_t>(group_ + 1 - *k, 1);
  cursor_ = end;
  return true;
}

// What may follow a page number a: "*", or "-" with an end, "last" or nothing.
bool RangeParser::read_tail(std::int64_t a, std::size_t position, Atom& atom) {
  const std::size_t at = scan_.skip_space(cursor_);
  if (scan_.has_char(at, '*')) {
    cursor_ = at + 1;
    atom.kind = Atom::Kind::Repeat;
    atom.count = a;
    atom.position = position;
    return true;
  }
  atom.kind = Atom::Kind::Node;
  if (!scan_.has_char(at, '-')) return make_span(a, a, position, atom.node);
  const std::size_t end_at = scan_.skip_space(at + 1);
  const std::size_t digits_end = scan_.skip_digits(end_at);
  std::int64_t b = group_;
  cursor_ = end_at;
  if (digits_end > end_at) {
    const std::optional<std::int64_t> number = read_number(end_at, digits_end);
    if (!number) return false;
    b = *number;
    cursor_ = digits_end;
  } else if (scan_.has_word(end_at, "last")) {
    cursor_ = end_at + 4;
    if (!read_last_offset(b)) return false;
  }
  return make_span(a, b, position, atom.node);
}

bool RangeParser::read_atom(Atom& atom) {
  atom = Atom{};
  const std::size_t at = scan_.skip_space(cursor_);
  atom.position = at;
  atom.kind = Atom::Kind::Node;
  if (scan_.has_word(at, "x")) {
    cursor_ = at + 1;
    Node blank;
    blank.position = at;
    blank.raw.blank = 1;
    atom.node = add_node(std::move(blank));
    return true;
  }
  if (scan_.has_word(at, "all")) {
    cursor_ = at + 3;
    return make_span(1, group_, at, atom.node);
  }
  if (scan_.has_char(at, '-')) {
    const std::size_t digits = scan_.skip_space(at + 1);
    const std::size_t end = scan_.skip_digits(digits);
    if (end > digits) {
      const std::optional<std::int64_t> k = read_number(digits, end);
      if (!k) return false;
      cursor_ = end;
      return make_span(1, *k, at, atom.node);
    }
  }
  if (scan_.has_word(at, "odd")) {
    cursor_ = at + 3;
    return make_step_span(0, (group_ + 1) / 2, at, atom.node);
  }
  if (scan_.has_word(at, "even")) {
    cursor_ = at + 4;
    return make_step_span(1, group_ / 2, at, atom.node);
  }
  const std::size_t digits_end = scan_.skip_digits(at);
  if (digits_end > at) {
    const std::optional<std::int64_t> a = read_number(at, digits_end);
    if (!a) return false;
    cursor_ = digits_end;
    return read_tail(*a, at, atom);
  }
  if (scan_.has_char(at, '(') || scan_.has_char(at, '[')) {
    atom.kind = Atom::Kind::Open;
    atom.interleave = scan_.has_char(at, '[');
    cursor_ = at + 1;
    return true;
  }
  if (scan_.has_word(at, "last")) {
    cursor_ = at + 4;
    std::int64_t a = 0;
    if (!read_last_offset(a)) return false;
    return read_tail(a, at, atom);
  }
  atom.kind = Atom::Kind::None;
  return true;
}

void RangeParser::read_modifiers(NodeId node) {
  while (true) {
    const std::size_t at = scan_.skip_space(cursor_);
    std::int32_t turn = 0;
    Filter filter = Filter::None;
    std::size_t length = 1;
    if (scan_.has_char(at, '>')) {
      turn = 90;
    } else if (scan_.has_char(at, '^')) {
      turn = 180;
    } else if (scan_.has_char(at, '<')) {
      turn = 270;
    } else if (scan_.has_word(at, "odd")) {
      filter = Filter::EvenIndex;
      length = 3;
    } else if (scan_.has_word(at, "even")) {
      filter = Filter::OddIndex;
      length = 4;
    } else {
      return;
    }
    cursor_ = at + length;
    if (node == kNoNode) continue;
    nodes_[node].rotation = (nodes_[node].rotation + turn) % 360;
    nodes_[node].filter = compose(nodes_[node].filter, filter);
  }
}

// A comma with any white space around it, or a run of white space.
void RangeParser::skip_separator() {
  const std::size_t at = scan_.skip_space(cursor_);
  if (scan_.has_char(at, ',')) {
    cursor_ = scan_.skip_space(at + 1);
  } else {
    cursor_ = at;
  }
}

// ")" or "]" after white space; a missing or mismatched bracket is no error.
void RangeParser::skip_closing() {
  const std::size_t at = scan_.skip_space(cursor_);
  if (scan_.has_char(at, ')') || scan_.has_char(at, ']')) cursor_ = at + 1;
}

// The lists nest by brackets and repetitions; they are kept on an explicit
// stack, so that a long "2*2*2*..." chain costs memory, not call depth.
bool RangeParser::read_list() {
  std::vector<Frame> stack;
  std::size_t depth = 0;
  stack.emplace_back(ListFrame{});
  bool starts_item = true;
  while (true) {
    if (starts_item) std::get<ListFrame>(stack.back()).item_start = cursor_;
    Atom atom;
    if (!read_atom(atom)) return false;
    if (atom.kind == Atom::Kind::Repeat) {
      stack.emplace_back(RepeatFrame{atom.count, atom.position});
      starts_item = false;
      continue;
    }
    if (atom.kind == Atom::Kind::Open) {
      if (depth == kMaxRangeNesting) return fail(kRangeTooDeep, atom.position);
      ++depth;
      ListFrame list;
      list.bracket = true;
      list.interleave = atom.interleave;
      list.open_position = atom.position;
      stack.emplace_back(std::move(list));
      starts_item = true;
      continue;
    }
    // Hand the finished atom up: repetitions close around it, then it
    // becomes an item of the list below, or ends that list.
    NodeId result = atom.node;
    while (true) {
      if (auto* repeat = std::get_if<RepeatFrame>(&stack.back())) {
        const RepeatFrame frame = *repeat;
        stack.pop_back();
        if (!make_repeat(frame, result, result)) return false;
        continue;
      }
      ListFrame& list = std::get<ListFrame>(stack.back());
      read_modifiers(result);
      if (result == kNoNode && cursor_ == list.item_start) {
        if (!list.bracket) {
          top_items_ = std::move(list.items);
          return true;
        }
        skip_closing();
        result = make_list(list);
        stack.pop_back();
        --depth;
        continue;
      }
      if (!add_item(list, result)) return false;
      skip_separator();
      starts_item = true;
      break;
    }
  }
}

void RangeParser::emit_span(const Node& node, std::int32_t rotation, Filter filter,
                            std::vector<PageSpec>& out) const {
  std::int64_t index = node.first;
  for (std::uint64_t i = 0; i < node.count; ++i, index += node.step) {
    // Indexes stay within [-1, 2^31 - 1]: page numbers fit 31 bits and the
    // page count is held below 2^31.
    if (passes(index, filter))
      out.push_back(PageSpec::of_page(static_cast<std::int32_t>(index), rotation));
  }
}

void RangeParser::emit_interleaved(const Node& node, std::int32_t rotation, Filter filter,
                                   std::vector<PageSpec>& out) const {
  const std::size_t start = out.size();
  struct Part {
    std::size_t next;
    std::size_t end;
  };
  std::vector<Part> parts;
  for (const NodeId child : node.children) {
    const std::size_t begin = out.size();
    emit(child, rotation, Filter::None, out);
    if (out.size() > begin) parts.push_back({begin, out.size()});
  }
  std::vector<PageSpec> merged;
  merged.reserve(out.size() - start);
  // Round by round over the parts that still have entries, dropping the
  // exhausted ones, so the work is linear in the entries.
  while (!parts.empty()) {
    std::size_t kept = 0;
    for (Part& part : parts) {
      merged.push_back(out[part.next++]);
      if (part.next < part.end) parts[kept++] = part;
    }
    parts.resize(kept);
  }
  out.resize(start);
  for (const PageSpec& spec : merged) {
    if (filter == Filter::None || (!spec.is_blank() && passes(spec.page, filter))) {
      out.push_back(spec);
    }
  }
}

// Rotations and filters commute with repetition and joining, so they are
// handed down to the leaves; only interleaving must filter its own result.
// The depth of this recursion is bounded: brackets nest at most
// kMaxRangeNesting deep, and within one bracket every kept repetition at
// least doubles its atom, so at most log2(kMaxPageSpecs) of them chain.
void RangeParser::emit(NodeId id, std::int32_t rotation, Filter filter,
                       std::vector<PageSpec>& out) const {
  const Node& node = nodes_[id];
  rotation = (rotation + node.rotation) % 360;
  filter = compose(node.filter, filter);
  if (filter == Filter::Nothing) return;
  switch (node.kind) {
    case NodeKind::Blank:
      if (filter == Filter::None) out.push_back(PageSpec::blank());
      return;
    case NodeKind::Span:
      emit_span(node, rotation, filter, out);
      return;
    case NodeKind::Repeat: {
      const std::size_t start = out.size();
      emit(node.children.front(), rotation, filter, out);
      const std::size_t length = out.size() - start;
      out.resize(start + length * node.count);
      for (std::uint64_t k = 1; k < node.count; ++k) {
        std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(start), length,
                    out.begin() + static_cast<std::ptrdiff_t>(start + k * length));
      }
      return;
    }
    case NodeKind::Concat:
      for (const NodeId child : node.children) emit(child, rotation, filter, out);
      return;
    case NodeKind::Interleave:
      emit_interleaved(node, rotation, filter, out);
      return;
  }
}

// The pattern once per group of N pages, shifted to the group; entries that
// name no page of the document become blanks.
bool RangeParser::expand_groups(const std::vector<PageSpec>& pattern, std::vector<PageSpec>& out) {
  if (pattern.empty()) return true;
  const auto groups = static_cast<std::uint64_t>((pages_ + group_ - 1) / group_);
  if (over_budget(saturating_mul(pattern.size(), groups))) {
    return fail(kRangeTooLong, group_position_);
  }
  out.reserve(pattern.size() * groups);
  for (std::int64_t offset = 0; offset < pages_; offset += group_) {
    for (const PageSpec& spec : pattern) {
      const std::int64_t page = spec.page + offset;
      if (spec.is_blank() || page < 0 || page >= pages_) {
        out.push_back(PageSpec::blank());
      } else {
        out.push_back(PageSpec::of_page(static_cast<std::int32_t>(page), spec.rotation));
      }
    }
  }
  return true;
}

corvel::Result<std::vector<PageSpec>, PageRangeError> RangeParser::run() {
  if (!read_prefix() || !read_list()) return std::move(*error_);
  if (cursor_ < input_.size()) {
    while (cursor_ < input_.size()) {
      const std::size_t next = scan_.skip_space(cursor_);
      if (next > cursor_) {
        cursor_ = next;
      } else if (scan_.has_char(cursor_, ']') || scan_.has_char(cursor_, ')') ||
                 scan_.has_char(cursor_, ',')) {
        ++cursor_;
      } else {
        break;
      }
    }
    if (cursor_ < input_.size()) {
      fail(kRangeConfused, cursor_);
      return std::move(*error_);
    }
  }
  std::vector<PageSpec> result;
  if (pages_ == 0) return result;
  std::uint64_t total = 0;
  for (const NodeId item : top_items_) total += nodes_[item].counts().total();
  std::vector<PageSpec> pattern;
  pattern.reserve(total);
  for (const NodeId item : top_items_) emit(item, 0, Filter::None, pattern);
  if (group_ < pages_) {
    if (!expand_groups(pattern, result)) return std::move(*error_);
    return result;
  }
  // One group at offset 0: the pattern is the list, less the entries that
  // name no page of the document.
  for (PageSpec& spec : pattern) {
    if (!spec.is_blank() && spec.page < 0) spec = PageSpec::blank();
    if (!spec.is_blank() && spec.page >= pages_) spec = PageSpec::blank();
  }
  return pattern;
}

}  // namespace

corvel::Result<std::vector<PageSpec>, PageRangeError> parse_page_range(std::string_view text,
                                                                       std::uint32_t page_count) {
  const RangeScanner scan(text);
  // An empty or blank text means every page; any other text is read as
  // written, so that error positions point into what the user typed.
  RangeParser parser(scan.is_blank() ? std::string_view("all") : text, page_count);
  return parser.run();
}

}  // namespace ops
