#pragma once
// Writing the files a command makes beside its outputs (the manifest, the JDF
// cutting files): the bytes go into a new file beside the target, which is
// renamed to the target only once complete, so a failed write leaves the
// old file (or none) and never a partial one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "bytes/byte_io.h"
#include "errors/result.h"
#include "files/new_file.h"
#include "system/kept_files.h"

namespace cli {

// True when something (a file, a folder, a link, also one to nothing) has
// the name `path`.
bool path_is_taken(const std::filesystem::path& path);

// The same file, or, when one of them does not exist yet, the same real_name
// (the same name in the same real folder).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);
bool same_as_any(const std::filesystem::path& path, std::span<const std::filesystem::path> others);

// The error "Not writing T: a file of that name exists" when `target` is taken.
corvel::Result<void> refuse_existing(const std::filesystem::path& target);

// Nothing when `target` is none of `keep`. When it is the same file as a kept
// one, K, the error names both files' roles where both have one (`role` is
// the target's): "Not writing T: the input and the output are both T", or,
// spelled differently, "Not writing T: the input and the output are the
// same file, K and T"; without roles "Not writing T: it is the same file as K".
corvel::Result<void> refuse_kept_file(const std::filesystem::path& target, const KeptFiles& keep,
                                      std::string_view role = {});
// The same with `target` looked up once (KeptFiles::probe) for several lists.
corvel::Result<void> refuse_kept_file(const std::filesystem::path& target, const KeptFiles& keep,
                                      std::string_view role, const KeptFiles::Probe& probe);

// The file that writing to `target` replaces: `target` itself when it is a
// regular file or does not exist, the regular file it names when it is a
// symbolic link (the link stays). Refused: the same file as one of `keep`,
// and a target that is not a regular file (a device, a FIFO, a folder, a
// link to one of them or to nothing), which replacing would destroy.
corvel::Result<std::filesystem::path> writable_target(const std::filesystem::path& target,
                                                      const KeptFiles& keep);

// Gives the complete file `from` the name `to`, which must be free: a file
// at `to` is never replaced (the error is "Create new file <to>" and the
// system's).
corvel::Result<void> move_to_new_name(const std::filesystem::path& from,
                                      const std::filesystem::path& to);

using WriteContents = corvel::WriteContents;

// How a file made beside its target takes the target's name.
enum class FinalName : std::uint8_t {
  New,        // only while nothing has the name (move_to_new_name)
  Replacing,  // over the file there
};

// Makes the file `target` through a fresh sibling, which `fill` writes
// whole (given its path) and which then takes the name `target` as `final`
// says. The sibling is removed on failure and when a signal ends the
// program, so no partial file is ever left.
corvel::Result<void> write_via_sibling(
    const std::filesystem::path& target, FinalName final,
    const std::function<corvel::Result<void>(const std::filesystem::path&)>& fill);

// Makes the new file `target` from what `write` produces, whole or not at
// all: the bytes go into a file without a name in target's folder, which
// takes the name `target` once complete and only while nothing has it. A
// file at `target` is never replaced (the error is "Create new file
// <target>" and the system's), and nothing is left behind by a failure or
// by the program ending in any way, since a file without a name goes with
// it. Where the folder's file system makes no such files (or the system
// has no /proc to name one by), the bytes go into a file beside `target`
// (write_via_sibling, FinalName::New). Gives the file made.
corvel::Result<FileId> make_new_file(const std::filesystem::path& target,
                                     const WriteContents& write);

// Writes what `write` produces to the new file `target` (make_new_file):
// refused with refuse_existing's error when the name is taken, also by a
// file that takes it while it is written.
corvel::Result<void> create_new_file(const std::filesystem::path& target,
                                     const WriteContents& write);

// Writes what `write` produces to the writable target of `target` (above),
// replacing the file there; a refused target is left untouched. The file
// being written is removed when the program is ended by a signal.
corvel::Result<void> replace_file(const std::filesystem::path& target, const KeptFiles& keep,
                                  const WriteContents& write);

}  // namespace cli
