// Opening a document: the header, the last "startxref" and the chain of
// cross-reference sections. No object is read until it is asked for.

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "cos/document/document.h"
#include "cos/objects/object_numbers.h"
#include "cos/syntax/parser.h"
#include "cos/store/xref_read.h"
#include "logging/log.h"
#include "lexing/parse_state.h"
#include "bytes/reverse_reader.h"
#include "numbers/saturate.h"

namespace corvel::cos {

namespace {

constexpr std::string_view kOpenLog = "corvel::cos::doc";

struct Chain {
  XrefSections sections;
  bool repaired = false;
  Dictionary trailer;
  // Why an older section could not be followed: the objects it lists must
  // be found by scanning the file.
  std::optional<Error> damage;
  // The sections read before the chain broke, which are newer than what
  // could not be followed.
  std::size_t intact = 0;
  // Where a /Prev named a section the chain had passed: the chain turned
  // back there, so older sections it should have led to may be hidden.
  std::optional<std::uint64_t> turned_back;
};

Result<std::uint64_t> seek_to(BufferedReader& reader, std::uint64_t base, std::uint64_t offset) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (offset > kMax - std::min(base, kMax)) {
    return Error::io(ErrorKind::InvalidInput,
                     "cross-reference offset " + std::to_string(offset) + " lies beyond any file");
  }
  return reader.seek(SeekFrom::Start, static_cast<std::int64_t>(base + offset));
}

std::optional<std::uint64_t> offset_entry(const Dictionary& trailer, std::string_view key) {
  const Object* value = trailer.get(key);
  if (value == nullptr) return std::nullopt;
  auto n = value->as_number();
  if (!n) return std::nullopt;
  return saturating_cast<std::uint64_t>(*n);
}

// The links a section gives the chain: its /Prev and, for a table, its
// /XRefStm. The dictionary of a cross-reference stream may hold /XRefStm
// too, but only a hybrid file's table can name a stream that way.
struct SectionLinks {
  std::optional<std::uint64_t> prev;
  std::optional<std::uint64_t> xref_stm;
};

SectionLinks links_of(const XrefSectionRead& read) {
  SectionLinks links{offset_entry(read.trailer, "Prev"), std::nullopt};
  if (read.section->is_table()) links.xref_stm = offset_entry(read.trailer, "XRefStm");
  return links;
}

// The chain is what the common readers follow: from the newest section
// along each trailer's /Prev; a table's trailer may name with /XRefStm a
// stream whose entries come right after the table's and before those of
// its /Prev. That stream's own /Prev and /XRefStm are no links: a hybrid
// file's stream points back to whatever its writer saw, which may be a
// section the chain has left behind.
//
// Each section is read once: one that is named again (a stream that several
// updates name with /XRefStm, a section that names itself) has said what it
// lists. A /Prev to a section read so far only through /XRefStm goes on
// from that section's links, as the chain reaches it for the first time. A /Prev
// back to a section of the chain ends it: the chain turned back, and the
// sections behind it, if any, are looked for only when an object that no
// section lists is asked for. Only a link that leads to no section breaks
// the chain: it hides the objects of the sections behind it, so the chain
// records the damage, and how many sections were read before it. An object
// numbered beyond what an Id keeps refuses the file.
Result<Chain> read_xref_chain(BufferedReader& reader, const std::string& label,
                              std::uint64_t header_offset, std::uint64_t startxref) {
  Chain chain;
  auto first = read_xref_section(reader, label);
  if (!first) {
    return std::move(first).error().context("Reading the cross-reference section at offset " +
                                            std::to_string(startxref));
  }
  SectionLinks links = links_of(*first);
  chain.sections.push_back(std::move(first->section));
  chain.trailer = std::move(first->trailer);
  // Every offset read, or tried, and the links of those read only through
  // /XRefStm, which the chain may still reach through a /Prev.
  std::set<std::uint64_t> read{startxref};
  std::map<std::uint64_t, SectionLinks> named_by_xref_stm;
  // The offsets the chain went through along /Prev.
  std::set<std::uint64_t> followed{startxref};
  // The section at `offset`, or none where it cannot be read: that breaks
  // the chain. An error refuses the file.
  auto read_at = [&](std::uint64_t offset) -> Result<std::optional<XrefSectionRead>> {
    read.insert(offset);
    Result<XrefSectionRead> section = [&]() -> Result<XrefSectionRead> {
      auto moved = seek_to(reader, header_offset, offset);
      if (!moved) return std::move(moved).error();
      return read_xref_section(reader, label);
    }();
    if (section) return std::optional<XrefSectionRead>(std::move(*section));
    Error error = std::move(section).error().context(
        "Reading the cross-reference section at offset " + std::to_string(offset));
    if (is_object_number_beyond(error)) return error;
    logging::warn(kOpenLog,
                  label + ": an older cross-reference section cannot be read: " + error.render());
    if (!chain.damage) {
      chain.damage = std::move(error);
      chain.intact = chain.sections.size();
    }
    return std::optional<XrefSectionRead>();
  };
  auto named_again = [&](std::uint64_t offset) {
    logging::trace(kOpenLog, label + ": cross-reference section at " + std::to_string(offset) +
                                 " is named again; it is read once");
  };
  while (true) {
    if (links.xref_stm && read.contains(*links.xref_stm)) {
      named_again(*links.xref_stm);
    } else if (links.xref_stm) {
      Result<std::optional<XrefSectionRead>> stream = read_at(*links.xref_stm);
      if (!stream) return std::move(stream).error();
      if (*stream) {
        named_by_xref_stm.emplace(*links.xref_stm, links_of(**stream));
        chain.sections.push_back(std::move((*stream)->section));
      }
    }
    if (!links.prev) break;
    const std::uint64_t prev = *links.prev;
    if (!followed.insert(prev).second) {
      chain.turned_back = prev;
      named_again(prev);
      break;
    }
    if (read.contains(prev)) {
      const auto known = named_by_xref_stm.find(prev);
      // Not found: the section could not be read, which broke the chain.
      if (known == named_by_xref_stm.end()) break;
      named_again(prev);
      links = known->second;
      continue;
    }
    Result<std::optional<XrefSectionRead>> section = read_at(prev);
    if (!section) return std::move(section).error();
    if (!*section) break;
    links = links_of(**section);
    chain.sections.push_back(std::move((*section)->section));
  }
  repair_off_by_one_xref(chain.sections, chain.repaired);
  return chain;
}

}  // namespace

