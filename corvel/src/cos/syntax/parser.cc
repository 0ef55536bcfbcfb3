// Direct objects, arrays, dictionaries and object lists. Open containers
// are kept on an explicit stack of frames rather than on the call stack,
// so the depth bound is a size check.

#include "cos/syntax/parser.h"

#include "cos/objects/number.h"
#include "cos/objects/object_numbers.h"
#include "lexing/char_class.h"
#include "logging/log.h"
#include "numbers/saturate.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kArrayTarget = "corvel::cos::array";
constexpr std::string_view kDictTarget = "corvel::cos::dictionary";

void trace(std::string_view target, const ParseState& state, std::string_view what) {
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace(target, state.fmt_context() + std::string(what));
  }
}

void warn(std::string_view target, const ParseState& state, std::string_view what) {
  if (logging::enabled(logging::Level::Warn)) {
    logging::warn(target, state.fmt_context() + std::string(what));
  }
}

// The lookahead starts `word` as a whole: no regular byte follows it.
bool at_word(ParseState& state, std::string_view word) {
  const std::string_view ahead = state.peek_ahead(word.size() + 1);
  return ahead.starts_with(word) &&
         (ahead.size() == word.size() || !is_regular(static_cast<unsigned char>(ahead.back())));
}

// A number token written as a sign and digits alone ("+1", "-0", "-1"):
// an integer to every reader, though only digits alone carry the flag.
// `state` has just read it as `value`. A token that failed to read (too
// large for a double) reads as 0 and is none: its digits say more than 0,
// or were cut short in the recorded text.
bool is_signed_integer_token(const ParseState& state, double value) {
  const std::string_view recorded = state.recorded();
  if (recorded.size() < 2 || (recorded[0] != '+' && recorded[0] != '-')) return false;
  std::size_t n = 1;
  bool zero = true;
  for (; n < recorded.size() && recorded[n] >= '0' && recorded[n] <= '9'; ++n) {
    zero = zero && recorded[n] == '0';
  }
  if (n == 1) return false;
  if (n == recorded.size()) {
    // The token went on past what was recorded.
    if (state.has_lookahead()) return false;
  } else if (is_regular(static_cast<unsigned char>(recorded[n]))) {
    return false;
  }
  return value != 0 || zero;
}

// The bytes start as "N G obj", the header of an object, G as written in
// any number's form; bytes cut off by the end of the view while the header
// still matches count as the rest of it.
bool starts_object_header(std::string_view bytes) {
  std::size_t i = 0;
  const auto run = [&](auto in_run) {
    const std::size_t from = i;
    while (i < bytes.size() && in_run(static_cast<unsigned char>(bytes[i]))) ++i;
    return i > from || i == bytes.size();
  };
  const auto digit = [](unsigned char b) { return b >= '0' && b <= '9'; };
  const auto number = [](unsigned char b) {
    return (b >= '0' && b <= '9') || b == '+' || b == '-' || b == '.';
  };
  const auto blank = [](unsigned char b) { return is_whitespace(b); };
  if (!run(digit) || !run(blank) || !run(number) || !run(blank)) return false;
  const std::string_view rest = bytes.substr(i);
  if (rest.size() < 3) return std::string_view("obj").starts_with(rest);
  return rest.starts_with("obj") &&
         (rest.size() == 3 || !is_regular(static_cast<unsigned char>(rest[3])));
}

// How a word that starts as "false", "null" or "true" is read: as that
// keyword whatever follows (lenient), or only when it is the keyword alone.
enum class Keywords { Lenient, Exact };

// Objects that start with neither "[" nor "<".
std::optional<DirectObject> parse_scalar(ParseState& state, Keywords keywords = Keywords::Lenient) {
  const int c = state.peek();
  switch (c) {
    case '(':
      return DirectObject{ParensString{parse_literal_string(state)}};
    case '/':
      return DirectObject{Name::parse(state)};
    case 'f':
      if (keywords == Keywords::Exact && !at_word(state, "false")) return std::nullopt;
      state.expect_keyword("false");
      return DirectObject{Object::boolean(false)};
    case 'n':
      if (keywords == Keywords::Exact && !at_word(state, "null")) return std::nullopt;
      state.expect_keyword("null");
      return DirectObject{Object()};
    case 't':
      if (keywords == Keywords::Exact && !at_word(state, "true")) return std::nullopt;
      state.expect_keyword("true");
      return DirectObject{Object::boolean(true)};
    default:
      break;
  }
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
    const NumberToken n = parse_number(state);
    return DirectObject{Object::number(Number{n.value, n.form}), n.integer};
  }
  return std::nullopt;
}

