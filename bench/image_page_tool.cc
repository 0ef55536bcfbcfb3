// Turns one PNG or JPEG file into a one-page PDF file, for timing the image
// conversions next to other programs. Usage: image_page_tool IN OUT, where
// OUT must not exist yet.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "cos/store/document_source.h"
#include "files/whole_file.h"
#include "pdf/images/jpeg_document.h"
#include "pdf/images/png_document.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: image_page_tool IN.png|IN.jpg OUT.pdf\n";
    return 2;
  }
  // Read as the program reads an image.
  auto bytes = corvel::read_whole_file(argv[1], corvel::kMaxImageFileBytes);
  if (!bytes) {
    std::cerr << argv[1] << ": " << bytes.error().render() << "\n";
    return 1;
  }
  const std::string name = argv[1];
  const bool png = name.size() >= 4 && name.substr(name.size() - 4) == ".png";
  auto doc = png ? corvel::pdf::png_document(std::move(*bytes))
                 : corvel::pdf::jpeg_document(std::move(*bytes));
  if (!doc) {
    std::cerr << doc.error().render() << "\n";
    return 1;
  }
  // Written as it is made, as the program writes it.
  auto out = corvel::cos::FileReadWriteSeek::create_new(argv[2]);
  if (!out) {
    std::cerr << argv[2] << ": " << out.error().render() << "\n";
    return 1;
  }
  if (auto written = corvel::cos::Document::serialize_to(std::move(*doc), **out); !written) {
    std::cerr << written.error().render() << "\n";
    std::error_code ignored;
    std::filesystem::remove(argv[2], ignored);
    return 1;
  }
  return 0;
}
