#pragma once
// The PDF library's own failures that are not input/output errors: a value of
// the wrong kind, an unsupported feature, an encrypted file, a bad name tree.

#include <string>
#include <utility>
#include <variant>

namespace corvel {

class PdfError {
 public:
  struct Encrypted {};
  struct Unimplemented {
    std::string feature;
  };
  struct TypeMismatch {
    const char* expected;
    const char* found;
  };
  struct BadNameTree {};
  struct TypeMismatchAt {
    std::string path;
    const char* expected;
    const char* found;
  };
  // A file numbers an object beyond the 32 bits an object number is kept
  // in; `number` is the number as the file gives it.
  struct ObjectNumberBeyond {
    std::string number;
  };
  using Variant = std::variant<Encrypted, Unimplemented, TypeMismatch, BadNameTree, TypeMismatchAt,
                               ObjectNumberBeyond>;

  explicit PdfError(Variant v) : v_(std::move(v)) {}

  static PdfError encrypted() { return PdfError(std::in_place, Encrypted{}); }
  static PdfError unimplemented(std::string feature) {
    return PdfError(std::in_place, Unimplemented{std::move(feature)});
  }
  static PdfError type_mismatch(const char* expected, const char* found) {
    return PdfError(std::in_place, TypeMismatch{expected, found});
  }
  static PdfError bad_name_tree() { return PdfError(std::in_place, BadNameTree{}); }
  static PdfError type_mismatch_at(std::string path, const char* expected, const char* found) {
    return PdfError(std::in_place, TypeMismatchAt{std::move(path), expected, found});
  }
  static PdfError object_number_beyond(std::string number) {
    return PdfError(std::in_place, ObjectNumberBeyond{std::move(number)});
  }

  const Variant& variant() const { return v_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&v_);
  }

  // The message shown to users.
  std::string message() const;
  // The diagnostic form: variant name and fields.
  std::string debug() const;

  friend bool operator==(const PdfError& a, const PdfError& b) { return a.debug() == b.debug(); }

 private:
  // Each failure is built in place: moving a whole variant in has g++ 12
  // with the sanitizers warn that the other alternatives may be unset.
  template <class T>
  PdfError(std::in_place_t, T value) : v_(std::in_place_type<T>, std::move(value)) {}

  Variant v_;
};

}  // namespace corvel
