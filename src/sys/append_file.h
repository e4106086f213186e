#pragma once
// A file that only grows, written through an in-memory buffer.
//
// Text is collected with `append` and reaches the file only when the owner
// calls `write_out` (or when the buffer passes its limit), so the owner
// decides the order in which several files reach the disk; `sync` makes what
// was written durable. The buffer is the file's own: nothing outside writes
// into it. After a failed open, write, sync or close the file stays failed:
// later writes do nothing and `error()` says what failed and why.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sys/file_error.h"

class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // Opens `path` for appending, creating it when absent.
  bool open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  bool failed() const { return error_.has_value(); }
  const std::string& path() const { return path_; }
  // REQUIRES: failed(). What went wrong: "cannot open", "cannot write", ...,
  // or "deleted or replaced during the run" with an empty reason.
  const FileError& error() const { return *error_; }

  // Cuts off a torn end. `whole_length` gets the last bytes of the file
  // (at most `window`) and whether they start at the file's beginning, and
  // returns how many of them form whole entries. Only regular files are cut.
  bool cut_torn_tail(
      size_t window,
      const std::function<size_t(std::string_view tail, bool from_start)>& whole_length);

  // Queues text; writes the buffer out once it holds `autoflush_bytes`.
  void append(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= autoflush_bytes_) write_out();
  }
  size_t pending() const { return buffer_.size(); }
  void set_autoflush_bytes(size_t bytes) { autoflush_bytes_ = bytes; }

  // Writes everything queued, then `more` straight from where it lies,
  // without a copy into the buffer. False (and failed) when the system
  // refuses.
  bool write_out(std::string_view more = {});
  // Drops what is queued without writing it.
  void discard() { buffer_.clear(); }

  // Makes everything written so far durable (fdatasync), and the file's name
  // too on the first call (a sync of its folder). A file that is not a
  // regular one (a device, say) has nothing to sync. A failure is a failed
  // write ("cannot write").
  bool sync();
  // True while the file open here is still the one at its name: not deleted,
  // not replaced by another file. Otherwise the file fails with "deleted or
  // replaced during the run".
  bool still_at_path();
  // Closes the file; a failure of the close is a failed write.
  bool close();

 private:
  void fail(const char* what, int error_number);
  void fail(FileError error);

  int fd_ = -1;
  bool regular_ = false;
  bool name_synced_ = false;
  std::string path_;
  std::string buffer_;
  std::optional<FileError> error_;
  size_t autoflush_bytes_ = size_t{4} << 20;
};
