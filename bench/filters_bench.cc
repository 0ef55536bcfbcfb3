// Decode throughput of the stream filters. The Flate pair decodes the same
// 100 MB through the filter chain and through zlib's own inflate loop, so
// their ratio is the chain's overhead; the bomb decodes 1 GB of zeros in
// 64 KiB pieces without holding it.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bytes/byte_io.h"
#include "cos/filters/stream.h"

namespace {

using corvel::MemorySource;

// 104,857,600 bytes: an input size, an expected output size and the byte count for the rate, so
// the checks and the reported throughput move together when it changes.
constexpr std::size_t kFlateSize = 100u << 20;
constexpr std::size_t kTextFilterSize = 16u << 20;
constexpr std::uint64_t kBombSize = std::uint64_t{1} << 30;

// Content-stream-like text: operators and numbers, about 4:1 under zlib.
std::string page_like_text(std::size_t size) {
  // The fixed seed gives the same text on every run, so timings stay comparable. One round adds at
  // most 16 bytes, which the 64 spare bytes cover without a reallocation, and the final resize may
  // cut the last operator short.
  static const char* const kOps[] = {" m\n", " l\n", " c\n", " re f\n", " Tf\n", " Tj\n", " cm\n"};
  std::mt19937 rng(42);
  std::string s;
  s.reserve(size + 64);
  while (s.size() < size) {
    s += std::to_string(rng() % 1000) + '.' + std::to_string(rng() % 100) + ' ';
    s += std::to_string(rng() % 800);
    s += kOps[rng() % 7];
  }
  s.resize(size);
  return s;
}

std::string deflate_all(const std::string& data) {
  // compressBound gives the worst-case size, so the buffer cannot be too small. compress2 then
  // overwrites size with the real length, which the resize below needs.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6);
  out.resize(size);
  return out;
}

// zlib data of `size` zero bytes, made without holding them.
std::string deflate_zeros(std::uint64_t size) {
  z_stream zs{};
  deflateInit(&zs, 9);
  std::vector<char> zeros(1 << 20, '\0');
  std::string out;
  std::array<char, 65536> buf{};
  for (std::uint64_t left = size;;) {
    // Each round feeds up to 1 MiB of the same zero buffer. For 1 GiB that is 1,024 rounds, and
    // the last brings left to 0 and so switches to Z_FINISH, which makes deflate write the
    // stream's end.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    left -= n;
    zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
    zs.avail_in = static_cast<uInt>(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int ret = Z_OK;
    // A completely filled output buffer can mean that deflate holds more, so it is called again
    // until it leaves room. Only then has it taken all the input, and next_in may be pointed back
    // at the start of the zeros.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf.data());
      zs.avail_out = buf.size();
      ret = deflate(&zs, flush);
      out.append(buf.data(), buf.size() - zs.avail_out);
    } while (zs.avail_out == 0);
    if (ret == Z_STREAM_END) break;
  }
  deflateEnd(&zs);
  return out;
}

// A fast LZW writer with early change: codes in a 4096 x 256 child table.
std::string lzw_encode(const std::string& data) {
  // Entry w * 256 + c holds the code for string w followed by byte c. Zero can mean "no such
  // string" because new codes start at 258, after the 256 literals, clear (256) and end of data
  // (257). For "AAA" the codes written are 256, 65, 258, 257.
  std::vector<std::uint16_t> child(4096 * 256, 0);
  std::string out;
  std::uint64_t acc = 0;
  unsigned bits = 0, width = 9, next = 258;
  // Packs codes high bit first and leaves fewer than 8 bits pending. Bits already written stay
  // above them in acc, where the 0xff mask hides them.
  auto put = [&](unsigned code) {
    acc = (acc << width) | code;
    bits += width;
    while (bits >= 8) out += static_cast<char>((acc >> (bits -= 8)) & 0xff);
  };
  // Runs after next has been raised: once entry 511 is stored, next is 512 and the following code
  // is 10 bits wide. The decoder must switch at the same code, or everything after it is misread.
  auto grow = [&] {
    while (width < 12 && next >= (1u << width)) ++width;
  };
  put(256);
  // The first byte seeds the pending string outside the loop, so callers pass at least one byte.
  unsigned w = static_cast<unsigned char>(data[0]);
  for (std::size_t i = 1; i < data.size(); ++i) {
    const unsigned c = static_cast<unsigned char>(data[i]);
    if (const unsigned k = child[w * 256 + c]; k != 0) {
      w = k;
      continue;
    }
    put(w);
    child[w * 256 + c] = static_cast<std::uint16_t>(next++);
    grow();
    w = c;
    // Clearing at 4000 keeps each code within 12 bits and inside the 4096 rows of the table. The
    // clear code goes out before width returns to 9, because the decoder still reads it at the old
    // width. The pending byte w survives the clear and starts the new table.
    if (next >= 4000) {
      put(256);
      std::fill(child.begin(), child.end(), 0);
      next = 258;
      width = 9;
    }
  }
  put(w);
  // The decoder adds an entry on reading the last string code, though the encoder stores none
  // here. Counting it keeps the end code at the right width when that entry crosses a boundary,
  // such as 511 to 512.
  ++next;
  grow();
  put(257);
  // Moves the leftover bits to the top of a last byte and fills the rest with zeros; 4 pending
  // bits are shifted left by 4.
  if (bits > 0) out += static_cast<char>((acc << (8 - bits)) & 0xff);
  return out;
}

std::string hex_encode(const std::string& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2 + 1);
  for (char c : data) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed and index
    // outside the digits.
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 0xf];
  }
  return out + ">";
}

