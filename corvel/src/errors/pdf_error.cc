/*
 * Turns the failure held in the variant into text, once for users and once in a diagnostic form.
 * Both functions visit it with one lambda per alternative, so an alternative added without its
 * lambda does not compile. operator== compares the debug texts, so a field left out of debug would
 * no longer count in comparisons.
 */
#include "errors/pdf_error.h"

namespace corvel {
namespace {

// Inherits the call operators of all its lambdas; without the using line a call would be ambiguous
// between the bases.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Escaping keeps a quote inside a field from looking like the field's end, so different fields
    // cannot give equal debug texts: a"b becomes "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string PdfError::message() const {
  return std::visit(
      Overload{
          [](const Encrypted&) -> std::string { return "The file is encrypted."; },
          [](const Unimplemented& u) -> std::string {
            return u.feature + " is not implemented.  Please contact support.";
          },
          [](const TypeMismatch& t) -> std::string {
            // The std::string comes first because two C strings cannot be joined with +.
            return std::string("Type mismatch. Expected ") + t.expected + ", found " + t.found + ".";
          },
          [](const BadNameTree&) -> std::string { return "Bad name tree."; },
          [](const TypeMismatchAt& t) -> std::string {
            return "Type mismatch at " + t.path + ". Expected " + t.expected + ", found " +
                   t.found + ".";
          },
          [](const ObjectNumberBeyond& o) -> std::string {
            return "object number " + o.number +
                   " is beyond 4294967295, the highest this program reads";
          },
      },
      v_);
}

std::string PdfError::debug() const {
  return std::visit(
      Overload{
          [](const Encrypted&) -> std::string { return "Encrypted"; },
          [](const Unimplemented& u) -> std::string {
            return "Unimplemented(" + quoted(u.feature) + ")";
          },
          [](const TypeMismatch& t) -> std::string {
            return "TypeMismatch { expected: " + quoted(t.expected) +
                   ", found: " + quoted(t.found) + " }";
          },
          [](const BadNameTree&) -> std::string { return "BadNameTree"; },
          [](const TypeMismatchAt& t) -> std::string {
            return "TypeMismatchAt { path: " + quoted(t.path) + ", expected: " +
                   quoted(t.expected) + ", found: " + quoted(t.found) + " }";
          },
          [](const ObjectNumberBeyond& o) -> std::string {
            return "ObjectNumberBeyond(" + quoted(o.number) + ")";
          },
      },
      v_);
}

}  // namespace corvel
