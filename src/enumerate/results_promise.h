#pragma once
// What a thread's state file promises, checked against its results file at
// the thread's start.
//
// A state file (begin, position, end) says that every valid painting of the
// thread's walk from begin up to the position is recorded in the results
// file. The walk is the indices the thread visits, those with the
// position's remainder modulo the stride; the range checked is that of the
// walk from max(begin, 0) below min(position, S^L): below zero there are no
// paintings, and indices past S^L repeat the paintings below it, which a
// record cannot tell apart. The file kept its promise when it holds the
// record of the last valid painting T of that range. When it does not (a
// stale copy put back, a restore, a deleted file), the thread goes back to
// just after the last painting of the walk below the position that the file
// does hold, or to the first index of the range, and walks again from there:
// nothing is lost.
//
// "Holds": the file is a series of runs, each starting with a header whose
// positions line "begin/currpos <begin> / <start> ..." names the index the
// run's walk went on from (a run whose start is of another walk, from a
// state file set by hand, is none of this walk's and is passed over; the
// text before the first header counts as a run that started at minus
// infinity). A run records the valid paintings of the walk from its start
// on, in ascending order, until it ended or was killed; the next run starts
// at the position saved last, so after a kill it walks, and records, a
// stretch a second time. The run that covers an index x is the last run in
// the file that started at or below x: every later one started past x and
// so never reached it. The file holds x when the run that covers x holds a
// whole record line spelling x (link i's symbol is digit i of x, least
// significant first) of a valid painting. A record of another walk, a line
// that is not a record, an error line or a closing line holds nothing.
//
// Why reading back from the end until the first held record is enough: the
// lines are read from the end backwards, keeping the lowest start of the
// runs passed so far (`floor`). A record x of the walk below the position
// and below that floor lies in the run that covers x, since every later run
// started above x, and is held. Read backwards, a run's records come in
// descending order, and every run before it holds only indices below its
// start, so the first held record met is the largest one held below the
// position, h. The promise is kept exactly when h is T; otherwise the walk
// goes on from h + stride. When the floor falls to the range's first index
// or below, nothing held above that index can follow, and the walk goes on
// from the first index. So the reading stops at the first held record,
// which after a kill or a stop lies among the last records of the file, and
// only a file that lacks it (or a state file put back to an older position)
// is read further.
//
// Only the last valid painting is checked: records missing further down,
// which no run of the program leaves (a file edited by hand), are not looked
// for. A record below its run's start or out of its order is not one the
// program writes; taken as held, it is still a record the file holds.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "enumerate/valid_search.h"
#include "model/painter.h"
#include "sys/append_file.h"

// How much of the results file is read at a time from its end.
inline constexpr size_t kPromiseReadBytes = size_t{64} * 1024;

// The largest index in [first, before) whose painting is valid and which
// lies on the walk of `first` (first + k * stride). REQUIRES: 0 <= first,
// before <= search.period(), stride >= 1.
std::optional<std::int64_t> last_valid_of_walk(ValidSearch& search, std::int64_t first,
                                               std::int64_t before, int stride);

// The verdict on a results file.
struct ResultsPromise {
  // The last valid painting of the range checked; nullopt when the range
  // holds none, so that there is nothing to check.
  std::optional<std::int64_t> last_valid;
  bool kept = true;
  // Where the walk goes on: the position when kept, else below it.
  std::int64_t resume = 0;
};

// Judges the file `results` for a thread at `position` whose state file
// gave `begin`, walking with `stride`. Nullopt when reading the file failed
// (it is then failed). REQUIRES: results open, its torn end cut; stride >= 1.
std::optional<ResultsPromise> judge_results_promise(AppendFile& results, const cPainter& painter,
                                                    std::int64_t begin, std::int64_t position,
                                                    int stride,
                                                    size_t read_bytes = kPromiseReadBytes);

// At a thread's start, before its header: judges the painter's results file
// for its state's position and, when the file broke the promise, says so on
// standard error ("<results>: records missing: no record of painting T below
// the saved position P; going back to Q"), which makes the exit code 1, and
// sets the painter's current_pos to Q. False, reported, when the file cannot
// be read: the thread must stop.
bool hold_state_to_results(cPainter& painter, int stride);
