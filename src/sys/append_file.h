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

// What opening a file does when nothing is at its name.
enum class OpenMode {
  kIfPresent,  // opens nothing
  kCreate,     // creates the file
};

class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // Opens the regular file at `path` for appending, as the rules of
  // regular_file.h say, and locks it. When nothing is at the name, the file
  // is created with kCreate, and otherwise nothing is opened (false, not
  // failed). A link to nothing fails with "cannot open"; anything but a
  // regular file is refused (kNotRegularFile), as is a file another writer
  // holds (kInUse), so that a start judges and cuts only a file no one else
  // writes.
  bool open(const std::string& path, OpenMode mode);
  bool is_open() const { return fd_ >= 0; }
  // The last open created the file.
  bool created() const { return created_; }
  bool failed() const { return error_.has_value(); }
  // REQUIRES: failed(). What went wrong: "cannot open", "cannot write", ...,
  // or "deleted or replaced during the run" with an empty reason.
  const FileError& error() const { return *error_; }
  // REQUIRES: failed(). Reports error() (see report_failure), the first time
  // after the last open only: a file that failed stays failed.
  void report_error();
  // The name the file was opened at.
  const std::string& path() const { return path_; }

  // Tells what a start keeps of a file's end: `keep`, given the last bytes
  // of the file (at most `window`: enough to find the end of the last whole
  // text the program writes) and whether they start at its beginning, says
  // how many of them to keep (a torn end of the program's own text is cut),
  // or nullopt when the end is text the program did not write.
  struct TailRule {
    size_t window;
    std::function<std::optional<size_t>(std::string_view tail, bool from_start)> keep;
  };
  // Reads the file's last bytes and judges them by `rule`. A run of NUL
  // bytes at the very end (see nul_tail.h) is part of the torn end: the
  // rule judges the text before it. Cuts nothing, so that a thread can judge
  // all its files before it changes any: cut_torn_tail does. False (and
  // failed, "ends in text this program did not write; not touched") when the
  // rule finds foreign text, or when a read fails.
  bool judge_tail(const TailRule& rule);
  // Cuts off the torn end that judge_tail found, if any.
  bool cut_torn_tail();

  // The file's length now; -1 (and failed, "cannot read") when the system
  // refuses.
  off_t length();
  // Reads the `count` bytes at `offset` into `out`. False (and failed,
  // "cannot read") when the read fails or the file ends before them.
  bool read_at(off_t offset, size_t count, char* out);

  // Queues text; writes the buffer out once it holds `autoflush_bytes`.
  void append(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= autoflush_bytes_) write_out();
  }
  void set_autoflush_bytes(size_t bytes) { autoflush_bytes_ = bytes; }

  // Writes everything queued, then `more` straight from where it lies,
  // without a copy into the buffer. False (and failed) when the system
  // refuses.
  bool write_out(std::string_view more = {});
  // For tests: drops what is queued without writing it.
  void TEST_discard() { buffer_.clear(); }

  // Makes everything written so far durable (fdatasync), and the file's name
  // too on the first call (a sync of its folder). A failure is a failed
  // write ("cannot write").
  bool sync();
  // Writes what was written so far to the disk and waits for it, without
  // the commit and cache flush of a sync: a sync of another file that
  // follows then makes it durable in the same commit, and this file's own
  // sync has little left to wait for. Only a hint: a failure here is left
  // to that sync to report.
  void write_back() const;
  // True while the file open here is still the one at its name: not deleted,
  // not replaced by another file. Otherwise the file fails with "deleted or
  // replaced during the run".
  bool still_at_path();
  // Closes the file; a failure of the close is a failed write.
  bool close();

 private:
  void fail(FileErrorCode code, int error_number);
  void fail(FileError error);

  int fd_ = -1;
  bool created_ = false;
  bool name_synced_ = false;
  // Where judge_tail found a torn end to cut; -1 for none.
  off_t torn_from_ = -1;
  std::string path_;
  std::string buffer_;
  std::optional<FileError> error_;
  bool error_reported_ = false;
  size_t autoflush_bytes_ = size_t{4} << 20;
};
