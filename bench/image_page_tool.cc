// Turns one PNG or JPEG file into a one-page PDF file, for timing the image
// conversions next to other programs. Usage: image_page_tool IN OUT
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "pdf/images/jpeg_document.h"
#include "pdf/images/png_document.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: image_page_tool IN.png|IN.jpg OUT.pdf\n";
    return 2;
  }
  // Read as the program reads an image: into a buffer of the file's size.
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(argv[1])), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const std::string name = argv[1];
  const bool png = name.size() >= 4 && name.substr(name.size() - 4) == ".png";
  auto pdf = png ? corvel::pdf::png_to_pdf(std::move(bytes))
                 : corvel::pdf::jpeg_to_pdf(std::move(bytes));
  if (!pdf) {
    std::cerr << pdf.error().render() << "\n";
    return 1;
  }
  std::ofstream(argv[2], std::ios::binary) << *pdf;
  return 0;
}