Result<std::uint64_t> find_startxref(BufferedReader& reader, const std::string& label) {
  auto found = rfind_in_file(reader, "startxref");
  if (!found) return std::move(found).error();
  if (!*found) return Error::io(ErrorKind::InvalidData, "Failed to find startxref.");
  auto moved = reader.seek(SeekFrom::Start, static_cast<std::int64_t>(**found));
  if (!moved) return std::move(moved).error();
  ParseState state(reader, label, **found);
  state.expect_keyword("startxref");
  state.skip_whitespace();
  auto value = parse_direct_object(state);
  if (value && value->integer) {
    if (auto n = value->object.as_number(); n && *n >= 0) return saturating_cast<std::uint64_t>(*n);
  }
  return Error::io(ErrorKind::InvalidData, state.fmt_context() + ": expect integer to follow startxref");
}

Result<Document> Document::open(const std::filesystem::path& path,
                                std::shared_ptr<logging::RepairTally> repairs) {
  auto file = FileReadWriteSeek::open_fallback_read_only(path);
  if (!file) return std::move(file).error();
  return from_file(std::move(*file), path, std::move(repairs));
}

Result<Document> Document::from_file(std::unique_ptr<FileReadWriteSeek> file,
                                     const std::filesystem::path& path,
                                     std::shared_ptr<logging::RepairTally> repairs) {
  return from_reader(std::move(file), path, std::move(repairs));
}

Result<Document> Document::from_reader(std::unique_ptr<ReadWriteSeek> source,
                                       const std::filesystem::path& path,
                                       std::shared_ptr<logging::RepairTally> repairs) {
  Document doc;
  doc.path_ = path;
  doc.label_ = path.string();
  doc.repairs_ = repairs ? std::move(repairs) : std::make_shared<logging::RepairTally>();
  const logging::RepairScope counted(doc.repairs_.get());
  // Why the file's own cross-reference data cannot be followed, if they
  // cannot: its objects are then found by scanning it.
  std::optional<Error> damage;
  {
    BufferedReader reader(*source, source->wants_buffering());
    auto moved = reader.seek(SeekFrom::Start, 0);
    if (!moved) return std::move(moved).error();
    if (auto header = parse_header(reader)) {
      doc.header_offset_ = header->offset;
      doc.version_ = PdfVersion{header->major, header->minor};
    }
    Result<Chain> chain = [&]() -> Result<Chain> {
      auto startxref = find_startxref(reader, doc.label_);
      if (!startxref) return std::move(startxref).error();
      doc.startxref_ = *startxref;
      auto at = seek_to(reader, doc.header_offset_, *startxref);
      if (!at) return std::move(at).error();
      return read_xref_chain(reader, doc.label_, doc.header_offset_, *startxref);
    }();
    if (chain) {
      doc.xref_sections_ = std::move(chain->sections);
      doc.xref_repaired_ = chain->repaired;
      doc.trailer_ = std::move(chain->trailer);
      damage = std::move(chain->damage);
      if (damage) doc.chain_intact_ = chain->intact;
      doc.chain_turned_back_ = chain->turned_back;
    } else if (is_object_number_beyond(chain.error())) {
      return std::move(chain).error();
    } else {
      damage = std::move(chain).error();
      logging::warn(kOpenLog,
                    doc.label_ + ": the cross-reference data cannot be read: " + damage->render());
      // The document was read from a file all the same (a start of 0 would
      // make a save write a new file's header into the update). No save
      // names an older section of a rebuilt file, so the value serves only
      // as that mark: the end of the file.
      auto end = reader.seek(SeekFrom::End, 0);
      if (!end) return std::move(end).error();
      doc.startxref_ = std::max<std::uint64_t>(1, *end - std::min(*end, doc.header_offset_));
    }
  }
  std::uint32_t max = 0;
  for (const auto& section : doc.xref_sections_) max = std::max(max, section->max_object_number());
  doc.numbers_exhausted_ = max == std::numeric_limits<std::uint32_t>::max();
  doc.next_object_number_ = doc.numbers_exhausted_ ? max : max + 1;
  doc.source_ = ReadWriteSeekBox(std::move(source));
  doc.has_input_ = true;
  if (Result<void> mended = doc.repair_after_open(std::move(damage)); !mended) {
    return std::move(mended).error();
  }
  return doc;
}

}  // namespace corvel::cos
