#pragma once
// A file read once from front to back through a window of its bytes, for
// readers that take it apart in pieces (lines, blocks) of which the last may
// run past the bytes read so far. The window is read in large chunks, so
// that a file of gigabytes costs little more than its copy from
// the page cache, in a fixed amount of memory however large the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sys/file_error.h"

class FileWindow {
 public:
  // How much one read takes.
  static constexpr size_t kChunk = size_t{1} << 20;

  FileWindow() = default;
  ~FileWindow();
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  // Opens the file at `path` for reading only, as open_for_reading does (see
  // regular_file.h): `absent` when there is nothing at the name. A
  // run of NUL bytes at the file's end (see nul_tail.h) is left out of the
  // bytes read, so that the reader sees the text before it (see
  // nul_tail_bytes()); a file whose end cannot be read gives "cannot read".
  std::optional<FileError> open(const std::string& path, bool& absent);

  // How many NUL bytes at the file's end open left out.
  std::uint64_t nul_tail_bytes() const { return nul_tail_bytes_; }

  // The bytes read and not yet consumed.
  std::string_view bytes() const { return {buffer_.get() + start_, end_ - start_}; }
  // Drops the first `count` bytes of bytes(). REQUIRES: count <= bytes().size().
  void consume(size_t count) { start_ += count; }
  // Reads the next chunk behind the bytes not yet consumed, which stay.
  // False at the end of the file, or when the read failed (see error()).
  // REQUIRES: fewer than kChunk bytes are left unconsumed.
  bool read_more();
  // How many bytes of the file lie before bytes().
  size_t offset() const { return consumed_before_ + start_; }

  const std::optional<FileError>& error() const { return error_; }

  // The length of the text: the file's, less its NUL tail.
  std::int64_t text_length() const { return text_end_; }
  // Reads the `count` bytes at `offset` of the text, apart from the window;
  // false (see error()) when the read fails or the text ends before them.
  bool read_at(std::int64_t offset, size_t count, char* out);

 private:
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  size_t consumed_before_ = 0;
  // Where reading stops: before the NUL bytes at the file's end.
  std::int64_t text_end_ = 0;
  std::uint64_t nul_tail_bytes_ = 0;
  std::optional<FileError> error_;
};
