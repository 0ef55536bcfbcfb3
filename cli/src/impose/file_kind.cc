#include "impose/file_kind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "cos/syntax/parser.h"

namespace cli {
namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text of UTF-16 with a byte order mark, its units narrowed to bytes:
// the names that matter here are ASCII, and a unit above it becomes a byte
// no name holds.
std::string narrowed_utf16(std::string_view bytes, bool little_endian) {
  std::string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned char low = static_cast<unsigned char>(little_endian ? bytes[i] : bytes[i + 1]);
    const unsigned char high = static_cast<unsigned char>(little_endian ? bytes[i + 1] : bytes[i]);
    text.push_back(high == 0 && low < 0x80 ? static_cast<char>(low) : '\x7f');
  }
  return text;
}

// Past a document type declaration, whose internal subset in brackets may
// hold ">" of its own; npos when it does not end within `text`.
std::size_t end_of_doctype(std::string_view text, std::size_t pos) {
  int depth = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] == '[') ++depth;
    if (text[pos] == ']' && depth > 0) --depth;
    if (text[pos] == '>' && depth == 0) return pos + 1;
  }
  return std::string_view::npos;
}

// Whether the root element of the XML text is named JDF.
bool has_jdf_root(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (is_xml_space(text[pos])) {
      ++pos;
      continue;
    }
    const std::string_view rest = text.substr(pos);
    std::size_t end = std::string_view::npos;
    if (rest.starts_with("<?")) {
      end = rest.find("?>");
      if (end != std::string_view::npos) end += 2;
    } else if (rest.starts_with("<!--")) {
      end = rest.find("-->", 4);
      if (end != std::string_view::npos) end += 3;
    } else if (rest.starts_with("<!")) {
      end = end_of_doctype(rest, 2);
    } else if (rest.starts_with("<")) {
      const std::size_t name_end = rest.find_first_of(" \t\r\n/>", 1);
      if (name_end == std::string_view::npos) return false;
      std::string_view name = rest.substr(1, name_end - 1);
      if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
        name.remove_prefix(colon + 1);
      }
      return name == "JDF";
    } else {
      return false;
    }
    if (end == std::string_view::npos) return false;
    pos += end;
  }
  return false;
}

std::string_view skip_space(std::string_view text) {
  while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
  return text;
}

bool is_manifest(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text = skip_space(text);
  if (!text.starts_with('{')) return false;
  return skip_space(text.substr(1)).starts_with("\"tavelkinManifestVersion\"");
}

}  // namespace

FileKind file_kind(std::string_view head) {
  if (is_manifest(head)) return FileKind::Manifest;
  if (corvel::cos::find_pdf_header(head)) return FileKind::Pdf;
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
    return has_jdf_root(narrowed_utf16(head, head[0] == '\xFF')) ? FileKind::Jdf : FileKind::Other;
  }
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  return has_jdf_root(head) ? FileKind::Jdf : FileKind::Other;
}

corvel::Result<FileKind> read_file_kind(const std::filesystem::path& path) {
  // Not blocking: a FIFO put in the file's place is not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Nothing has the name: the folder's own check says why it cannot be made.
    if (errno == ENOENT || errno == ENOTDIR) return FileKind::Other;
    return corvel::Error::from_errno(errno);
  }
  std::string head(kXmlPrologReach, '\0');
  std::size_t filled = 0;
  while (filled < head.size()) {
    const ssize_t n = ::read(fd, head.data() + filled, head.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return corvel::Error::from_errno(err);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  head.resize(filled);
  return file_kind(head);
}

}  // namespace cli
