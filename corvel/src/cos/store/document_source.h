#pragma once
// The source a document reads its objects from (and an in-place save writes
// to): a file or a buffer in memory behind one interface, the holder that
// lends it out to one operation at a time, and the buffered reader put in
// front of it.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cos/objects/object.h"
#include "cos/store/file_handle.h"
#include "errors/result.h"
#include "bytes/seekable_source.h"

namespace corvel::cos {

// Writes go where the position stands, and a save's output can be one.
class ReadWriteSeek : public SeekableSource, public ByteSink {
 public:
  virtual Result<void> flush() = 0;
  // Cuts the source back to `length` bytes (a failed append is undone so).
  virtual Result<void> truncate(std::uint64_t length) = 0;
  // Whether readers should put a buffer in front (files: yes; memory: no).
  virtual bool wants_buffering() const = 0;
  // The same bytes for stream data copied into other documents, read at
  // their save through a handle of their own, under `name` in errors; null
  // where the source cannot be shared so (memory), and the data are to be
  // loaded instead.
  virtual Result<std::shared_ptr<const StreamDataFile>> share_stream_data(std::string name) {
    (void)name;
    return std::shared_ptr<const StreamDataFile>();
  }
  // Fails, naming the file `name`, when this is a file read as it is that
  // is no longer the file that was opened (cut, grown, rewritten, replaced
  // under its name); a file this program writes, and memory, always pass.
  virtual Result<void> check_unchanged(const std::string& name) const {
    (void)name;
    return ok();
  }
};

// An open file, closed when the value and every copy of its streams are
// dropped. Reads go through a window of the file kept in memory, so that
// reading many small objects near one another costs neither a system call
// nor a seek each. A regular file opened for reading only is one of the
// process's reopenable inputs (FileHandle): it may be closed while unused
// and is opened again by its name, and refused if changed, when read again.
class FileReadWriteSeek final : public ReadWriteSeek {
 public:
  // For reading and writing (neither created nor truncated).
  static Result<std::unique_ptr<FileReadWriteSeek>> open_read_write(
      const std::filesystem::path& path);
  static Result<std::unique_ptr<FileReadWriteSeek>> open_read_only(
      const std::filesystem::path& path);
  // Read-write when allowed, else read-only; the error is the read-only one.
  static Result<std::unique_ptr<FileReadWriteSeek>> open_fallback_read_only(
      const std::filesystem::path& path);
  // Exclusive creation for reading and writing.
  static Result<std::unique_ptr<FileReadWriteSeek>> create_new(const std::filesystem::path& path);
  // A file without a name in `folder`, for reading and writing: no other
  // program finds it, and it is gone once closed, however the program ends.
  static Result<std::unique_ptr<FileReadWriteSeek>> create_unnamed(
      const std::filesystem::path& folder);

  ~FileReadWriteSeek() override;
  FileReadWriteSeek(const FileReadWriteSeek&) = delete;
  FileReadWriteSeek& operator=(const FileReadWriteSeek&) = delete;

  Result<std::size_t> read(std::span<char> buf) override;
  Result<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override;
  Result<void> write(std::string_view bytes) override;
  Result<void> flush() override;
  Result<void> truncate(std::uint64_t length) override;
  bool wants_buffering() const override { return true; }
  // Checked against the file as it was opened (an input read as it is);
  // the file as it stands now for one this program writes.
  Result<std::shared_ptr<const StreamDataFile>> share_stream_data(std::string name) override;
  Result<void> check_unchanged(const std::string& name) const override;

 private:
  // Large enough to hold the neighbours of most objects; small enough that
  // a jump to another part of the file wastes little.
  static constexpr std::size_t kWindowSize = 65536;

