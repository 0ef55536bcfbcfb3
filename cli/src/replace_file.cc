/*
 * Replaces a file in one step: replace_file first refuses a target that is one of the kept files,
 * then has write_new_file run the callback on a buffer over a new sibling file, and renames that
 * over the target. A failure in writing or renaming leads to remove_partial_file.
 */
#include "replace_file.h"

#include <system_error>

#include "cos/store/readwriteseek.h"
#include "cos/write/update_writer.h"
#include "random_name.h"
#include "savedance.h"

namespace cli {
namespace {

// Writes into the new file.
class FileSink final : public corvel::ByteSink {
 public:
  explicit FileSink(corvel::cos::FileReadWriteSeek& file) : file_(file) {}
  corvel::Result<void> write(std::string_view bytes) override { return file_.write(bytes); }

 private:
  corvel::cos::FileReadWriteSeek& file_;
};

corvel::Result<void> write_new_file(const std::filesystem::path& path, const WriteContents& write) {
  auto file = corvel::cos::FileReadWriteSeek::create_new(path);
  if (!file) return std::move(file).error();
  FileSink sink(**file);
  corvel::cos::UpdateWriter buffered(sink, 0);
  corvel::Result<void> written = write(buffered);
  // Flushed even when `write` failed, though the callback's error is then the one returned. Bytes
  // still buffered can fail here, so success needs both results.
  corvel::Result<void> flushed = buffered.flush();
  if (!written) return written;
  return flushed;
}

}  // namespace

corvel::Result<void> refuse_kept_file(const std::filesystem::path& target,
                                      std::span<const std::filesystem::path> keep) {
  for (const std::filesystem::path& kept : keep) {
    std::error_code ec;
    // Links are followed, so another name for a kept file counts too. With `ec`, a target that
    // does not exist yet gives false instead of an exception.
    if (std::filesystem::equivalent(target, kept, ec)) {
      return corvel::Error::io(corvel::ErrorKind::AlreadyExists,
                               "Not writing " + corvel::path_display(target) +
                                   ": it is the same file as " + corvel::path_display(kept));
    }
  }
  return corvel::ok();
}

corvel::Result<void> replace_file(const std::filesystem::path& target,
                                  std::span<const std::filesystem::path> keep,
                                  const WriteContents& write) {
  if (auto refused = refuse_kept_file(target, keep); !refused) return refused;
  const RandomName random_name;
  const std::filesystem::path temp =
      corvel::temp_sibling_path(target, [&](std::size_t length) { return random_name(length); });
  corvel::Result<void> written = write_new_file(temp, write);
  if (written) written = corvel::rename_over(temp, target);
  if (!written) corvel::remove_partial_file(temp);
  return written;
}

}  // namespace cli
