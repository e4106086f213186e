// Fuzzes the torn-tail rule of the results file (whole_results_length), which
// decides what a start cuts off the end of a results file. Its promises:
// - it keeps no more than it is given, cuts only inside the last line, and
//   keeps what it kept when asked again;
// - a window of the file's end that holds a newline gives the same cut as the
//   whole file (a start reads only the end);
// - text the program writes (headers, records, error lines, closing lines)
//   is kept whole, and a torn piece of it is cut back exactly to where it
//   started;
// - a whole record, error line or closing line appended to anything it kept
//   is kept.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "enumerate/results_record.h"
#include "fuzz_check.h"
#include "model/painter.h"

namespace {

cPainter& painter() {
  static cPainter* const loaded = [] {
    auto* p = new cPainter;
    p->init_graph();
    return p;
  }();
  return *loaded;
}

size_t kept(std::string_view text, bool from_start) {
  return whole_results_length(text, from_start, painter());
}

// The header a thread writes at each start, as the program words it.
std::string header(FuzzedDataProvider& input) {
  const bool end_known = input.ConsumeBool();
  std::string text = "\nbegin painting cGrawitaHedra graph \npreparing 8 threads \ntread " +
                     std::to_string(input.ConsumeIntegralInRange(1, 8)) + " started\n";
  if (!end_known) {
    text += " number of steps of calculation in ini file not found. All interval used \n";
  }
  text +=
      "begin/currpos " + std::to_string(input.ConsumeIntegral<std::int64_t>()) + " / " +
      std::to_string(input.ConsumeIntegral<std::int64_t>()) +
      " number of steps of calculation = " + std::to_string(input.ConsumeIntegral<std::int64_t>()) +
      "\n";
  return text;
}

std::string record(FuzzedDataProvider& input) {
  for (cLink& link : painter().links) link.value = input.ConsumeIntegralInRange(0, 5);
  std::string text;
  append_record(text, input.ConsumeIntegral<std::int32_t>(), input.ConsumeBool(), painter());
  return text;
}

// One piece of text the program writes to a results file.
std::string program_piece(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return header(input);
    case 1: {
      std::string text;
      append_unassigned_link_line(text, input.ConsumeIntegral<std::int32_t>());
      return text;
    }
    case 2:
      return "\ncalculate_mthrded() ended \n";
    default:
      return record(input);
  }
}

void check_any_text(std::string_view text, bool from_start, size_t window_start) {
  const size_t keep = kept(text, from_start);
  FUZZ_CHECK(keep <= text.size());
  FUZZ_CHECK(text.substr(keep).find('\n') == std::string_view::npos);
  FUZZ_CHECK(keep == text.size() || keep == 0 || text[keep - 1] == '\n');
  FUZZ_CHECK(kept(text.substr(0, keep), from_start) == keep);
  if (!from_start && text.find('\n') == std::string_view::npos) FUZZ_CHECK(keep == text.size());
  // The end of the file seen through a window that holds a newline.
  const std::string_view window = text.substr(window_start);
  if (from_start && window.find('\n') != std::string_view::npos) {
    FUZZ_CHECK(window_start + kept(window, false) == keep);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool from_start = input.ConsumeBool();
  std::string program;
  const int pieces = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < pieces; ++i) program += program_piece(input);
  const std::string torn_source = program_piece(input);
  const size_t torn_length = input.ConsumeIntegralInRange<size_t>(1, torn_source.size());
  const size_t window_start = input.ConsumeIntegral<size_t>();
  const std::string appended = program_piece(input);
  const std::string any = input.ConsumeRemainingBytesAsString();

  // Arbitrary bytes, and arbitrary bytes after what the program wrote.
  check_any_text(any, from_start, window_start % (any.size() + 1));
  const std::string after_program = program + any;
  check_any_text(after_program, from_start, window_start % (after_program.size() + 1));

  // What the program wrote is kept, seen whole or through a window.
  FUZZ_CHECK(kept(program, true) == program.size());
  const size_t start = window_start % (program.size() + 1);
  FUZZ_CHECK(start + kept(std::string_view(program).substr(start), false) == program.size());

  // A torn piece: everything the program wrote before it stays; of the piece,
  // only whole lines stay, and none of a record but its leading newline.
  const std::string torn = program + torn_source.substr(0, torn_length);
  const size_t keep_torn = kept(torn, true);
  FUZZ_CHECK(keep_torn >= program.size());
  if (torn_length < torn_source.size()) {
    const size_t last_newline = torn.rfind('\n');
    FUZZ_CHECK(last_newline != std::string::npos && keep_torn == last_newline + 1);
  } else {
    FUZZ_CHECK(keep_torn == torn.size());
  }

  // A whole piece the program appends to anything kept is kept.
  const std::string kept_any = any.substr(0, kept(any, from_start));
  const std::string extended = kept_any + appended;
  FUZZ_CHECK(kept(extended, from_start) == extended.size());
  return 0;
}
