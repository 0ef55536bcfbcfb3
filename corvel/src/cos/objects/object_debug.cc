/*
 * Renders an object as nested, constructor-like text for diagnostics, appending to one string as
 * it goes. The walk is recursive: append_debug writes a value by its variant and hands
 * dictionaries to append_dictionary, which calls back for the values. A depth count passed along
 * both bounds the recursion. Stream data is shown by its location or size, not by its contents.
 */
#include "cos/objects/object_debug.h"

#include "cos/objects/number.h"

namespace corvel::cos {
namespace {

// Diagnostics of deeper values end in "..": messages stay short, and a
// hostile nesting cannot exhaust the stack.
constexpr int kMaxDepth = 8;

void append_quoted(std::string_view bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += '"';
  for (char ch : bytes) {
    // A plain char may be signed, and a negative value would break the range test and the digit
    // index. Bytes outside printable ASCII become two hex digits, so a newline prints as \x0a and
    // a two-byte UTF-8 character as two escapes.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 0xf];
    } else {
      out += ch;
    }
  }
  out += '"';
}

void append_number(double value, std::string& out) {
  // Marks where this number begins, so that a point or letter in earlier output does not affect
  // the test below.
  const std::size_t start = out.size();
  format_number_display(value, out);
  const std::string_view text = std::string_view(out).substr(start);
  // Integral values show a point ("5.0"); NaN and the infinities do not.
  if (text.find_first_of(".Nni") == std::string_view::npos) out += ".0";
}

void append_name(const Name& name, std::string& out) {
  out += "Name(";
  out += name.form();
  out += '(';
  append_quoted(name.as_bytes(), out);
  out += "))";
}

// Declared ahead because dictionaries and their values call each other.
void append_debug(const Object& object, std::string& out, int depth);

void append_dictionary(const Dictionary& d, std::string& out, int depth) {
  out += "Dictionary({";
  bool first = true;
  for (const auto& [key, value] : d) {
    if (!first) out += ", ";
    first = false;
    append_name(key, out);
    out += ": ";
    // This is where a dictionary adds a level; its keys and its wrapper text add none.
    append_debug(value, out, depth + 1);
  }
  out += "})";
}

void append_debug(const Object& object, std::string& out, int depth) {
  // The outermost object has depth 0, so levels 0 to 8 are written. With ten arrays nested in one
  // another, the ninth is opened and the tenth appears as "..".
  if (depth > kMaxDepth) {
    out += "..";
    return;
  }
  const auto& v = object.variant();
  if (const Name* n = std::get_if<Name>(&v)) return append_name(*n, out);
  if (const HexString* h = std::get_if<HexString>(&v)) {
    out += "HexString(HexString(";
    append_quoted(h->s, out);
    out += "))";
  } else if (const ParensString* p = std::get_if<ParensString>(&v)) {
    out += "ParensString(ParensString { s: ";
    append_quoted(p->s, out);
    out += " })";
  } else if (object.is_null()) {
    out += "Null";
  } else if (auto b = object.as_bool()) {
    // The branch tests whether the optional holds a value, so False gets here too, just as the
    // number 0 reaches the branch below.
    out += *b ? "True" : "False";
  } else if (auto num = object.as_number()) {
    out += "Number(";
    append_number(*num, out);
    out += ')';
  } else if (const Array* a = object.as_array()) {
    out += "Array(Array([";
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i != 0) out += ", ";
      append_debug((*a)[i], out, depth + 1);
    }
    out += "]))";
  } else if (auto id = object.as_ref()) {
    out += "Ref(Id { index: " + std::to_string(id->index) +
           ", generation: " + std::to_string(id->generation) + " })";
  } else if (const Dictionary* d = object.as_dictionary()) {
    // The variant around the Dictionary type, as Array(Array([..])).
    out += "Dictionary(";
    append_dictionary(*d, out, depth);
    out += ')';
  } else if (const Stream* s = object.as_stream()) {
    out += "Stream(Stream { dictionary: ";
    // Passes `depth` unchanged, so values in a stream's dictionary sit one level below the stream,
    // as they do in a plain dictionary.
    append_dictionary(s->dictionary, out, depth);
    if (const auto* f = s->source.as_file()) {
      out += ", source: File(" + std::to_string(f->offset) + ") })";
    } else if (const auto* e = s->source.as_elsewhere()) {
      out += ", source: Elsewhere(" + std::to_string(e->offset) + ", " +
             std::to_string(e->length) + " bytes) })";
    } else {
      // With the other two sources ruled out, as_memory() cannot be null.
      out += ", source: InMemory(" + std::to_string(s->source.as_memory()->bytes.size()) +
             " bytes) })";
    }
  }
}

}  // namespace

std::string object_debug(const Object& object) {
  std::string out;
  append_debug(object, out, 0);
  return out;
}

}  // namespace corvel::cos