  FileReadWriteSeek(std::shared_ptr<FileHandle> handle, std::string name)
      : handle_(std::move(handle)), name_(std::move(name)) {}
  static Result<std::unique_ptr<FileReadWriteSeek>> open_with(const std::filesystem::path& path,
                                                              int flags);
  // A file that exists, opened with `flags`, with its identity as opened.
  static Result<std::unique_ptr<FileReadWriteSeek>> open_existing(
      const std::filesystem::path& path, int flags);
  // `file` with its identity as opened (a reopenable input's, as first read).
  static Result<std::unique_ptr<FileReadWriteSeek>> as_opened(
      std::unique_ptr<FileReadWriteSeek> file);

  std::shared_ptr<FileHandle> handle_;
  // The file's name in the refusal of a reopened input that changed.
  std::string name_;
  // The file as it was opened, for a file that is read as it is; dropped
  // once this handle writes to it.
  std::optional<FileIdentity> opened_;
  std::uint64_t pos_ = 0;
};

// A byte buffer with a position; writes overwrite and extend it.
class MemoryReadWriteSeek final : public ReadWriteSeek {
 public:
  MemoryReadWriteSeek() = default;
  explicit MemoryReadWriteSeek(std::string data) : data_(std::move(data)) {}

  Result<std::size_t> read(std::span<char> buf) override;
  Result<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override;
  Result<void> write(std::string_view bytes) override;
  Result<void> flush() override { return ok(); }
  Result<void> truncate(std::uint64_t length) override;
  bool wants_buffering() const override { return false; }

  const std::string& data() const { return data_; }

 private:
  std::string data_;
  std::uint64_t pos_ = 0;
};

// Lends the document's source to one operation at a time. Taking it twice or
// refilling it twice is a broken invariant and stops the program.
class ReadWriteSeekBox {
 public:
  ReadWriteSeekBox() = default;  // Empty
  explicit ReadWriteSeekBox(std::unique_ptr<ReadWriteSeek> source);

  std::unique_ptr<ReadWriteSeek> take(const char* label);
  void refill(std::unique_ptr<ReadWriteSeek> source);
  bool is_full() const { return state_.index() == 1; }
  bool is_empty() const { return state_.index() == 0; }

 private:
  struct Empty {};
  struct Taken {
    const char* label;
  };
  std::variant<Empty, std::unique_ptr<ReadWriteSeek>, Taken> state_;
};

// Takes the source from a box and puts it back when the scope ends, on every
// path out of an operation.
class TakenSource {
 public:
  TakenSource(ReadWriteSeekBox& box, const char* label) : box_(box), source_(box.take(label)) {}
  ~TakenSource() { box_.refill(std::move(source_)); }
  TakenSource(const TakenSource&) = delete;
  TakenSource& operator=(const TakenSource&) = delete;
  ReadWriteSeek& operator*() { return *source_; }
  ReadWriteSeek* operator->() { return source_.get(); }

 private:
  ReadWriteSeekBox& box_;
  std::unique_ptr<ReadWriteSeek> source_;
};

// A read buffer in front of a source (no capacity when the source does not
// want buffering). Seeks go to the source and empty the buffer.
class BufferedReader final : public SeekableSource {
 public:
  static constexpr std::size_t kCapacity = 8192;

  explicit BufferedReader(SeekableSource& source, bool buffered = true);

  Result<std::size_t> read(std::span<char> buf) override {
    if (pos_ < end_ && buf.size() <= end_ - pos_) {
      std::memcpy(buf.data(), buf_.data() + pos_, buf.size());
      pos_ += buf.size();
      return buf.size();
    }
    return read_slow(buf);
  }
  Result<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override;
  // Hands the unread buffered bytes back to the source (moving it back by
  // their count), empties the buffer and gives the source's position.
  Result<std::uint64_t> give_back();
  // The position of the next byte this reader hands out.
  Result<std::uint64_t> position() { return give_back(); }
  SeekableSource& inner() { return source_; }

 private:
  Result<std::size_t> read_slow(std::span<char> buf);

  SeekableSource& source_;
  bool buffered_;
  std::string buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace corvel::cos
