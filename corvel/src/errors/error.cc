/*
 * Builds the error value and puts its text together from a root cause and a list of contexts.
 * Naming a file or a page edits the outermost text in place, and a page label can be swapped later
 * because name_page records which text it went into. render and chain read the contexts backwards,
 * so the text added last comes first, and chain alone includes the advice.
 */
#include "errors/error.h"

#include <cstring>
#include <errno.h>

namespace corvel {

std::string_view kind_description(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return "entity not found";
    case ErrorKind::PermissionDenied: return "permission denied";
    case ErrorKind::AlreadyExists: return "entity already exists";
    case ErrorKind::InvalidInput: return "invalid input parameter";
    case ErrorKind::InvalidData: return "invalid data";
    case ErrorKind::UnexpectedEof: return "unexpected end of file";
    case ErrorKind::WriteZero: return "write zero";
    case ErrorKind::Unsupported: return "unsupported";
    case ErrorKind::Other: return "other error";
    case ErrorKind::Pdf: return "pdf error";
  }
  // Reached only by a value outside the enumerators, since the switch covers each of them.
  return "other error";
}

Error Error::io(ErrorKind kind) { return Error(kind, std::nullopt); }

Error Error::io(ErrorKind kind, std::string message) {
  return Error(kind, std::move(message));
}

Error Error::pdf(PdfError error) { return Error(std::move(error)); }

Error Error::msg(std::string message) { return Error(ErrorKind::Other, std::move(message)); }

// ENOENT, which is 2 on Linux, gives kind NotFound and a text ending in "(os error 2)"; a number
// not listed below keeps kind Other.
Error Error::from_errno(int errnum) {
  ErrorKind kind = ErrorKind::Other;
  switch (errnum) {
    case ENOENT: kind = ErrorKind::NotFound; break;
    case EACCES:
    case EPERM: kind = ErrorKind::PermissionDenied; break;
    case EEXIST: kind = ErrorKind::AlreadyExists; break;
    case EINVAL: kind = ErrorKind::InvalidInput; break;
    default: break;
  }
  return Error(kind, std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")");
}

Error Error::context(std::string text) && {
  contexts_.push_back(std::move(text));
  return std::move(*this);
}

Error Error::advise(std::string text) && {
  advice_ = std::move(text);
  return std::move(*this);
}

Error Error::for_step() && {
  for_step_ = true;
  return std::move(*this);
}

void Error::name_file(std::string_view name) {
  if (names_file_ || name.empty()) return;
  prefix_outermost(name);
  names_file_ = true;
}

void Error::name_page(std::string_view label, std::uint64_t index) {
  prefix_outermost(label);
  page_ = index;
  // A position rather than a pointer, since a later context may reallocate the vector. With two
  // contexts the label sits in contexts_[1] and this is 2.
  page_text_ = contexts_.size();
  page_label_ = label;
}

void Error::rename_page(std::string_view where) {
  if (!page_) return;
  std::string* text = nullptr;
  std::string root;
  if (page_text_ == 0) {
    root = root_message();
    text = &root;
  } else if (page_text_ <= contexts_.size()) {
    text = &contexts_[page_text_ - 1];
  }
  const std::string named = page_label_ + ": ";
  // A name put in front of the label since then makes this test fail, and the error stays as it
  // was, page_ included.
  if (text == nullptr || !text->starts_with(named)) return;
  // With the label "page 3" and `where` "b.pdf page 1", "page 3: bad data" becomes "b.pdf page 1:
  // bad data".
  text->replace(0, page_label_.size(), where);
  if (page_text_ == 0) {
    message_ = std::move(root);
    pdf_.reset();
  }
  page_.reset();
  names_file_ = true;
}

void Error::prefix_root(std::string_view where) {
  std::string text(where);
  text += ": ";
  text += root_message();
  message_ = std::move(text);
  // root_message looks at pdf_ first, so leaving it set would hide the new text.
  pdf_.reset();
}

void Error::prefix_outermost(std::string_view where) {
  if (contexts_.empty()) return prefix_root(where);
  contexts_.back() = std::string(where) + ": " + contexts_.back();
}

std::string Error::outermost() const {
  return contexts_.empty() ? root_message() : contexts_.back();
}

std::string Error::root_message() const {
  if (pdf_) return pdf_->message();
  if (message_) return *message_;
  return std::string(kind_description(kind_));
}

std::vector<std::string> Error::chain() const {
  std::vector<std::string> out(contexts_.rbegin(), contexts_.rend());
  out.push_back(root_message());
  if (advice_) out.push_back(*advice_);
  return out;
}

std::string Error::render() const {
  std::string out;
  for (auto context = contexts_.rbegin(); context != contexts_.rend(); ++context) {
    out += *context;
    out += ": ";
  }
  return out + root_message();
}

}  // namespace corvel
