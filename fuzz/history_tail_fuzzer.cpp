// Fuzzes the torn-tail rule of the history log (whole_history_length), which
// decides what a start cuts off the end of a history log. Its promises:
// - it keeps no more than it is given, and cuts only where a block starts;
// - blocks the program writes are kept whole, seen whole or through any
//   window of the log's end;
// - a torn block after them is cut exactly, and nothing before it;
// - a whole block appended to anything kept that ends a line is kept.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "state/history_log.h"
#include "text/output_buffer.h"
#include "text/save_point_text.h"

namespace {

std::string block(FuzzedDataProvider& input) {
  HistoryBlockText format(input.ConsumeIntegralInRange(0, 7), input.ConsumeIntegral<std::int64_t>(),
                          input.ConsumeIntegral<std::int64_t>());
  OutputBuffer text;
  format.append(text, input.ConsumeIntegral<std::int64_t>());
  return std::string(text.view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool from_start = input.ConsumeBool();
  std::string blocks;
  const int count = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) blocks += block(input);
  const std::string torn_source = block(input);
  const size_t torn_length = input.ConsumeIntegralInRange<size_t>(1, torn_source.size() - 1);
  const std::string appended = block(input);
  const size_t window_start = input.ConsumeIntegral<size_t>();
  const std::string any = input.ConsumeRemainingBytesAsString();

  // Arbitrary bytes: the cut is the whole text or a block start.
  const size_t keep = whole_history_length(any, from_start);
  FUZZ_CHECK(keep <= any.size());
  if (keep < any.size()) {
    FUZZ_CHECK(any[keep] == '=');
    FUZZ_CHECK(keep == 0 ? from_start : any[keep - 1] == '\n');
  }

  // Whole blocks are kept, seen whole or through a window of the end.
  FUZZ_CHECK(whole_history_length(blocks, true) == blocks.size());
  const size_t start = window_start % (blocks.size() + 1);
  FUZZ_CHECK(start + whole_history_length(std::string_view(blocks).substr(start), false) ==
             blocks.size());

  // A torn block after them is cut exactly: through the whole log, and
  // through a window that starts before the torn block.
  const std::string torn = blocks + torn_source.substr(0, torn_length);
  FUZZ_CHECK(whole_history_length(torn, true) == blocks.size());
  if (start < blocks.size()) {
    FUZZ_CHECK(start + whole_history_length(std::string_view(torn).substr(start), false) ==
               blocks.size());
  }

  // A whole block after anything kept that ends a line is kept.
  const std::string kept_any = any.substr(0, keep);
  if (kept_any.empty() ? from_start : kept_any.back() == '\n') {
    const std::string extended = kept_any + appended;
    FUZZ_CHECK(whole_history_length(extended, from_start) == extended.size());
  }
  return 0;
}