class ListParser {
 public:
  explicit ListParser(ParseState& state, std::vector<ByteSpan>* spans = nullptr,
                      const Id* object = nullptr)
      : state_(state), spans_(spans), object_(object) {
    frames_.push_back({Kind::Top});
  }

  // Reads objects into the bottom frame until nothing more starts there.
  std::vector<Object> list() {
    run();
    return std::move(frames_.front().items);
  }
  // Reads the first object of the list: past an integer, up to two more
  // tokens, to see whether it starts "N G R".
  std::optional<Object> first() {
    first_only_ = true;
    run();
    std::vector<Object>& items = frames_.front().items;
    if (items.empty()) return std::nullopt;
    return std::move(items.front());
  }
  // Reads one container whose opening the lookahead holds.
  Object container(bool dictionary) {
    single_ = true;
    if (dictionary) {
      open(Kind::Dict);
    } else {
      open(Kind::Array);
    }
    run();
    return std::move(frames_.front().items.front());
  }

 private:
  enum class Kind { Top, Array, Dict };
  // How an item was written, as far as "N G R" cares.
  enum class NumberKind : std::uint8_t {
    None,     // no number
    Integer,  // digits alone, or a sign and digits ("+1", "-0", "-1")
    Other,    // a point, an exponent, or a token that failed to read
  };
  struct Frame {
    Kind kind;
    std::vector<Object> items{};
    // What the last two items are, for "N G R".
    NumberKind last = NumberKind::None;
    NumberKind before_last = NumberKind::None;
  };

  void run() {
    for (;;) {
      state_.skip_whitespace();
      // An object of the list starts here; nested tokens do not move it.
      if (frames_.size() == 1) {
        top_begin_ = state_.position();
        unknown_tokens_ = 0;
        warned_unknown_ = false;
      }
      if (!step()) {
        if (frames_.size() == 1) return;
        const Kind kind = frames_.back().kind;
        // The entries are paired (with their warnings) before the end is
        // judged, so messages come in the order the input explains them.
        Object closed = pop_frame();
        warn(kind == Kind::Array ? kArrayTarget : kDictTarget, state_,
             kind == Kind::Array ? ": Array unexpectedly ended."
                                 : ": Dictionary unexpectedly ended.");
        append(std::move(closed));
      }
      // A container read for parse_array or parse_dictionary is complete.
      if (single_ && frames_.size() == 1) return;
      if (first_only_ && frames_.size() == 1 && has_first()) return;
    }
  }

  // Reads one token; false when no object starts at the lookahead.
  bool step() {
    Frame& f = frames_.back();
    const int c = state_.peek();
    if (c == '[') {
      open(Kind::Array);
      return true;
    }
    if (c == '<') {
      state_.bump();
      if (state_.lookahead_is('<')) {
        open(Kind::Dict);
      } else {
        append(HexString{parse_hex_string(state_)});
      }
      return true;
    }
    if (c == ']' && f.kind == Kind::Array) {
      trace(kArrayTarget, state_, ": Parsed ]");
      state_.bump();
      append(pop_frame());
      return true;
    }
    if (c == '>' && f.kind != Kind::Top && state_.peek_ahead(2) == ">>") {
      // Only "]" closes an array: a dictionary's close inside one is a
      // stray token, which holds its place as null.
      if (f.kind == Kind::Array) return read_unknown_token(f.kind, 2);
      close_dictionary();
      return true;
    }
    if (f.kind == Kind::Top) return step_outside(f, c);
    return step_inside(f, c);
  }

  // Outside a container the list ends at the first token that starts no
  // object, and a word that starts as "false", "null" or "true" reads as it.
  bool step_outside(Frame& f, int c) {
    if (c == 'R') {
      fold_reference(f);
      return true;
    }
    return append_scalar(Keywords::Lenient);
  }

  // Inside a container only its close ends it ("]" an array, ">>" a
  // dictionary), and "endobj" or "stream" where the object really ends (see
  // ends_the_object). Every other token that starts no object, a word that
  // merely starts as a keyword and a ">>" in an array included, is read on
  // past (read_unknown_token), so the entries after it are kept, within the
  // budget of over_budget.
  bool step_inside(Frame& f, int c) {
    if (c == 'R' && at_word(state_, "R")) {
      fold_reference(f);
      return true;
    }
    if (append_scalar(Keywords::Exact)) return true;
    if (c < 0) return false;
    // ")", "{", "}", a lone ">", or "]" in a dictionary.
    if (!is_regular(static_cast<unsigned char>(c))) return read_unknown_token(f.kind, 1);
    // The view lasts only until the next look ahead.
    const std::string_view word = regular_run(state_.peek_ahead(kWordLength));
    const bool endobj = word == "endobj";
    if ((endobj || word == "stream") && ends_the_object(endobj)) return false;
    return read_unknown_token(f.kind, 0);
  }

