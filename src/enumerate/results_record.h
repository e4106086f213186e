#pragma once
// The lines of a results file (a thread's header, the records and error
// lines of its checks, its closing line) and the rule that tells a whole
// record from a torn one. Writer and reader of the format live together so
// that the torn-tail rule always matches what the program writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/painter.h"

// The console's line for the start of thread `a`: "tread <a + 1> started".
std::string thread_started_line(int a);
// The line, on the console and in the results file, of a thread whose state
// file gave no end: it takes the number of combinations.
inline constexpr std::string_view kEndNotFoundLine =
    " number of steps of calculation in ini file not found. All interval used \n";
// The console's line for the end of a thread's range.
std::string steps_line(std::int64_t end);

// The header a thread's start appends to its results file: the run's banner
// (naming `graph_name` and `thread_count`), thread_started_line,
// kEndNotFoundLine when `end_found` is false, then "begin/currpos <begin> /
// <current> number of steps of calculation = <end>".
std::string results_header(const std::string& graph_name, int thread_count, int a,
                           std::int64_t begin, std::int64_t current, std::int64_t end,
                           bool end_found);

// What a thread appends to its results file when it ends its range.
inline constexpr std::string_view kResultsClosing = "\ncalculate_mthrded() ended \n";

// Appends the record of the painting the painter's links carry, check number
// `number`: a newline, "<number>) ", the flag "NOT ALL SYMBOLS USED |" when
// `lacks_some_symbol`, then "name <link> a = <symbol> | " for every link.
// Every link must carry a symbol.
void append_record(std::string& out, std::int32_t number, bool lacks_some_symbol,
                   const cPainter& painter);

// Appends the line of a check that met a link without a symbol, framed by
// newlines.
void append_unassigned_link_line(std::string& out, std::int32_t number);

// True when `text` is one whole record line of a valid painting of the
// painter's model, without its leading newline.
bool is_whole_record(std::string_view text, const cPainter& painter);

// The length of the part of a results file's `tail` that holds whole lines
// and, after the last newline, at most one whole record.
size_t whole_results_length(std::string_view tail, bool from_start, const cPainter& painter);
