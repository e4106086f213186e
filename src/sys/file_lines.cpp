// Both readers keep at most a piece and the line it cuts.
#include "sys/file_lines.h"

#include <algorithm>
#include <utility>

LinesFromEnd::LinesFromEnd(AppendFile& file, off_t length, size_t read_bytes)
    : file_(file), read_bytes_(std::max<size_t>(read_bytes, 1)), start_(length) {}

// Each call gives the piece of text_ between the last newline before end_ and end_, then moves
// end_ back to that newline. When no newline is held yet, it reads the read_bytes_ before start_
// in front of the bytes not yet given, until a newline turns up or the file's start is reached.
bool LinesFromEnd::previous(std::string_view& line) {
  while (!done_) {
    // With end_ at 0 there is nothing left to search, and end_ - 1 would wrap round to npos, which
    // would search the whole of text_ again.
    const size_t newline = end_ == 0 ? std::string::npos : text_.rfind('\n', end_ - 1);
    // At the file's start, the bytes before end_ are the file's first line even with no newline in
    // front of them.
    if (newline != std::string::npos || start_ == 0) {
      const size_t from = newline == std::string::npos ? 0 : newline + 1;
      const bool rest_of_long_line = skipping_;
      skipping_ = false;
      line = std::string_view(text_).substr(from, end_ - from);
      if (newline == std::string::npos) {
        done_ = true;
      } else {
        end_ = newline;
      }
      // A piece that ends a line dropped for being too long is not given; the search goes on
      // before it.
      if (!rest_of_long_line) return true;
      continue;
    }
    if (end_ > kLongestLine) {
      // No line of ours: what is read of it is dropped, the rest skipped.
      end_ = 0;
      skipping_ = true;
    }
    // For example, with start_ at 10 and read_bytes_ at 4, the bytes 6 to 9 are read and put in
    // front of what is kept.
    const off_t from =
        start_ > static_cast<off_t>(read_bytes_) ? start_ - static_cast<off_t>(read_bytes_) : 0;
    std::string before(static_cast<size_t>(start_ - from), '\0');
    if (!file_.read_at(from, before.size(), before.data())) return false;
    // Only the bytes not yet given are kept, so text_ holds one piece and the line it cuts.
    before.append(text_, 0, end_);
    text_ = std::move(before);
    end_ = text_.size();
    start_ = from;
  }
  return false;
}

bool for_each_line(AppendFile& file, off_t length, size_t read_bytes,
                   const std::function<void(std::string_view line)>& take) {
  // A read size of 0 is raised to 1, so the loop still moves forward.
  const auto chunk = static_cast<off_t>(std::max<size_t>(read_bytes, 1));
  std::string text;
  for (off_t at = 0; at < length;) {
    const auto count = static_cast<size_t>(std::min(length - at, chunk));
    const size_t kept = text.size();
    text.resize(kept + count);
    // The new piece lands behind the unfinished line kept from the last piece.
    if (!file.read_at(at, count, text.data() + kept)) return false;
    at += static_cast<off_t>(count);
    size_t from = 0;
    for (size_t newline; (newline = text.find('\n', from)) != std::string::npos;
         from = newline + 1) {
      take(std::string_view(text).substr(from, newline - from));
    }
    // Only the text after the last newline is kept for the next piece.
    text.erase(0, from);
    // No line of ours is this long: what is read of it is dropped.
    if (text.size() > kLongestLine) text.clear();
  }
  // Also called for an empty file, with empty text.
  take(text);
  return true;
}
