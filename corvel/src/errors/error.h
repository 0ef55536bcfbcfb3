#pragma once
// The error value that travels up through every layer: a root cause (an
// input/output failure with a kind and message, or a PdfError) wrapped in
// context texts added by the callers ("Opening x.pdf", "Saving y.pdf").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/pdf_error.h"

namespace corvel {

enum class ErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  UnexpectedEof,
  WriteZero,
  Unsupported,
  Other,
  Pdf,  // the root is a PdfError
};

// The text an input/output error without a message of its own shows.
std::string_view kind_description(ErrorKind kind);

class Error {
 public:
  static Error io(ErrorKind kind);
  static Error io(ErrorKind kind, std::string message);
  static Error pdf(PdfError error);
  // A failure described by its text alone (kind Other).
  static Error msg(std::string message);
  // An input/output failure from the operating system's errno value.
  static Error from_errno(int errnum);

  // Wraps the error in one more context text, shown before the causes.
  Error context(std::string text) &&;
  void add_context(std::string text) { contexts_.push_back(std::move(text)); }
  // Puts what the user can do about the fault beneath the root cause, as
  // the last text of the chain that the error report shows. The names put
  // in front of the outermost text leave it alone, and the fault's own
  // texts (outermost, render) do not hold it.
  Error advise(std::string text) &&;

  // Marks an error that needs no page named in front of it: a refusal
  // worded by the caller about a value or an input of one of its
  // operations, or a fault whose page is named already. Whoever knows the
  // operation and the file names them in front of every error all the same.
  Error for_step() &&;
  bool is_for_step() const { return for_step_; }
  void clear_for_step() { for_step_ = false; }
  // Puts the name of the file the fault lies in before the outermost text,
  // once: an error that names its file already is left as it is, so the
  // routine that knows which of several files is at fault names it, and
  // whoever knows only the file it handed on leaves that name alone.
  void name_file(std::string_view name);
  // Puts `label` ("page 3") before the outermost text, as prefix_outermost
  // does, and remembers that it names page `index` (counted from 0), so that
  // whoever knows which file that page came from can name it there.
  void name_page(std::string_view label, std::uint64_t index);
  // The page name_page named, if any.
  std::optional<std::uint64_t> named_page() const { return page_; }
  // Replaces the label name_page put in by `where` (a file and its page
  // there), which names the file: name_file leaves the error alone after it.
  void rename_page(std::string_view where);
  bool names_file() const { return names_file_; }
  // Puts `where` and ": " before the root cause's text.
  void prefix_root(std::string_view where);
  // Puts `where` and ": " before the outermost text: the outermost context,
  // or the root cause's text when there is none.
  void prefix_outermost(std::string_view where);
  // The outermost text: what "Error: " is followed by.
  std::string outermost() const;

  ErrorKind kind() const { return kind_; }
  const PdfError* pdf_error() const { return pdf_ ? &*pdf_ : nullptr; }
  // The root cause's text.
  std::string root_message() const;
  // Every text of the chain, outermost first, then the root cause and the
  // advice beneath it.
  std::vector<std::string> chain() const;
  // The fault on one line: the texts of the chain down to the root cause,
  // joined by ": " (for logs and tests); the advice is the report's.
  std::string render() const;

 private:
  Error(ErrorKind kind, std::optional<std::string> message)
      : kind_(kind), message_(std::move(message)) {}
  // The library failure is built in place, and left empty without one:
  // moving it through a temporary optional has g++ 12 warn that the moved
  // value may be unset (at -O2, and with the sanitizers at -O1).
  explicit Error(PdfError&& pdf) : kind_(ErrorKind::Pdf), pdf_(std::in_place, std::move(pdf)) {}

  ErrorKind kind_;
  std::optional<std::string> message_;
  std::optional<PdfError> pdf_;
  std::vector<std::string> contexts_;  // innermost first
  std::optional<std::string> advice_;
  bool for_step_ = false;
  bool names_file_ = false;
  // The page name_page named, the text its label went into (0 the root
  // cause's, k the k-th context) and the label.
  std::optional<std::uint64_t> page_;
  std::size_t page_text_ = 0;
  std::string page_label_;
};

}  // namespace corvel
