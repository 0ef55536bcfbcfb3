#pragma once
// The cursor every reader of PDF syntax works on: a byte source with one byte
// of lookahead, a label naming the source, the position of the lookahead, and
// the recorded text of the token being read. Label, position and recorded
// text make the context that begins the syntax layer's log messages.
//
// The source is read in chunks into the state's own buffer, so moving to the
// next byte is an inline increment, not a call through the source.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bytes/byte_io.h"
#include "lexing/char_class.h"

namespace corvel {

class ParseState {
 public:
  // Reads the first byte; its offset is `start_position` (the absolute offset
  // in a file when the caller has positioned the source there, else 0).
  // Borrows `reader` for the state's life; the label is copied, so a caller
  // may build it in a temporary.
  ParseState(ByteSource& reader, std::string_view label, std::uint64_t start_position = 0);
  // Reads `bytes` in place, without copying (object streams, cached bytes).
  ParseState(std::string_view bytes, std::string_view label, std::uint64_t start_position = 0);
  ParseState(const ParseState&) = delete;
  ParseState& operator=(const ParseState&) = delete;

  bool has_lookahead() const { return lookahead_ >= 0; }
  // The lookahead byte as 0..255, or -1 at the end of the input.
  int peek() const { return lookahead_; }
  bool lookahead_is(char c) const { return lookahead_ == static_cast<unsigned char>(c); }
  // Offset of the lookahead byte.
  std::uint64_t position() const { return position_; }
  std::string_view label() const { return label_; }
  // Bytes taken from the source but not yet consumed (the lookahead and the
  // rest of the buffer): a caller that reads on from the source itself seeks
  // back by this many.
  std::size_t buffered_ahead() const { return lookahead_ < 0 ? 0 : end_ - next_ + 1; }
  std::string_view recorded() const { return std::string_view(recorded_.data(), recorded_len_); }
  // The next `n` bytes from the lookahead on, not consumed; fewer only at
  // the end of the input. For short looks past one byte (a keyword's
  // spelling): `n` must stay below kFirstChunkBytes.
  std::string_view peek_ahead(std::size_t n) {
    // Inline while the bytes are held: the parser looks two bytes ahead at
    // every ">" and every "R" inside a container.
    if (lookahead_ >= 0 && end_ - next_ + 1 >= n) return std::string_view(data_ + next_ - 1, n);
    return peek_ahead_refilled(n);
  }

  // Consumes the lookahead; the next byte becomes the lookahead and is
  // recorded. Returns the new lookahead (-1 at the end).
  int bump() {
    advance();
    if (lookahead_ >= 0) record(static_cast<char>(lookahead_));
    return lookahead_;
  }
  // The same without recording (whitespace and comments).
  int bump_unrecorded() {
    advance();
    return lookahead_;
  }
  // Begins a new token: the recorded text becomes the lookahead alone.
  void mark() {
    recorded_len_ = 0;
    if (lookahead_ >= 0) recorded_[recorded_len_++] = static_cast<char>(lookahead_);
  }
  // Skips whitespace and comments.
  void skip_whitespace();
  // Consumes a keyword (and any regular characters glued to it), warning
  // when the input does not spell it exactly. Never fails.
  void expect_keyword(std::string_view keyword);

  // "{label}:{position} {recorded text}" with LF, CR and backslash escaped.
  std::string fmt_context() const;
  std::string fmt_display() const { return fmt_context(); }

  // A reusable buffer for token readers (number text, string bytes), so
  // reading a token does not allocate once the buffer has grown.
  std::string& scratch() { return scratch_; }

 private:
  // The recorded text is for messages only: a 100 MB string must not be
  // held twice, and no message needs more than the start of a token.
  static constexpr std::size_t kMaxRecordedBytes = 4096;
  // Reads start small (most objects are a few hundred bytes, and a state is
  // made per object) and double up to a size at which a file is read in few
  // calls.
  static constexpr std::size_t kFirstChunkBytes = 512;
  static constexpr std::size_t kMaxChunkBytes = 64 * 1024;

  void record(char c) {
    if (recorded_len_ < kMaxRecordedBytes) recorded_[recorded_len_++] = c;
  }
  void advance() {
    if (lookahead_ < 0) return;
    if (next_ < end_) {
      lookahead_ = static_cast<unsigned char>(data_[next_++]);
      ++position_;
      return;
    }
    refill();
  }
  void refill();
  std::string_view peek_ahead_refilled(std::size_t n);
  void end_of_input();
  // Moves the unread bytes to the front of the buffer and reads more after
  // them, until `n` bytes from the lookahead on are held or the input ends.
  void top_up(std::size_t n);

  // A fixed array: recording is on the path of every byte.
  std::array<char, kMaxRecordedBytes> recorded_;
  std::size_t recorded_len_ = 0;
  ByteSource* reader_ = nullptr;  // none when reading bytes in place
  // Owned: a view outlived the text it showed once. Copied once per state,
  // never on the per-byte path.
  std::string label_;
  std::uint64_t position_ = 0;
  int lookahead_ = 0;
  const char* data_ = nullptr;  // buf_, or the bytes read in place
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_ = 0;
  std::size_t next_ = 0;  // index of the byte after the lookahead
  std::size_t end_ = 0;   // bytes in data_
  std::string scratch_;
};

}  // namespace corvel
