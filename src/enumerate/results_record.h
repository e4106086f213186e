#pragma once
// The lines a check writes to a results file, and the rule that tells a whole
// record from a torn one. Writer and reader of the format live together so
// that the torn-tail rule always matches what the check writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/painter.h"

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
