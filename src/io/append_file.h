#pragma once
// A file that only grows, written through an in-memory buffer.
//
// Text is collected with `append` and reaches the file only when the owner
// calls `write_out` (or when the buffer passes its limit), so the owner
// decides the order in which several files reach the disk; `sync` makes what
// was written durable. After a failed open, write, sync or close the file
// stays failed: later writes do nothing and `error` holds the system's reason.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "io/byte_queue.h"

class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // Opens `path` for appending, creating it when absent.
  bool open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  bool failed() const { return failed_; }
  const std::string& path() const { return path_; }
  // What went wrong ("cannot open: ...", "cannot write: ...", or "deleted or
  // replaced during the run" with an empty reason).
  const std::string& error_what() const { return error_what_; }
  const std::string& error_reason() const { return error_reason_; }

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
  ByteQueue& buffer() { return buffer_; }
  size_t pending() const { return buffer_.size(); }
  void set_autoflush_bytes(size_t bytes) { autoflush_bytes_ = bytes; }

  // Writes everything queued. False (and failed) when the system refuses.
  bool write_out();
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
  void fail(const char* what, const char* reason);

  int fd_ = -1;
  bool failed_ = false;
  bool regular_ = false;
  bool name_synced_ = false;
  std::string path_;
  ByteQueue buffer_;
  std::string error_what_;
  std::string error_reason_;
  size_t autoflush_bytes_ = size_t{4} << 20;
};
