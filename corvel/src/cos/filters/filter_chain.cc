#include <algorithm>
#include <span>
#include <string>

#include "cos/objects/object_debug.h"
#include "cos/syntax/parser.h"
#include "cos/lookup/resolver.h"
#include "cos/filters/stream.h"
#include "lexing/char_class.h"
#include "logging/log.h"
#include "lexing/parse_state.h"

namespace corvel::cos {
namespace {

constexpr std::string_view kChainTarget = "corvel::cos::stream";
// An object stream is decoded in pieces from 512 bytes doubling up to 64 KiB:
// a decoder that fails loses the bytes of the failing read, and small first
// pieces keep that loss small in short streams.
constexpr std::size_t kFirstObjectStreamPiece = 512;
constexpr std::size_t kMaxObjectStreamPiece = 64 * 1024;

Error too_many_filters(std::size_t count) {
  return Error::io(ErrorKind::InvalidData, "/Filter has " + std::to_string(count) +
                                               " entries; at most " + std::to_string(kMaxFilters) +
                                               " are decoded");
}

// Decode parameters of each filter; a bad entry only costs a warning and the
// defaults, as decoding often still works.
std::vector<DecodeParms> read_parms(const Resolver& resolver, const Dictionary& dictionary) {
  const Object* entry = dictionary.get("DecodeParms");
  if (entry == nullptr || entry->is_null()) return {};
  // Writers do store /DecodeParms as an indirect object; follow it.
  Object resolved;
  if (entry->as_ref()) {
    auto r = resolver.resolve(*entry);
    if (!r) {
      logging::warn(kChainTarget, "cannot resolve /DecodeParms: " + r.error().render());
      return {};
    }
    resolved = std::move(*r);
    entry = &resolved;
    if (entry->is_null()) return {};
  }
  if (const Dictionary* d = entry->as_dictionary()) {
    return {DecodeParms::from_dictionary(resolver, *d)};
  }
  if (const Array* a = entry->as_array()) {
    std::vector<DecodeParms> parms;
    parms.reserve(std::min(a->size(), kMaxFilters));
    for (const Object& element : *a) {
      if (parms.size() == kMaxFilters) break;  // parameters past the filters are unused
      parms.push_back(DecodeParms::from_object(resolver, element).value_or(DecodeParms{}));
    }
    return parms;
  }
  logging::warn(kChainTarget, "expected /DecodeParms to be an array or dictionary, found " +
                                  object_debug(*entry));
  return {};
}

}  // namespace

Result<FilterChain> parse_filter_chain(const Resolver& resolver, const Dictionary& dictionary) {
  FilterChain chain;
  chain.parms = read_parms(resolver, dictionary);
  const Object* entry = dictionary.get("Filter");
  if (entry == nullptr) return chain;
  auto filter = resolver.resolve(*entry);
  if (!filter) return std::move(filter).error();
  if (Array* list = filter->as_array()) {
    if (list->size() > kMaxFilters) return too_many_filters(list->size());
    for (Object& element : *list) {
      auto one = resolver.resolve(std::move(element));
      if (!one) return std::move(one).error();
      chain.filters.push_back(std::move(*one));
    }
    return chain;
  }
  chain.filters.push_back(std::move(*filter));
  return chain;
}

Result<void> build_filter_chain(const FilterChain& chain, DecoderStack& stack) {
  if (chain.filters.size() > kMaxFilters) return too_many_filters(chain.filters.size());
  for (std::size_t i = 0; i < chain.filters.size(); ++i) {
    const Object& filter = chain.filters[i];
    if (filter.is_null()) continue;
    const DecodeParms parms = i < chain.parms.size() ? chain.parms[i] : DecodeParms{};
    const Name* name = filter.as_name();
    if (name == nullptr) {
      const std::string shown = object_debug(filter);
      logging::error(kChainTarget, "Bad /Filter /" + shown);
      return Error::io(ErrorKind::InvalidData, "Bad /Filter " + shown);
    }
    auto kind = filter_kind_from_name(name->as_bytes());
    if (!kind) return std::move(kind).error();
    auto pushed = stack.push(*kind, parms);
    if (!pushed) return pushed;
  }
  return ok();
}

Result<void> decode_stream_with(const FilterChain& chain, ByteSource& raw,
                                const PieceConsumer& consumer) {
  DecoderStack stack(raw);
  auto built = build_filter_chain(chain, stack);
  if (!built) return built;
  return drain_to(stack.top(), consumer);
}

std::string object_stream_label(Id id) { return "object stream " + id.to_string(); }

// The bytes are kept, so that a member can be parsed again on its own later
// without decoding the stream again.
namespace {

// A header of object numbers and offsets holds digits, blanks and comments
// only; anything else means /First does not mark the end of a header.
bool is_plain_header(std::string_view header) {
  bool in_comment = false;
  for (char c : header) {
    const auto byte = static_cast<unsigned char>(c);
    if (in_comment) {
      in_comment = byte != '\n' && byte != '\r';
      continue;
    }
    if (byte == '%') {
      in_comment = true;
      continue;
    }
    if (!(byte >= '0' && byte <= '9') && !is_whitespace(byte)) return false;
  }
  return true;
}

}  // namespace

void parse_object_stream(DecodedObjectStream& decoded, Id id,
                         std::optional<std::uint64_t> header_end) {
  const std::string label = object_stream_label(id);
  const std::string_view data(decoded.data);
  decoded.items.clear();
  decoded.spans.clear();
  decoded.header_items.reset();
  decoded.objects_begin = 0;
  if (header_end && *header_end <= data.size() &&
      is_plain_header(data.substr(0, static_cast<std::size_t>(*header_end)))) {
    const auto split = static_cast<std::size_t>(*header_end);
    ParseState header(data.substr(0, split), label);
    decoded.items = parse_object_list(header, &decoded.spans);
    decoded.header_items = decoded.items.size();
    decoded.objects_begin = split;
    return;
  }
  ParseState state(data, label);
  decoded.items = parse_object_list(state, &decoded.spans);
}

Result<DecodedObjectStream> decode_object_stream(const FilterChain& chain, ByteSource& raw, Id id,
                                                 std::optional<std::uint64_t> header_end) {
  DecoderStack stack(raw);
  auto built = build_filter_chain(chain, stack);
  if (!built) return std::move(built).error();
  DecodedObjectStream out;
  const std::string label = object_stream_label(id);
  std::size_t piece = kFirstObjectStreamPiece;
  for (;;) {
    const std::size_t had = out.data.size();
    out.data.resize(had + piece);
    auto n = stack.top().read(std::span<char>(out.data.data() + had, piece));
    out.data.resize(had + (n ? *n : 0));
    if (!n) {
      logging::error(kChainTarget,
                     label + ":" + std::to_string(had) + ": Read failed. " + n.error().render());
      break;
    }
    if (*n == 0) break;
    piece = std::min(piece * 2, kMaxObjectStreamPiece);
  }
  parse_object_stream(out, id, header_end);
  return out;
}

}  // namespace corvel::cos
