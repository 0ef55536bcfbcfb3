/*
 * Keeps the cursor's single lookahead byte supplied, from a chunked source or from bytes read in
 * place. The inline advance in the header takes bytes until the held ones run out, then refill
 * either loads the next chunk or marks the end with a lookahead of -1. Looks further ahead may
 * compact and extend the buffer without consuming anything. Whitespace skipping and keyword
 * matching are built on these moves, and log messages take their context from the label, position
 * and recorded text.
 */
#include "lexing/parse_state.h"

#include <algorithm>
#include <cstring>

#include "logging/log.h"
#include "bytes/render_out.h"
#include "text/escaped_text.h"

namespace corvel {
namespace {

constexpr std::string_view kTarget = "corvel::parsestate";
constexpr std::string_view kCosTarget = "corvel::cos";

void append_escaped(std::string_view bytes, std::string& out) {
  for (char ch : bytes) {
    if (ch == '\n' || ch == '\r' || ch == '\\') {
      out += backslash_escape(ch);
    } else {
      const char one[1] = {ch};
      display_bytes(std::string_view(one, 1), out);
    }
  }
}

}  // namespace

ParseState::ParseState(ByteSource& reader, std::string_view label, std::uint64_t start_position)
    : reader_(&reader), label_(label) {
  // The initial lookahead of 0 is not the end mark, so this bump loads the first byte. It also
  // counts that byte in position_, which is why the start position is assigned afterwards.
  bump();
  position_ = start_position;
}

ParseState::ParseState(std::string_view bytes, std::string_view label, std::uint64_t start_position)
    : label_(label), data_(bytes.data()), end_(bytes.size()) {
  bump();
  position_ = start_position;
}

void ParseState::refill() {
  next_ = end_ = 0;
  if (reader_ == nullptr) {
    end_of_input();
    return;
  }
  // Chunks grow 512, 1024 and so on to 65536 bytes. The old buffer can be dropped because refill
  // runs only once all its bytes are consumed.
  if (capacity_ < kMaxChunkBytes) {
    capacity_ = capacity_ == 0 ? kFirstChunkBytes : capacity_ * 2;
    buf_.reset(new char[capacity_]);
    data_ = buf_.get();
  }
  Result<std::size_t> n = reader_->read(std::span<char>(buf_.get(), capacity_));
  if (!n) {
    if (logging::enabled(logging::Level::Error)) {
      logging::error(kTarget, fmt_context() + ": Read failed. " + n.error().render());
    }
    lookahead_ = -1;
    return;
  }
  if (*n == 0) {
    end_of_input();
    return;
  }
  std::size_t got = *n;
  // The count is clamped so that end_ never passes the buffer, whatever the source claims.
  if (got > capacity_) {
    logging::error(kTarget, "read returned " + std::to_string(got) + " bytes when I asked for " +
                                std::to_string(capacity_) + " bytes");
    got = capacity_;
  }
  end_ = got;
  lookahead_ = static_cast<unsigned char>(data_[0]);
  next_ = 1;
  ++position_;
}

std::string_view ParseState::peek_ahead_refilled(std::size_t n) {
  if (lookahead_ < 0) return {};
  // The lookahead is always the byte before next_.
  if (end_ - next_ + 1 < n && reader_ != nullptr) top_up(n);
  return std::string_view(data_ + next_ - 1, std::min(n, end_ - next_ + 1));
}

void ParseState::top_up(std::size_t n) {
  const std::size_t held = end_ - next_ + 1;
  // The lookahead moves too, so next_ becomes 1. With next_ 510 and end_ 512, the three bytes at
  // 509 to 511 move to 0 to 2. The ranges can overlap, hence memmove.
  std::memmove(buf_.get(), data_ + next_ - 1, held);
  next_ = 1;
  end_ = held;
  while (end_ < n) {
    Result<std::size_t> got = reader_->read(std::span<char>(buf_.get() + end_, capacity_ - end_));
    // A failed read is met again, and reported, when the bytes are read.
    if (!got || *got == 0) return;
    end_ += std::min(*got, capacity_ - end_);
  }
}

void ParseState::end_of_input() {
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace(kTarget, fmt_context() + ": end of stream");
  }
  lookahead_ = -1;
}

void ParseState::skip_whitespace() {
  while (lookahead_ >= 0) {
    // The line break that ends a comment is left for the whitespace test of the next round.
    if (lookahead_ == '%') {
      while (lookahead_ >= 0 && lookahead_ != '\r' && lookahead_ != '\n') bump_unrecorded();
      continue;
    }
    if (!is_whitespace(static_cast<unsigned char>(lookahead_))) return;
    bump_unrecorded();
  }
}

void ParseState::expect_keyword(std::string_view keyword) {
  mark();
  // Bytes are compared place by place, and a mismatch is still consumed. For "endobj", the input
  // "endobx" matches 5 of 6 and "endobjx" leaves 1 extra; both warn. A delimiter or whitespace
  // stops the match and stays as the lookahead.
  std::size_t matched = 0;
  bool stopped = false;
  for (char k : keyword) {
    if (lookahead_ < 0) break;
    if (lookahead_ == static_cast<unsigned char>(k)) ++matched;
    if (!is_regular(static_cast<unsigned char>(lookahead_))) {
      stopped = true;
      break;
    }
    bump();
  }
  std::size_t extra = 0;
  if (!stopped) {
    while (lookahead_ >= 0 && is_regular(static_cast<unsigned char>(lookahead_))) {
      ++extra;
      bump();
    }
  }
  if (matched < keyword.size() || extra > 0) {
    if (logging::enabled(logging::Level::Warn)) {
      logging::warn(kCosTarget, fmt_context() + ": Expected " + std::string(keyword) + ".");
    }
  }
  if (logging::enabled(logging::Level::Trace)) {
    logging::trace(kCosTarget, fmt_context() + ": Parsed " + std::string(keyword));
  }
}

std::string ParseState::fmt_context() const {
  std::string out(label_);
  out += ':';
  out += std::to_string(position_);
  out += ' ';
  append_escaped(recorded(), out);
  return out;
}

}  // namespace corvel