  bool append_scalar(Keywords keywords) {
    std::optional<DirectObject> scalar = parse_scalar(state_, keywords);
    if (!scalar) return false;
    append(std::move(scalar->object), scalar->integer ? NumberKind::Integer : kind_of(*scalar));
    return true;
  }

  // What a scalar without the integer flag is to "N G R": only numbers
  // are read again.
  NumberKind kind_of(const DirectObject& scalar) const {
    const Number* number = scalar.object.as_number_with_form();
    if (number == nullptr) return NumberKind::None;
    return is_signed_integer_token(state_, number->value) ? NumberKind::Integer : NumberKind::Other;
  }

  // A token that starts no object inside a container (a stray word such as
  // "xref", "endstream" or the second half of a name that holds a blank, or
  // a stray delimiter) holds its place as a string of its bytes, or as null
  // for a delimiter, so that a dictionary's entries after it are still
  // paired as they stand; where a key is due it is then dropped. A
  // delimiter is `delimiter_bytes` long (">>" in an array is two), a word
  // has none. Always consumes at least one byte; false, with nothing read,
  // past the budget.
  bool read_unknown_token(Kind kind, int delimiter_bytes) {
    if (over_budget(kind)) return false;
    const bool delimiter = delimiter_bytes > 0;
    const std::uint64_t at = state_.position();
    state_.mark();
    Object kept = delimiter ? skip_delimiter(delimiter_bytes) : read_word();
    warn(target_of(kind), state_,
         ": Unknown token at offset " + std::to_string(at) + " in " +
             (kind == Kind::Array ? "an array" : "a dictionary") + of_object() +
             (delimiter ? "; read on with it as null." : "; read on with it as a string."));
    append(std::move(kept));
    return true;
  }

  // "endobj" or "stream" inside a container ends the object only where it
  // stands as it does after a whole object of a file (its container lost
  // its close): "stream" at the end of its line, the data on the next;
  // "endobj" before what follows an object (the next object's "N G obj",
  // "xref", "trailer", "startxref", a comment, or the end of the input).
  // Anywhere else it is a stray word, and the container goes on after it,
  // as readers read it. Within the look-ahead, only blanks say nothing, and
  // the object ends as it would have at the end of the input.
  bool ends_the_object(bool endobj) {
    const std::string_view ahead = state_.peek_ahead(kKeywordLookBytes);
    std::size_t i = std::string_view("endobj").size();  // as long as "stream"
    if (!endobj) {
      while (i < ahead.size() && (ahead[i] == ' ' || ahead[i] == '\t')) ++i;
      return i == ahead.size() || ahead[i] == '\r' || ahead[i] == '\n';
    }
    while (i < ahead.size() && is_whitespace(static_cast<unsigned char>(ahead[i]))) ++i;
    if (i == ahead.size()) return true;
    const std::string_view next = ahead.substr(i);
    const std::string_view next_word = regular_run(next);
    return next[0] == '%' || next_word == "xref" || next_word == "trailer" ||
           next_word == "startxref" || starts_object_header(next);
  }

  // Counts one more unknown token of the top-level object; true past the
  // budget, which warns once.
  bool over_budget(Kind kind) {
    if (unknown_tokens_ < kMaxUnknownTokens) {
      ++unknown_tokens_;
      return false;
    }
    if (!warned_unknown_) {
      warn(target_of(kind), state_,
           ": More than " + std::to_string(kMaxUnknownTokens) + " unknown tokens" + of_object() +
               (kind == Kind::Array ? "; the array" : "; the dictionary") + " ends here.");
      warned_unknown_ = true;
    }
    return true;
  }

  static std::string_view target_of(Kind kind) {
    return kind == Kind::Array ? kArrayTarget : kDictTarget;
  }

  static std::string_view regular_run(std::string_view bytes) {
    std::size_t n = 0;
    while (n < bytes.size() && is_regular(static_cast<unsigned char>(bytes[n]))) ++n;
    return bytes.substr(0, n);
  }

