#pragma once
// A plain LZW encoder for the tests: clear code first, a clear whenever the
// table nears 4096 entries, the end-of-data code last, code widths switched
// as a writer with or without early change switches them.

#include <map>
#include <string>
#include <string_view>

namespace corvel::cos::testing {

class BitWriter {
 public:
  void put(unsigned code, unsigned width) {
    acc_ = (acc_ << width) | code;
    bits_ += width;
    while (bits_ >= 8) {
      bits_ -= 8;
      out_ += static_cast<char>((acc_ >> bits_) & 0xff);
    }
  }
  std::string finish() {
    if (bits_ > 0) out_ += static_cast<char>((acc_ << (8 - bits_)) & 0xff);
    bits_ = 0;
    return out_;
  }

 private:
  unsigned long long acc_ = 0;
  unsigned bits_ = 0;
  std::string out_;
};

inline std::string lzw_encode(std::string_view data, bool early_change) {
  const unsigned early = early_change ? 1 : 0;
  std::map<std::string, unsigned> table;
  unsigned next = 258;
  unsigned width = 9;
  auto reset = [&] {
    table.clear();
    for (unsigned c = 0; c < 256; ++c) table[std::string(1, static_cast<char>(c))] = c;
    next = 258;
    width = 9;
  };
  // The decoder's table is one entry behind ours when it reads a code.
  auto grow = [&] {
    while (width < 12 && next + early - 1 >= (1u << width)) ++width;
  };
  BitWriter out;
  reset();
  out.put(256, width);
  std::string w;
  for (char c : data) {
    std::string wc = w + c;
    if (table.count(wc) != 0) {
      w = std::move(wc);
      continue;
    }
    out.put(table[w], width);
    table[wc] = next++;
    grow();
    w = std::string(1, c);
    if (next >= 4000) {
      out.put(256, width);
      reset();
    }
  }
  if (!w.empty()) {
    out.put(table[w], width);
    ++next;
    grow();
  }
  out.put(257, width);
  return out.finish();
}

}  // namespace corvel::cos::testing
