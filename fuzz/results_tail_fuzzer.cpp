// Fuzzes the torn-tail rule of the results file (kept_results_length), which
// decides what a start cuts off the end of a results file and when it
// refuses the file. Its promises:
// - a cut never removes a byte the thread could not have written: what it
//   removes is the start of a line of its own (checked here against the
//   lines' shapes, written out independently of the program's matcher), and
//   it removes exactly that, nothing before the last newline;
// - text after the last newline that is neither such a start nor a whole
//   record is refused, not kept and not cut;
// - a window of the file's end that holds a newline judges as the whole
//   file does (a start reads only the end);
// - text the thread writes (headers, records, error lines, closing lines)
//   is kept whole, and a torn piece of it is cut back exactly to where its
//   last line started;
// - a whole record, error line or closing line appended to anything kept is
//   kept;
// - NUL bytes at the end of the file are cut, and the text before them is
//   judged as if they were not there.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "enumerate/results_record.h"
#include "fuzz_check.h"
#include "model/painter.h"
#include "nul_tail_check.h"

namespace {

constexpr int kThreadCount = 8;

cPainter& painter() {
  static cPainter* const loaded = [] {
    auto* p = new cPainter;
    p->init_graph();
    return p;
  }();
  return *loaded;
}

// The shapes of the lines a thread writes: '#' stands for a 64-bit number,
// '%' for a 32-bit one, '?' for a symbol. `thread_number` is a + 1.
std::array<std::string, 9> line_shapes(int thread_number) {
  std::string record = "%) NOT ALL SYMBOLS USED |";
  for (const char* link : {"XA", "XB", "XC", "XD", "AB", "BC", "CD", "DA", "AZ", "BZ", "CZ", "DZ",
                           "XO", "BO", "AO", "DO", "CO", "ZO"}) {
    record += std::string("name ") + link + " a = ? | ";
  }
  std::string unflagged = record;
  unflagged.erase(3, std::string_view("NOT ALL SYMBOLS USED |").size());
  return {"begin painting cGrawitaHedra graph ",
          "preparing 8 threads ",
          "tread " + std::to_string(thread_number) + " started",
          " number of steps of calculation in ini file not found. All interval used ",
          "begin/currpos # / # number of steps of calculation = #",
          "combination %) error not attributed link found",
          "calculate_mthrded() ended ",
          record,
          unflagged};
}

// All of the decimal text of an integer of type T, as a default stream writes it.
template <typename T>
bool whole_number(std::string_view digits) {
  T value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() &&
         std::to_string(value) == digits;
}

// 1: `text` is all of a line of `shape`, 0: the start of one, -1: neither.
int match(std::string_view text, std::string_view shape) {
  size_t at = 0;
  for (const char piece : shape) {
    if (at == text.size()) return 0;
    if (piece == '#' || piece == '%') {
      size_t end = at + (text[at] == '-' ? 1 : 0);
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      const std::string_view digits = text.substr(at, end - at);
      const bool whole =
          piece == '#' ? whole_number<std::int64_t>(digits) : whole_number<std::int32_t>(digits);
      if (end == text.size()) return whole || digits == "-" ? 0 : -1;
      if (!whole) return -1;
      at = end;
    } else if (piece == '?') {
      if (std::string_view("MVNTFU").find(text[at++]) == std::string_view::npos) return -1;
    } else if (text[at++] != piece) {
      return -1;
    }
  }
  return at == text.size() ? 1 : -1;
}

// What a start must do with a last line: keep it (a whole record), cut it
// (the start of a line), or refuse the file.
enum class Verdict { kKeep, kCut, kRefuse };

Verdict verdict(std::string_view last_line, int thread_number) {
  const std::array<std::string, 9> shapes = line_shapes(thread_number);
  bool start = false;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const int found = match(last_line, shapes[i]);
    // Only a record has no newline of its own.
    if (found == 1 && i >= 7) return Verdict::kKeep;
    if (found >= 0) start = true;
  }
  return start ? Verdict::kCut : Verdict::kRefuse;
}

std::optional<size_t> kept(std::string_view text, bool from_start, int a) {
  return kept_results_length(text, from_start, painter(), a, kThreadCount);
}

