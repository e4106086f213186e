#pragma once
// The NUL-tail promise of a start, checked on a file in memory: NUL bytes at
// the very end of a file (what some filesystems show after a power failure
// in place of unfinished writes) are cut as a torn end, whatever their
// number, and the text before them is judged as if they were not there; a
// file that ends in any other byte is judged as it stands.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "sys/append_file.h"
#include "sys/write_fully.h"

namespace nul_tail {

// The length a start leaves of a file holding `content`, judged by `rule`
// and cut; nullopt when the start refuses the file.
inline std::optional<size_t> length_after_start(std::string_view content,
                                                const AppendFile::TailRule& rule) {
  const int fd = ::memfd_create("judged", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write_fully(fd, content));
  std::optional<size_t> length;
  {
    AppendFile file;
    FUZZ_CHECK(file.open("/proc/self/fd/" + std::to_string(fd), OpenMode::kIfPresent));
    if (file.judge_tail(rule)) {
      FUZZ_CHECK(file.cut_torn_tail());
      length = static_cast<size_t>(::lseek(fd, 0, SEEK_END));
    }
  }
  ::close(fd);
  return length;
}

// Checks the promise for `text` (all of a file, as `kept` judges it from its
// start) followed by `nul_count` NUL bytes, and by `after` too when it is
// not empty.
template <typename Kept>
void check(std::string_view text, size_t nul_count, std::string_view after,
           const AppendFile::TailRule& rule, const Kept& kept) {
  // NUL bytes that end `text` are part of the tail.
  text = text.substr(0, text.find_last_not_of('\0') + 1);
  // Only a file that fits the window is judged from its start by `kept`.
  if (text.size() > rule.window) return;
  std::string content(text);
  content.append(nul_count, '\0');
  if (after.empty() || after.back() == '\0') {
    FUZZ_CHECK(length_after_start(content, rule) == kept(text));
  } else if (content.size() + after.size() <= rule.window) {
    content += after;
    FUZZ_CHECK(length_after_start(content, rule) == kept(content));
  }
}

}  // namespace nul_tail
