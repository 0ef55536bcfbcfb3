#include "cos/store/object_stream_members.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "cos/objects/object_numbers.h"
#include "cos/syntax/parser.h"
#include "logging/log.h"
#include "lexing/parse_state.h"
#include "numbers/saturate.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kObjectStreamLog = "corvel::cos::doc";

std::string stream_display(const Stream& stream) {
  return Object::from_stream(Stream{stream.dictionary, StreamSource::file(0)}).fmt_display();
}

// The refusal of a member numbered beyond what an Id keeps.
Error member_number_beyond(const Object& number, Id stream_id) {
  return object_number_beyond(number.fmt_display())
      .context("Reading the header of " + object_stream_label(stream_id));
}

using HeaderEntries = std::vector<std::pair<Id, std::uint64_t>>;

// The (number, offset) pairs of a header of /N pairs of whole numbers, or
// none when the header is not that.
Result<std::optional<HeaderEntries>> header_entries(const DecodedObjectStream& decoded,
                                                    const Stream& stream, Id stream_id) {
  if (!decoded.header_items) return std::optional<HeaderEntries>();
  const std::size_t count = *decoded.header_items;
  const Object* n = stream.dictionary.get("N");
  const std::optional<double> declared = n != nullptr ? n->as_number() : std::nullopt;
  if (count % 2 != 0 || !declared || *declared != static_cast<double>(count / 2)) {
    return std::optional<HeaderEntries>();
  }
  HeaderEntries entries;
  entries.reserve(count / 2);
  for (std::size_t i = 0; i < count; i += 2) {
    const double number = *decoded.items[i].as_number();  // whole numbers, checked by the parse
    const double offset = *decoded.items[i + 1].as_number();
    if (number > static_cast<double>(kMaxObjectNumber)) {
      return member_number_beyond(decoded.items[i], stream_id);
    }
    entries.emplace_back(Id{static_cast<std::uint32_t>(number), 0},
                         saturating_cast<std::uint64_t>(offset));
  }
  return std::optional<HeaderEntries>(std::move(entries));
}

// The members' Ids, from the number items of the first m / 3 pairs.
Result<std::vector<Id>> listed_member_ids(const std::vector<Object>& items, const Stream& stream,
                                          Id stream_id) {
  const std::size_t pairs = items.size() / 3;
  if (items.size() % 3 != 0) {
    logging::warn(kObjectStreamLog,
                  "header size doesn't match object count in " + stream_display(stream));
  }
  std::vector<Id> ids;
  for (std::size_t i = 0; i < pairs; ++i) {
    const Object& number = items[2 * i];
    const std::optional<double> n = number.as_number();
    if (n && *n > static_cast<double>(kMaxObjectNumber)) {
      return member_number_beyond(number, stream_id);
    }
    // A number that is no whole number is no object's, and no other
    // object's either.
    if (n && *n >= 0 && *n == std::floor(*n)) {
      ids.push_back(Id{static_cast<std::uint32_t>(*n), 0});
      continue;
    }
    logging::warn(kObjectStreamLog, "invalid object number " + number.fmt_display() + " in " +
                                        stream_display(stream));
  }
  // Member k is item 2 * pairs + k; Ids without an object name nothing.
  ids.resize(std::min(ids.size(), items.size() - 2 * pairs));
  return ids;
}

// Each member read from its own offset after /First; an offset past the
// data gives a member with nothing to read.
void place_by_header(HeldObjectStream& held, const DecodedObjectStream& decoded,
                     const std::vector<std::pair<Id, std::uint64_t>>& entries, Id stream_id) {
  const std::uint64_t size = decoded.data.size();
  held.ids.reserve(entries.size());
  held.spans.reserve(entries.size());
  bool warned = false;
  for (const auto& [id, offset] : entries) {
    const std::uint64_t begin = saturating_add(decoded.objects_begin, offset);
    held.ids.push_back(id);
    if (begin >= size) {
      if (!warned) {
        logging::warn(kObjectStreamLog, object_stream_label(stream_id) + ": offset " +
                                            std::to_string(offset) + " of object " +
                                            id.to_string() + " lies past the data");
        warned = true;
      }
      held.spans.push_back(ByteSpan{size, size});
      continue;
    }
    held.spans.push_back(ByteSpan{begin, ByteSpan::kToTheEnd});
  }
}

}  // namespace

Result<HeldObjectStream> split_object_stream(DecodedObjectStream decoded, const Stream& stream,
                                             Id stream_id) {
  HeldObjectStream held;
  auto entries = header_entries(decoded, stream, stream_id);
  if (!entries) return std::move(entries).error();
  if (*entries) {
    place_by_header(held, decoded, **entries, stream_id);
  } else {
    // No usable header before /First: the data are one list.
    if (decoded.header_items) parse_object_stream(decoded, stream_id, std::nullopt);
    auto ids = listed_member_ids(decoded.items, stream, stream_id);
    if (!ids) return std::move(ids).error();
    held.ids = std::move(*ids);
    const std::size_t first = (decoded.items.size() / 3) * 2;
    held.spans.assign(decoded.spans.begin() + static_cast<std::ptrdiff_t>(first),
                      decoded.spans.begin() + static_cast<std::ptrdiff_t>(first + held.ids.size()));
  }
  held.data = std::move(decoded.data);
  held.index_numbers();
  return held;
}

Object read_member(const HeldObjectStream& held, std::uint32_t position) {
  if (position >= held.spans.size()) return Object();
  const ByteSpan span = held.spans[position];
  const std::uint64_t begin = std::min<std::uint64_t>(span.begin, held.data.size());
  const std::uint64_t end = std::min<std::uint64_t>(span.end, held.data.size());
  if (end <= begin) return Object();
  const std::string_view bytes = std::string_view(held.data).substr(begin, end - begin);
  ParseState state(bytes, object_stream_label(Id{held.number, 0}), begin);
  std::optional<Object> object = parse_first_object(state);
  return object ? std::move(*object) : Object();
}

}  // namespace corvel::cos