// The header a thread writes at each start, as the program words it.
std::string header(FuzzedDataProvider& input, int a) {
  const bool end_known = input.ConsumeBool();
  std::string text = "\nbegin painting cGrawitaHedra graph \npreparing 8 threads \ntread " +
                     std::to_string(a + 1) + " started\n";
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

// One piece of text the thread writes to its results file.
std::string program_piece(FuzzedDataProvider& input, int a) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return header(input, a);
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

void check_any_text(std::string_view text, bool from_start, size_t window_start, int a) {
  const std::optional<size_t> keep = kept(text, from_start, a);
  if (text.empty()) {
    FUZZ_CHECK(keep == 0);
    return;
  }
  const size_t last_newline = text.rfind('\n');
  if (last_newline == std::string_view::npos && !from_start) {
    // The start of the last line is not seen: not ours to judge.
    FUZZ_CHECK(!keep);
    return;
  }
  const size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const std::string_view last_line = text.substr(line_start);
  if (last_line.empty()) {
    FUZZ_CHECK(keep == text.size());
  } else {
    switch (verdict(last_line, a + 1)) {
      case Verdict::kKeep:
        FUZZ_CHECK(keep == text.size());
        break;
      case Verdict::kCut:
        FUZZ_CHECK(keep == line_start);
        FUZZ_CHECK(kept(text.substr(0, line_start), from_start, a) == line_start);
        break;
      case Verdict::kRefuse:
        FUZZ_CHECK(!keep);
        break;
    }
  }
  // The end of the file seen through a window that holds a newline.
  const std::string_view window = text.substr(window_start);
  if (from_start && window.find('\n') != std::string_view::npos) {
    const std::optional<size_t> through_window = kept(window, false, a);
    FUZZ_CHECK(through_window.has_value() == keep.has_value());
    if (keep) FUZZ_CHECK(window_start + *through_window == *keep);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int a = input.ConsumeIntegralInRange(0, kThreadCount - 1);
  const bool from_start = input.ConsumeBool();
  std::string program;
  const int pieces = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < pieces; ++i) program += program_piece(input, a);
  const std::string torn_source = program_piece(input, a);
  const size_t torn_length = input.ConsumeIntegralInRange<size_t>(1, torn_source.size());
  const size_t window_start = input.ConsumeIntegral<size_t>();
  const std::string appended = program_piece(input, a);
  // Mostly a few NUL bytes; now and then more than the window holds, which
  // a start reads back through in several pieces.
  const size_t nul_count = input.ConsumeIntegralInRange(0, 15) == 0
                               ? input.ConsumeIntegralInRange<size_t>(0, 3 * kResultsTailWindow)
                               : input.ConsumeIntegralInRange<size_t>(0, 64);
  // One file in memory a run: which text comes before the NUL bytes.
  const int nul_case = input.ConsumeIntegralInRange(0, 2);
  const std::string any = input.ConsumeRemainingBytesAsString();

  // Arbitrary bytes, and arbitrary bytes after what the thread wrote.
  check_any_text(any, from_start, window_start % (any.size() + 1), a);
  const std::string after_program = program + any;
  check_any_text(after_program, from_start, window_start % (after_program.size() + 1), a);

  // What the thread wrote is kept, seen whole or through a window.
  FUZZ_CHECK(kept(program, true, a) == program.size());
  const size_t start = window_start % (program.size() + 1);
  const std::string_view program_window = std::string_view(program).substr(start);
  if (program_window.find('\n') != std::string_view::npos) {
    const std::optional<size_t> through_window = kept(program_window, false, a);
    FUZZ_CHECK(through_window && start + *through_window == program.size());
  }

  // A torn piece: everything the thread wrote before it stays; of the piece,
  // only whole lines stay, and none of a record but its leading newline.
  const std::string torn = program + torn_source.substr(0, torn_length);
  const std::optional<size_t> keep_torn = kept(torn, true, a);
  FUZZ_CHECK(keep_torn && *keep_torn >= program.size());
  if (torn_length < torn_source.size()) {
    const size_t last_newline = torn.rfind('\n');
    FUZZ_CHECK(last_newline != std::string::npos && *keep_torn == last_newline + 1);
  } else {
    FUZZ_CHECK(*keep_torn == torn.size());
  }

  // A whole piece the thread appends (each starts with a newline) to
  // anything kept is kept.
  if (const std::optional<size_t> keep_any = kept(any, from_start, a)) {
    const std::string extended = any.substr(0, *keep_any) + appended;
    FUZZ_CHECK(kept(extended, from_start, a) == extended.size());
  }

  // NUL bytes after what the thread wrote, after a torn piece of it or after
  // anything; and any byte after such NUL bytes.
  const AppendFile::TailRule rule = results_tail_rule(painter(), a, kThreadCount);
  const auto kept_from_start = [a](std::string_view text) { return kept(text, true, a); };
  switch (nul_case) {
    case 0:
      nul_tail::check(program, nul_count, "", rule, kept_from_start);
      break;
    case 1:
      nul_tail::check(torn, nul_count, any, rule, kept_from_start);
      break;
    default:
      nul_tail::check(after_program, nul_count, "", rule, kept_from_start);
      break;
  }
  return 0;
}
