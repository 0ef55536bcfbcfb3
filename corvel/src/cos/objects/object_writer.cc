// Writing objects in PDF syntax. Containers are walked with an explicit
// stack of pending pieces, so nesting depth never reaches the call stack.

#include <cstdint>
#include <vector>

#include "cos/objects/number.h"
#include "cos/objects/object.h"
#include "cos/objects/stream_framing.h"

namespace corvel::cos {
namespace {

// Tells whether a blank may be left out before the object, as in "/Type/Page" or "/Kids[". A
// stream counts as false although its text starts with "<<"; that costs one blank and changes no
// meaning.
bool begins_with_delimiter(const Object& o) {
  switch (o.kind()) {
    case Object::Kind::Name:
    case Object::Kind::HexString:
    case Object::Kind::ParensString:
    case Object::Kind::Array:
    case Object::Kind::Dictionary:
      return true;
    default:
      return false;
  }
}

// A name starts with "/" but ends in ordinary characters, so a number after it would be read as
// part of it: "/A 1" needs the blank, "(a)1" does not.
bool ends_with_delimiter(const Object& o) {
  return begins_with_delimiter(o) && o.kind() != Object::Kind::Name;
}

// One unit of pending output. `type` decides what `p` is cast back to, so the two must agree. `p`
// is not owned: the tree being written has to stay alive and unchanged until the run ends. `text`
// is used by Text and Key pieces and views string literals here.
struct Piece {
  enum class Type { Object, Array, Dictionary, Key, Text, StreamData } type;
  const void* p = nullptr;
  std::uint32_t level = 0;
  std::string_view text{};
};

// The stack gives back the last piece first, so each container puts its opening bracket at once
// and then pushes the rest in reverse: closing bracket, last element, and so on to the first.
class Writer {
 public:
  explicit Writer(RenderOut& out) : out_(out) {}

  Result<void> run(Piece first) {
    stack_.push_back(first);
    while (!stack_.empty()) {
      // The piece is copied and popped before it is written, because writing may push more pieces
      // and move the stack's storage.
      const Piece piece = stack_.back();
      stack_.pop_back();
      // A failure ends the run at once; what was already put in the output stays there.
      if (Result<void> r = write(piece); !r) return r;
      if (Result<void> r = out_.maybe_flush(); !r) return r;
    }
    return ok();
  }

 private:
  Result<void> write(const Piece& piece) {
    switch (piece.type) {
      case Piece::Type::Object:
        return object(*static_cast<const Object*>(piece.p), piece.level);
      case Piece::Type::Array:
        array(*static_cast<const Array*>(piece.p), piece.level);
        return ok();
      case Piece::Type::Dictionary:
        dictionary(*static_cast<const Dictionary*>(piece.p), piece.level);
        return ok();
      case Piece::Type::Key:
        static_cast<const Name*>(piece.p)->render_append(out_.buffer());
        out_.put(piece.text);
        return ok();
      case Piece::Type::Text:
        out_.put(piece.text);
        return ok();
      case Piece::Type::StreamData:
        return stream_data(*static_cast<const Stream*>(piece.p));
    }
    return ok();
  }

  // Scalars go straight to the buffer. An array or dictionary only puts its opening bracket here
  // and leaves its contents on the stack for the loop in `run`.
  Result<void> object(const Object& o, std::uint32_t level) {
    switch (o.kind()) {
      case Object::Kind::Name:
        o.as_name()->render_append(out_.buffer());
        break;
      case Object::Kind::HexString:
        append_hex_string(o.as_hex_string()->s, out_);
        break;
      case Object::Kind::ParensString:
        ParensString::render_bytes(o.as_parens_string()->s, out_);
        break;
      case Object::Kind::Null:
        out_.put("null");
        break;
      case Object::Kind::True:
        out_.put("true");
        break;
      case Object::Kind::False:
        out_.put("false");
        break;
      case Object::Kind::Number:
        format_number(*o.as_number_with_form(), out_.buffer());
        break;
      case Object::Kind::Array:
        array(*o.as_array(), level);
        break;
      case Object::Kind::Ref: {
        const Id id = *o.as_ref();
        std::string& buf = out_.buffer();
        buf += std::to_string(id.index);
        buf += ' ';
        buf += std::to_string(id.generation);
        buf += " R";
        break;
      }
      case Object::Kind::Dictionary:
        dictionary(*o.as_dictionary(), level);
        break;
      case Object::Kind::Stream:
        // Pushed before the dictionary's pieces so that it is popped after them: the data must
        // follow the closing ">>". The dictionary is laid out at level 0 however deep the stream
        // sits.
        stack_.push_back({Piece::Type::StreamData, o.as_stream()});
        dictionary(o.as_stream()->dictionary, 0);
        break;
    }
    return ok();
  }