  Object skip_delimiter(int bytes) {
    for (int i = 0; i < bytes; ++i) state_.bump();
    return Object();
  }

  Object read_word() {
    std::string bytes;
    while (state_.has_lookahead() && is_regular(static_cast<unsigned char>(state_.peek()))) {
      bytes += static_cast<char>(state_.peek());
      state_.bump();
    }
    return ParensString{std::move(bytes)};
  }

  std::string of_object() const {
    return object_ == nullptr ? std::string() : " of object " + object_->to_string();
  }

  void append(Object o, NumberKind kind = NumberKind::None) {
    Frame& f = frames_.back();
    f.items.push_back(std::move(o));
    f.before_last = f.last;
    f.last = kind;
    if (spans_ != nullptr && frames_.size() == 1) {
      spans_->push_back(ByteSpan{top_begin_, span_end()});
    }
  }

  // "N G R" where N is an integer and G any number. An integer written
  // with a sign ("+1", "-0") is one to every reader. A number below 0, or
  // a generation with a point, an exponent or too many digits to read,
  // names no object any file can hold (readers find nothing behind
  // "8 -1 R"): the reference reads as null, as a missing object does,
  // never as its two numbers.
  //
  // An "R" that two numbers do not precede is a stray word: inside a
  // container it holds its place as the string "R", as readers keep it, so
  // that it never joins the numbers after it into a reference nor shifts a
  // dictionary's pairs; outside one it is dropped.
  void fold_reference(Frame& f) {
    state_.expect_keyword("R");
    if (f.before_last != NumberKind::Integer || f.last == NumberKind::None) {
      if (f.kind == Kind::Top) {
        warn(kArrayTarget, state_, ": Expected 2 integers to precede R");
        return;
      }
      warn(kArrayTarget, state_,
           ": Expected 2 integers to precede R" + of_object() + "; read on with it as a string.");
      append(ParensString{std::string("R")});
      return;
    }
    const double number_value = f.items[f.items.size() - 2].as_number_with_form()->value;
    const double generation_value = f.items.back().as_number_with_form()->value;
    const bool whole = f.last != NumberKind::Other && number_value >= 0 && generation_value >= 0;
    const Object generation = std::move(f.items.back());
    f.items.pop_back();
    const Object number = std::move(f.items.back());
    f.items.pop_back();
    // Written out only for a warning: most references need none.
    const auto written = [&] {
      return number.fmt_display() + " " + generation.fmt_display() + " R";
    };
    if (!whole) {
      f.items.emplace_back();
      warn(kArrayTarget, state_,
           ": the reference " + written() + " names no object, as its numbers are not whole " +
               "numbers from 0" + of_object() + "; it reads as null");
    } else {
      f.items.push_back(reference(number_value, generation_value));
      if (f.items.back().is_null()) {
        warn(kArrayTarget, state_,
             ": the reference " + written() +
                 " names an object beyond 4294967295, the highest number this program reads" +
                 of_object() + "; it reads as null");
      }
    }
    f.last = NumberKind::None;
    f.before_last = NumberKind::None;
    if (spans_ != nullptr && frames_.size() == 1) {
      // The reference takes the place of its two numbers and spans them.
      const std::uint64_t begin = (*spans_)[spans_->size() - 2].begin;
      spans_->resize(spans_->size() - 2);
      spans_->push_back(ByteSpan{begin, span_end()});
    }
  }

  // "N G R" of two whole numbers. A number beyond the range names no object
  // this program keeps, never another one: the reference reads as null, as
  // a missing object does. A generation beyond the range is read as the
  // largest, as the object's own "N G obj" is (see object_numbers.h).
  static Object reference(double number, double generation) {
    if (number > static_cast<double>(kMaxObjectNumber)) return Object();
    const Id id{static_cast<std::uint32_t>(number), saturating_cast<std::uint16_t>(generation)};
    if (logging::enabled(logging::Level::Trace)) {
      logging::trace(kArrayTarget, "constructed reference " + id.to_string());
    }
    return Object(id);
  }

  // The bottom frame's first object is complete: it is no integer, or no
  // "G R" can follow it any more.
  bool has_first() const {
    const Frame& f = frames_.front();
    switch (f.items.size()) {
      case 0:
        return false;
      case 1:
        return f.last != NumberKind::Integer;
      case 2:
        return f.before_last != NumberKind::Integer || f.last == NumberKind::None;
      default:
        return true;
    }
  }

