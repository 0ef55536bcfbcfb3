// Turns one PNG or JPEG file into a one-page PDF file, for timing the image
// conversions next to other programs. Usage: image_page_tool IN OUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "jpeg2pdf.h"
#include "png2pdf.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: image_page_tool IN.png|IN.jpg OUT.pdf\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string name = argv[1];
  const bool png = name.size() >= 4 && name.substr(name.size() - 4) == ".png";
  auto pdf = png ? corvel::pdf::png_to_pdf(std::move(bytes).str())
                 : corvel::pdf::jpeg_to_pdf(std::move(bytes).str());
  if (!pdf) {
    std::cerr << pdf.error().render() << "\n";
    return 1;
  }
  std::ofstream(argv[2], std::ios::binary) << *pdf;
  return 0;
}
