/*
 * Decodes a PNG from memory through libpng into 8-bit samples. Opening creates the libpng
 * structures, reads the header, sets the conversions and checks the decoded size, so that callers
 * can size their buffers from the getters before any row is read. The state is shared with
 * libpng's callbacks by pointer: the read callback advances a position in the input, and the error
 * callback leaves its message there for the wrapper's caller to return as an error. Rows come out
 * in order, either one per call or all in one call.
 */
#include "pdf/images/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace corvel::pdf {

// libpng reports failures by longjmp. Every call into it goes through the
// small functions below, whose frames hold no object with a destructor, so
// the jump skips nothing; the message waits in the state until they return.
struct PngDecoder::State {
  // libpng keeps the address of this state for its callbacks. It lives on the heap behind a
  // unique_ptr, so moving a PngDecoder leaves that address valid.
  png_structp png = nullptr;
  png_infop info = nullptr;
  // A view, not a copy: the caller's bytes must stay alive and unchanged until the last row is
  // read.
  std::string_view input;
  std::size_t position = 0;
  // A fixed array, so that storing the message needs no allocation just before the jump; longer
  // texts are cut to 255 characters.
  char message[256] = {};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
  bool interlaced = false;
  std::size_t row_bytes = 0;

  ~State() {
    // Also covers an open() that stopped halfway: without png there is nothing to free, and
    // without info only the read structure is.
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

namespace {

using State = PngDecoder::State;

// libpng does not allow an error callback to return, hence the jump at the end. It lands in the
// wrapper that is running, so each wrapper has to call setjmp itself before its first libpng call.
void on_error(png_structp png, png_const_charp text) {
  auto* state = static_cast<State*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<State*>(png_get_io_ptr(png));
  // position never exceeds the input size, so the subtraction cannot wrap. png_error does not
  // return, so the copy runs only when enough bytes are left.
  if (state->input.size() - state->position < length) png_error(png, "the PNG data ends early");
  std::memcpy(out, state->input.data() + state->position, length);
  state->position += length;
}

// Reads the header and applies the transformations; false on failure.
bool read_header(State* state) {
  if (setjmp(png_jmpbuf(state->png))) return false;
  png_set_read_fn(state->png, state, on_read);
  png_read_info(state->png, state->info);
  // The conversions must be set before png_read_update_info, which works out the new row layout;
  // the getters after it describe the output, not the file. A 16-bit RGBA row of 100 pixels takes
  // 800 bytes in the file and 400 here.
  png_set_expand(state->png);
  png_set_strip_16(state->png);
  // Gives 7 passes for an interlaced image and 1 otherwise, and makes libpng merge the passes into
  // full rows.
  const int passes = png_set_interlace_handling(state->png);
  png_read_update_info(state->png, state->info);
  state->width = png_get_image_width(state->png, state->info);
  state->height = png_get_image_height(state->png, state->info);
  state->channels = png_get_channels(state->png, state->info);
  state->interlaced = passes > 1;
  state->row_bytes = png_get_rowbytes(state->png, state->info);
  return true;
}

bool read_one_row(State* state, png_bytep row) {
  if (setjmp(png_jmpbuf(state->png))) return false;
  png_read_row(state->png, row, nullptr);
  return true;
}

bool read_all_rows(State* state, png_bytepp rows) {
  if (setjmp(png_jmpbuf(state->png))) return false;
  png_read_image(state->png, rows);
  return true;
}

Error decoder_error(const State& state) {
  return Error::io(ErrorKind::InvalidData, state.message[0] != '\0' ? state.message
                                                                    : "the PNG data is damaged");
}

}  // namespace

PngDecoder::PngDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
PngDecoder::PngDecoder(PngDecoder&&) noexcept = default;
PngDecoder& PngDecoder::operator=(PngDecoder&&) noexcept = default;
PngDecoder::~PngDecoder() = default;

Result<PngDecoder> PngDecoder::open(std::string_view bytes, std::uint64_t max_bytes) {
  auto state = std::make_unique<State>();
  state->input = bytes;
  state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.get(), on_error, on_warning);
  if (state->png == nullptr) return Error::io(ErrorKind::Other, "the PNG decoder cannot start");
  state->info = png_create_info_struct(state->png);
  if (state->info == nullptr) return Error::io(ErrorKind::Other, "the PNG decoder cannot start");
  if (!read_header(state.get())) return decoder_error(*state);
  const std::uint64_t row = state->row_bytes;
  // Tests by division before multiplying, as a wrapped product could slip under the limit; the
  // height test avoids dividing by zero.
  if (state->height != 0 && row > std::numeric_limits<std::uint64_t>::max() / state->height) {
    return Error::io(ErrorKind::InvalidData, "The PNG image is too large to decode.");
  }
  const std::uint64_t total = row * state->height;
  // A size equal to max_bytes still passes. The second test matters where size_t is narrower than
  // 64 bits, since buffers are sized with it.
  if (total > max_bytes || total > std::numeric_limits<std::size_t>::max()) {
    return Error::io(ErrorKind::InvalidData,
                     "The PNG image of " + std::to_string(state->width) + " x " +
                         std::to_string(state->height) + " pixels would take " +
                         std::to_string(total) + " bytes decoded; at most " +
                         std::to_string(max_bytes) + " are accepted.");
  }
  return PngDecoder(std::move(state));
}

std::uint32_t PngDecoder::width() const { return state_->width; }
std::uint32_t PngDecoder::height() const { return state_->height; }
std::uint32_t PngDecoder::channels() const { return state_->channels; }
bool PngDecoder::interlaced() const { return state_->interlaced; }
std::size_t PngDecoder::row_bytes() const { return state_->row_bytes; }

Result<void> PngDecoder::read_row(std::span<char> row) {
  // In an interlaced image a row is complete only after the last pass, so one call could not
  // deliver it.
  if (state_->interlaced || row.size() != state_->row_bytes) {
    result_misuse("PngDecoder::read_row on an interlaced image or with a wrong row size");
  }
  if (!read_one_row(state_.get(), reinterpret_cast<png_bytep>(row.data()))) {
    return decoder_error(*state_);
  }
  return ok();
}

Result<void> PngDecoder::read_image(std::span<char> image) {
  if (image.size() != state_->row_bytes * state_->height) {
    result_misuse("PngDecoder::read_image with a wrong buffer size");
  }
  // The vector belongs to this frame and not to read_all_rows, so a jump out of libpng cannot skip
  // its destructor.
  std::vector<png_bytep> rows(state_->height);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // Rows lie without gaps: at 30 bytes a row, row 2 starts at byte 60.
    rows[y] = reinterpret_cast<png_bytep>(image.data() + y * state_->row_bytes);
  }
  if (!read_all_rows(state_.get(), rows.data())) return decoder_error(*state_);
  return ok();
}

Result<std::string> decode_png(std::string_view bytes) {
  Result<PngDecoder> decoder = PngDecoder::open(bytes);
  if (!decoder) return std::move(decoder).error();
  // open() has checked that this product fits size_t and stays within the default limit.
  std::string samples(decoder->row_bytes() * decoder->height(), '\0');
  if (Result<void> r = decoder->read_image(samples); !r) return std::move(r).error();
  return samples;
}

}  // namespace corvel::pdf