  // At the end of the input the position stays on the last byte.
  std::uint64_t span_end() const {
    return state_.has_lookahead() ? state_.position() : ByteSpan::kToTheEnd;
  }

  // The lookahead is "[" or the second "<".
  void open(Kind kind) {
    const bool array = kind == Kind::Array;
    const std::string_view target = array ? kArrayTarget : kDictTarget;
    trace(target, state_, array ? ": Parsed [" : ": Parsed <<");
    state_.bump();
    if (frames_.size() - 1 >= kMaxNesting) {
      // Once per object: a hostile file repeats this thousands of times.
      if (!warned_depth_) {
        warn(target, state_,
             ": Nesting deeper than " + std::to_string(kMaxNesting) +
                 " levels; reading on as if the container ended.");
        warned_depth_ = true;
      }
      append(array ? Object(Array()) : Object(Dictionary()));
      return;
    }
    frames_.push_back({kind});
    // A dictionary's items are only paired up into entries, so their vector
    // can serve the next dictionary.
    if (kind == Kind::Dict && !spare_.empty()) {
      frames_.back().items = std::move(spare_.back());
      spare_.pop_back();
    }
  }

  // The lookahead is ">>" in a dictionary.
  void close_dictionary() {
    Object closed = pop_frame();
    state_.bump();
    trace(kDictTarget, state_, ": Parsed >>");
    state_.bump();
    append(std::move(closed));
  }

  // The innermost open container, made from its items.
  Object pop_frame() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    if (f.kind == Kind::Array) return Array(std::move(f.items));
    Dictionary d = pair_entries(f.items);
    f.items.clear();
    spare_.push_back(std::move(f.items));
    return d;
  }

  static Dictionary pair_entries(std::vector<Object>& items) {
    std::vector<Dictionary::Entry> entries;
    entries.reserve(items.size() / 2);
    std::optional<Name> key;
    for (Object& item : items) {
      if (key) {
        entries.emplace_back(std::move(*key), std::move(item));
        key.reset();
      } else if (const Name* name = item.as_name()) {
        key = *name;
      } else if (logging::enabled(logging::Level::Warn)) {
        logging::warn(kDictTarget, "Dictionary key is not a name: " + item.fmt_display());
      }
    }
    if (key && logging::enabled(logging::Level::Warn)) {
      std::string text;
      key->render_append(text);
      logging::warn(kDictTarget, "Dictionary key has no value: " + text);
    }
    return Dictionary::from_entries(std::move(entries));
  }

  ParseState& state_;
  std::vector<Frame> frames_;
  bool single_ = false;  // reading one container, not a list
  bool first_only_ = false;  // reading the first object of a list
  bool warned_depth_ = false;
  // Unknown tokens read on past in the current top-level object.
  static constexpr int kMaxUnknownTokens = 16;
  // One byte past the longest word told apart ("endobj", "stream"), so
  // that a longer word is not taken for one of them.
  static constexpr std::size_t kWordLength = 7;
  // How far past "endobj" or "stream" inside a container what follows is
  // looked at (see ends_the_object).
  static constexpr std::size_t kKeywordLookBytes = 64;
  int unknown_tokens_ = 0;
  bool warned_unknown_ = false;
  std::vector<std::vector<Object>> spare_;
  std::vector<ByteSpan>* spans_ = nullptr;
  std::uint64_t top_begin_ = 0;
  const Id* object_ = nullptr;  // named in warnings when known
};

}  // namespace

std::optional<DirectObject> parse_direct_object(ParseState& state) {
  if (state.lookahead_is('[')) return DirectObject{parse_array(state)};
  if (state.lookahead_is('<')) {
    state.bump();
    if (state.lookahead_is('<')) return DirectObject{parse_dictionary(state)};
    return DirectObject{HexString{parse_hex_string(state)}};
  }
  return parse_scalar(state);
}

std::vector<Object> parse_object_list(ParseState& state, std::vector<ByteSpan>* spans) {
  return ListParser(state, spans).list();
}

std::vector<Object> parse_object_body(ParseState& state, Id id) {
  return ListParser(state, nullptr, &id).list();
}

std::optional<Object> parse_first_object(ParseState& state) {
  return ListParser(state).first();
}

Array parse_array(ParseState& state) {
  Object o = ListParser(state).container(false);
  return std::move(*o.as_array());
}

Dictionary parse_dictionary(ParseState& state) {
  Object o = ListParser(state).container(true);
  return std::move(*o.as_dictionary());
}
}  // namespace corvel::cos
