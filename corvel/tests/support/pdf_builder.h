#pragma once
// Builds small PDF files in memory with their byte offsets computed, so that
// tests can write exactly the damage they need.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document/document.h"
#include "cos/store/document_source.h"

namespace corvel::cos::testing {

class PdfBuilder {
 public:
  explicit PdfBuilder(std::string_view header = "%PDF-1.4\n") : data_(header) {}

  // "N G obj\n{body}\nendobj\n"; remembers where it starts.
  std::uint64_t object(std::uint32_t number, std::string_view body, std::uint16_t generation = 0) {
    const std::uint64_t at = data_.size();
    offsets_[number] = {at, generation};
    data_ += std::to_string(number) + " " + std::to_string(generation) + " obj\n";
    data_ += body;
    data_ += "\nendobj\n";
    return at;
  }
  // A stream object with the given dictionary entries (without /Length).
  std::uint64_t stream(std::uint32_t number, std::string_view entries, std::string_view data,
                       bool with_length = true) {
    std::string body = "<< " + std::string(entries);
    if (with_length) body += " /Length " + std::to_string(data.size());
    body += " >>\nstream\n" + std::string(data) + "\nendstream";
    return object(number, body);
  }
  void raw(std::string_view bytes) { data_ += bytes; }
  std::uint64_t size() const { return data_.size(); }
  std::uint64_t offset_of(std::uint32_t number) const { return offsets_.at(number).first; }
  // One past the highest object number written: the trailer's /Size.
  std::uint32_t object_count() const { return offsets_.empty() ? 1 : offsets_.rbegin()->first + 1; }

  // A classic table of one subsection 0 ... highest object written; numbers
  // without an object are free. Returns the table's offset.
  std::uint64_t xref_table(std::uint32_t first = 0) {
    const std::uint64_t at = data_.size();
    const std::uint32_t end = object_count();
    data_ += "xref\n" + std::to_string(first) + " " + std::to_string(end - first) + "\n";
    for (std::uint32_t n = first; n < end; ++n) data_ += line(n);
    return at;
  }
  // A table line for object n as written ("f" when there is none).
  std::string line(std::uint32_t n) const {
    char buf[32];
    auto it = offsets_.find(n);
    if (it == offsets_.end()) return "0000000000 65535 f\r\n";
    std::snprintf(buf, sizeof buf, "%010llu %05u n\r\n",
                  static_cast<unsigned long long>(it->second.first), it->second.second);
    return buf;
  }
  void trailer(std::string_view dict, std::uint64_t xref_at) {
    data_ += "trailer\n" + std::string(dict) + "\n";
    finish(xref_at);
  }
  void finish(std::uint64_t xref_at) {
    data_ += "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  }

  // Unfiltered cross-reference stream rows with /W [1 4 2].
  static std::string row(int type, std::uint64_t f2, std::uint64_t f3) {
    std::string r(1, static_cast<char>(type));
    for (int i = 3; i >= 0; --i) r += static_cast<char>((f2 >> (8 * i)) & 0xFF);
    r += static_cast<char>((f3 >> 8) & 0xFF);
    r += static_cast<char>(f3 & 0xFF);
    return r;
  }
  std::string offset_row(std::uint32_t n) const {
    const auto& [at, gen] = offsets_.at(n);
    return row(1, at, gen);
  }

  const std::string& data() const { return data_; }

  Result<Document> open() const {
    return Document::from_reader(std::make_unique<MemoryReadWriteSeek>(data_), "test.pdf");
  }

 private:
  std::string data_;
  std::map<std::uint32_t, std::pair<std::uint64_t, std::uint16_t>> offsets_;
};

}  // namespace corvel::cos::testing