  // Level 0 puts each element on its own line; deeper levels use a blank only where two tokens
  // would run together. The elements 1, 2, /A, /B give "[1 2/A/B]" at level 1.
  void array(const Array& a, std::uint32_t level) {
    out_.put('[');
    stack_.push_back({Piece::Type::Text, nullptr, 0, "]"});
    // Counting down with `i-- > 0` keeps the unsigned index from wrapping below zero; an empty
    // array pushes no elements and comes out as "[]".
    for (std::size_t i = a.size(); i-- > 0;) {
      stack_.push_back({Piece::Type::Object, &a[i], level + 1});
      // Nothing separates the first element from the bracket. For the others the separator is
      // pushed after the element, so it comes out before it.
      if (i == 0) continue;
      if (level == 0) {
        stack_.push_back({Piece::Type::Text, nullptr, 0, "\n"});
      } else if (!ends_with_delimiter(a[i - 1]) && !begins_with_delimiter(a[i])) {
        stack_.push_back({Piece::Type::Text, nullptr, 0, " "});
      }
    }
  }

  // At level 0 the entries stand on separate lines, otherwise they follow each other directly,
  // since the next key's "/" ends the value before it: "<</Count 3/Type/Page>>".
  void dictionary(const Dictionary& d, std::uint32_t level) {
    out_.put("<<");
    stack_.push_back({Piece::Type::Text, nullptr, 0, ">>"});
    const auto& entries = d.entries();
    for (std::size_t i = entries.size(); i-- > 0;) {
      const Object& value = entries[i].second;
      // The value goes on the stack before its key, so the key is popped and written first. The
      // blank travels with the key, as it depends on how the value begins.
      stack_.push_back({Piece::Type::Object, &value, level + 1});
      const std::string_view blank = begins_with_delimiter(value) ? "" : " ";
      stack_.push_back({Piece::Type::Key, &entries[i].first, 0, blank});
      if (level == 0 && i > 0) stack_.push_back({Piece::Type::Text, nullptr, 0, "\n"});
    }
  }

  Result<void> stream_data(const Stream& s) { return render_stream_data(s.source, out_); }

  RenderOut& out_;
  std::vector<Piece> stack_;
};

}  // namespace

Result<void> Object::render_to(RenderOut& out, std::uint32_t level) const {
  // Scalars need no stack.
  if (kind() == Kind::Number) {
    format_number(*as_number_with_form(), out.buffer());
    return ok();
  }
  if (kind() == Kind::Name) {
    as_name()->render_append(out.buffer());
    return ok();
  }
  // `level` sets only the layout of the outermost container; 0 asks for line breaks, and its
  // children get level + 1.
  return Writer(out).run({Piece::Type::Object, this, level});
}

Result<void> Object::render(ByteSink& sink, std::uint32_t level) const {
  return render_through(sink, [&](RenderOut& out) { return render_to(out, level); });
}

Result<void> Object::render_append(std::string& out, std::uint32_t level) const {
  RenderOut o(out);
  return render_to(o, level);
}

// Stream data are replaced by a fixed word, so a stream can be shown even while its data are still
// in a file.
std::string Object::fmt_display() const {
  if (const Stream* s = as_stream()) {
    return s->dictionary.fmt_display() + "\nstream\nyadayada\nendstream";
  }
  std::string bytes;
  // Reached, for example, by an array that directly holds a stream whose data cannot be rendered.
  if (!render_append(bytes)) return "<unrenderable>";
  std::string text;
  display_bytes(bytes, text);
  return text;
}

Result<void> Array::render_to(RenderOut& out, std::uint32_t level) const {
  return Writer(out).run({Piece::Type::Array, this, level});
}

Result<void> Array::render(ByteSink& sink, std::uint32_t level) const {
  return render_through(sink, [&](RenderOut& out) { return render_to(out, level); });
}

Result<void> Dictionary::render_to(RenderOut& out, std::uint32_t level) const {
  return Writer(out).run({Piece::Type::Dictionary, this, level});
}

Result<void> Dictionary::render(ByteSink& sink, std::uint32_t level) const {
  return render_through(sink, [&](RenderOut& out) { return render_to(out, level); });
}

// Writes the same bytes as a stream met inside the Writer: dictionary at level 0, then the framed
// data.
Result<void> Stream::render_to(RenderOut& out) const {
  if (Result<void> r = dictionary.render_to(out, 0); !r) return r;
  return render_stream_data(source, out);
}

namespace {

// Hands each piece read from another file on as stream data.
class LargePieces final : public ByteSink {
 public:
  explicit LargePieces(RenderOut& out) : out_(out) {}
  Result<void> write(std::string_view bytes) override { return out_.put_large(bytes); }

 private:
  RenderOut& out_;
};

}  // namespace

// Data in another file are copied through in pieces, data in memory are put in one go, and any
// other source is an error. That error comes before the framing, but callers have already written
// the dictionary by then.
Result<void> render_stream_data(const StreamSource& source, RenderOut& out) {
  if (const StreamSource::Elsewhere* at = source.as_elsewhere()) {
    return frame_stream_data(out, [&](RenderOut& o) -> Result<void> {
      LargePieces pieces(o);
      return at->file->copy(at->offset, at->length, at->framed, pieces);
    });
  }
  const StreamSource::InMemory* data = source.as_memory();
  if (data == nullptr) return Error::io(ErrorKind::InvalidData, "cannot render file streams");
  return frame_stream_data(out, [&](RenderOut& o) { return o.put_large(data->bytes); });
}

}  // namespace corvel::cos
