// Fuzzes the torn-tail rule of the history log (kept_history_length), which
// decides what a start cuts off the end of a history log and when it refuses
// the log. Its promises:
// - a cut never removes a byte the thread could not have written: what it
//   removes starts at a line start and is the start of a block of the
//   thread's own, not all of one (checked against the block's shape,
//   written out here independently of the program's matcher);
// - a log that does not end in a newline and whose end is no such torn
//   block is refused; one that ends in a newline is kept whole unless it
//   ends in a torn block;
// - blocks the thread writes are kept whole, seen whole or through any
//   window of the log's end;
// - a torn block after them is cut exactly, and nothing before it;
// - a whole block appended to anything kept that ends a line is kept;
// - NUL bytes at the end of the log are cut, and the text before them is
//   judged as if they were not there.
#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "nul_tail_check.h"
#include "text/history_block.h"
#include "text/output_buffer.h"
#include "text/save_point_text.h"

namespace {

bool whole_number(std::string_view digits) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() &&
         std::to_string(value) == digits;
}

// 1: `text` is all of a block of thread `a`, 0: the start of one, -1:
// neither; '*' in the block's shape stands for a 64-bit number.
int match_block(std::string_view text, int a) {
  const std::string shape = "=====cutline========== thread #" + std::to_string(a) +
                            "======cutline========\nbegin interval position\n*\ncurrent pos\n*\n"
                            "end interval pos\n*\n";
  size_t at = 0;
  for (const char piece : shape) {
    if (at == text.size()) return 0;
    if (piece != '*') {
      if (text[at++] != piece) return -1;
      continue;
    }
    size_t end = at + (text[at] == '-' ? 1 : 0);
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const std::string_view digits = text.substr(at, end - at);
    if (end == text.size()) return whole_number(digits) || digits == "-" ? 0 : -1;
    if (!whole_number(digits)) return -1;
    at = end;
  }
  return at == text.size() ? 1 : -1;
}

std::string block(FuzzedDataProvider& input, int a) {
  HistoryBlockText format(a, input.ConsumeIntegral<std::int64_t>(),
                          input.ConsumeIntegral<std::int64_t>());
  OutputBuffer text;
  format.append(text, input.ConsumeIntegral<std::int64_t>());
  return std::string(text.view());
}

void check_any_text(std::string_view text, bool from_start, int a) {
  const std::optional<size_t> keep = kept_history_length(text, from_start, a);
  // The one place a torn block can start: the last line start (one seen to
  // be one) that begins with '='; only a block's first line does.
  std::optional<size_t> torn_start;
  for (size_t at = text.size(); at-- > 0;) {
    if ((at == 0 ? from_start : text[at - 1] == '\n') && text[at] == '=') {
      if (match_block(text.substr(at), a) == 0) torn_start = at;
      break;
    }
  }
  if (torn_start) {
    FUZZ_CHECK(keep == *torn_start);
  } else if (text.empty() || text.ends_with('\n')) {
    FUZZ_CHECK(keep == text.size());
  } else {
    FUZZ_CHECK(!keep);
  }
  if (keep && *keep < text.size()) FUZZ_CHECK(match_block(text.substr(*keep), a) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int a = input.ConsumeIntegralInRange(0, 7);
  const bool from_start = input.ConsumeBool();
  std::string blocks;
  const int count = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) blocks += block(input, a);
  const std::string torn_source = block(input, a);
  const size_t torn_length = input.ConsumeIntegralInRange<size_t>(1, torn_source.size() - 1);
  const std::string appended = block(input, a);
  const size_t window_start = input.ConsumeIntegral<size_t>();
  // Mostly a few NUL bytes; now and then more than the window holds, which
  // a start reads back through in several pieces.
  const size_t nul_count = input.ConsumeIntegralInRange(0, 15) == 0
                               ? input.ConsumeIntegralInRange<size_t>(0, 3 * kHistoryTailWindow)
                               : input.ConsumeIntegralInRange<size_t>(0, 64);
  // One file in memory a run: which text comes before the NUL bytes.
  const int nul_case = input.ConsumeIntegralInRange(0, 2);
  const std::string any = input.ConsumeRemainingBytesAsString();

  // Arbitrary bytes, and arbitrary bytes after whole blocks.
  check_any_text(any, from_start, a);
  check_any_text(blocks + any, from_start, a);

  // Whole blocks are kept, seen whole or through a window of the end.
  FUZZ_CHECK(kept_history_length(blocks, true, a) == blocks.size());
  const size_t start = window_start % (blocks.size() + 1);
  FUZZ_CHECK(start + kept_history_length(std::string_view(blocks).substr(start), false, a)
                         .value_or(blocks.size() + 1) ==
             blocks.size());

  // A torn block after them is cut exactly: through the whole log, and
  // through a window that starts before the torn block.
  const std::string torn = blocks + torn_source.substr(0, torn_length);
  FUZZ_CHECK(kept_history_length(torn, true, a) == blocks.size());
  if (start < blocks.size()) {
    FUZZ_CHECK(start + kept_history_length(std::string_view(torn).substr(start), false, a)
                           .value_or(torn.size() + 1) ==
               blocks.size());
  }

  // A whole block after anything kept that ends a line is kept.
  if (const std::optional<size_t> keep = kept_history_length(any, from_start, a)) {
    const std::string kept_any = any.substr(0, *keep);
    if (kept_any.empty() ? from_start : kept_any.back() == '\n') {
      const std::string extended = kept_any + appended;
      FUZZ_CHECK(kept_history_length(extended, from_start, a) == extended.size());
    }
  }

  // NUL bytes after whole blocks, after a torn block or after anything; and
  // any byte after such NUL bytes.
  const AppendFile::TailRule rule{kHistoryTailWindow, [a](std::string_view tail, bool start) {
                                    return kept_history_length(tail, start, a);
                                  }};
  const auto kept_from_start = [a](std::string_view text) {
    return kept_history_length(text, true, a);
  };
  switch (nul_case) {
    case 0:
      nul_tail::check(blocks, nul_count, "", rule, kept_from_start);
      break;
    case 1:
      nul_tail::check(torn, nul_count, any, rule, kept_from_start);
      break;
    default:
      nul_tail::check(blocks + any, nul_count, "", rule, kept_from_start);
      break;
  }
  return 0;
}