// Encodes whole groups of four bytes only, so the input length must be a multiple of 4, as 16 MiB
// is. Zero groups are written out as "!!!!!", not shortened to "z".
std::string ascii85_encode(const std::string& data) {
  std::string out;
  out.reserve(data.size() * 5 / 4 + 8);
  for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(data[i + k]);
    char group[5];
    // Remainders come lowest digit first, so the group is filled from its end. Five digits suffice
    // because 85^5 exceeds 2^32; the bytes 0, 0, 0, 1 become four "!" and one double quote.
    for (int k = 4; k >= 0; --k, v /= 85) group[k] = static_cast<char>('!' + v % 85);
    out.append(group, 5);
  }
  return out + "~>";
}

// Built on the first call and then shared by both Flate benchmarks, so they decode identical
// bytes. Each calls it before its timed loop, which keeps the compression out of the result.
const std::string& flate_data() {
  static const std::string z = deflate_all(page_like_text(kFlateSize));
  return z;
}

// The full road a document's stream takes: the chain read from a /Filter
// entry, the raw bytes through it, each 64 KiB piece to a consumer.
std::uint64_t decode_through_chain(const std::string& raw, std::string_view filter) {
  const corvel::cos::FilterChain chain{{corvel::cos::Object::name(filter)}, {}};
  MemorySource src(raw);
  std::uint64_t total = 0;
  auto r = corvel::cos::decode_stream_with(chain, src, [&](std::string_view piece) {
    total += piece.size();
    benchmark::DoNotOptimize(piece.data());
    return corvel::ok();
  });
  // A failed decode ends the whole run, so no throughput is reported for it. Callers compare the
  // returned total with the known size to catch short or long output too.
  if (!r) std::abort();
  return total;
}

// Every size above is far below 2^63, so the product stays in range for any
// iteration count a run reaches.
void set_bytes_per_iteration(benchmark::State& state, std::uint64_t bytes) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_FlateZlibInflate(benchmark::State& state) {
  const std::string& z = flate_data();
  std::vector<char> buf(65536);
  for (auto _ : state) {
    // Setting up and ending the inflater happen inside the timed loop, just as the other benchmark
    // builds its chain and source anew for each decode.
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    zs.avail_in = static_cast<uInt>(z.size());
    std::uint64_t total = 0;
    int ret = Z_OK;
    // Stops at the stream's end or at the first error, and the check after inflateEnd tells the
    // two apart.
    while (ret == Z_OK) {
      zs.next_out = reinterpret_cast<Bytef*>(buf.data());
      zs.avail_out = static_cast<uInt>(buf.size());
      ret = inflate(&zs, Z_NO_FLUSH);
      total += buf.size() - zs.avail_out;
      benchmark::DoNotOptimize(buf.data());
    }
    inflateEnd(&zs);
    if (ret != Z_STREAM_END || total != kFlateSize) std::abort();
  }
  set_bytes_per_iteration(state, kFlateSize);
}
BENCHMARK(BM_FlateZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FlateFilterChain(benchmark::State& state) {
  const std::string& z = flate_data();
  for (auto _ : state) {
    if (decode_through_chain(z, "FlateDecode") != kFlateSize) std::abort();
  }
  set_bytes_per_iteration(state, kFlateSize);
}
BENCHMARK(BM_FlateFilterChain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FlateBomb1GB(benchmark::State& state) {
  // Static because the library may call a benchmark function several times while it settles on an
  // iteration count; the input is made only once.
  static const std::string z = deflate_zeros(kBombSize);
  for (auto _ : state) {
    if (decode_through_chain(z, "FlateDecode") != kBombSize) std::abort();
  }
  state.counters["compressed_KiB"] = static_cast<double>(z.size()) / 1024;
  set_bytes_per_iteration(state, kBombSize);
}
// A fixed count of two decodes 2 GiB in all, instead of letting the library pick the number of
// iterations.
BENCHMARK(BM_FlateBomb1GB)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Lzw(benchmark::State& state) {
  static const std::string code = lzw_encode(page_like_text(kTextFilterSize));
  for (auto _ : state) {
    if (decode_through_chain(code, "LZWDecode") != kTextFilterSize) std::abort();
  }
  set_bytes_per_iteration(state, kTextFilterSize);
}
BENCHMARK(BM_Lzw)->Unit(benchmark::kMillisecond);

std::string random_bytes(std::size_t size) {
  std::mt19937 rng(9);
  std::string s(size, '\0');
  // Keeps the low 8 bits of each generator value.
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

void BM_Ascii85(benchmark::State& state) {
  static const std::string text = ascii85_encode(random_bytes(kTextFilterSize));
  for (auto _ : state) {
    if (decode_through_chain(text, "ASCII85Decode") != kTextFilterSize) std::abort();
  }
  set_bytes_per_iteration(state, kTextFilterSize);
}
BENCHMARK(BM_Ascii85)->Unit(benchmark::kMillisecond);

void BM_AsciiHex(benchmark::State& state) {
  static const std::string text = hex_encode(random_bytes(kTextFilterSize));
  for (auto _ : state) {
    if (decode_through_chain(text, "ASCIIHexDecode") != kTextFilterSize) std::abort();
  }
  set_bytes_per_iteration(state, kTextFilterSize);
}
BENCHMARK(BM_AsciiHex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
