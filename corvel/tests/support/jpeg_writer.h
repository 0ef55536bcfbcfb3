#pragma once
// Writes test JPEG files with libjpeg: a solid colour in grey, RGB or CMYK,
// with or without the APP14 "Adobe" segment, and EXIF blocks built by hand
// in either byte order.

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace corvel::testing {

struct JpegSpec {
  int width = 16;
  int height = 8;
  int components = 3;        // 1, 3 or 4
  bool adobe_marker = true;  // for 4 components: APP14 and inverted samples
  std::vector<int> colour = {200, 30, 40};  // one value per component
};

inline std::string write_jpeg(const JpegSpec& spec) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(spec.width);
  cinfo.image_height = static_cast<JDIMENSION>(spec.height);
  cinfo.input_components = spec.components;
  cinfo.in_color_space = spec.components == 1 ? JCS_GRAYSCALE
                         : spec.components == 3 ? JCS_RGB
                                                : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  if (spec.components == 4) cinfo.write_Adobe_marker = spec.adobe_marker ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(spec.width * spec.components));
  for (int x = 0; x < spec.width; ++x) {
    for (int c = 0; c < spec.components; ++c) {
      row[static_cast<std::size_t>(x * spec.components + c)] =
          static_cast<JSAMPLE>(spec.colour[static_cast<std::size_t>(c)]);
    }
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// A TIFF structure whose IFD0 holds one entry: the tag, its type, its count
// and its 4-byte value field (the value left-justified, as TIFF stores it).
inline std::string tiff_with_entry(bool big_endian, std::uint16_t tag, std::uint16_t type,
                                   std::uint32_t count, std::uint32_t value) {
  std::string out = big_endian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  const auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      const int shift = big_endian ? 8 * (n - 1 - i) : 8 * i;
      out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
  };
  put(8, 4);      // IFD0 right after the header
  put(1, 2);      // one entry
  put(tag, 2);
  put(type, 2);
  put(count, 4);
  if (type == 3 && count == 1) {
    put(value, 2);  // a SHORT sits in the first two bytes of the field
    put(0, 2);
  } else {
    put(value, 4);
  }
  put(0, 4);  // no next IFD
  return out;
}

// An APP1 EXIF segment around a TIFF structure.
inline std::string exif_segment(const std::string& tiff) {
  const std::size_t length = 2 + 6 + tiff.size();
  return std::string("\xFF\xE1") + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + std::string("Exif\0\0", 6) + tiff;
}

// The JPEG with `segments` inserted right after its start-of-image marker.
inline std::string with_segments(const std::string& jpeg, const std::string& segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

}  // namespace corvel::testing
