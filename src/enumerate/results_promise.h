#pragma once
// What a thread's state file promises, checked against its results file at
// the thread's start. The promise and the stretches it covers are those of
// due_walk (due_walk.h): a state file set by hand promises nothing, and a
// start there is a start again. A promise is kept when the results file
// holds the record of the last valid painting T that is due below the
// state's position. When it does not (a stale copy put back, a restore, a
// deleted file), the thread goes back to the first due index after the last
// due painting the file does hold, or to the first due index, and walks
// again from there: nothing is lost. Why reading the file back from its end
// until the first such record is enough: see results_promise.cpp.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "enumerate/due_walk.h"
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
  // The last due painting without a record, when one is missing; else the
  // last due painting checked, if any.
  std::optional<std::int64_t> last_valid;
  bool kept = true;
  // Where the walk goes on: the position when kept, else where the missing
  // records begin.
  std::int64_t resume = 0;
  // The begin and end the walk goes on with, when it goes back to another
  // walk, or past the state's end, for records an earlier start owed.
  std::optional<std::pair<std::int64_t, std::int64_t>> range;
  DueWalk due;
};

// Judges the file `results` for the thread whose folder shows `folder`
// (its starts unread), walking with `stride`, save points `step` indices
// apart. Nullopt when reading the file failed (it is then failed).
// REQUIRES: results open, its torn end cut; stride >= 1, step >= 1.
std::optional<ResultsPromise> judge_results_promise(AppendFile& results, ThreadFolder folder,
                                                    const cPainter& painter, int stride,
                                                    std::int64_t step,
                                                    size_t read_bytes = kPromiseReadBytes);

// At a thread's start, before its header: judges the painter's results file
// for its state and its history log and, when the file lacks a record that
// is due, says so on standard error ("<results>: records missing: no
// record of painting T below the saved position P; going back to Q"), which
// makes the exit code 1, and sets the painter's current_pos to Q (and its
// begin and end, when Q lies on another walk or past its end). Save points
// are `step` indices apart. False, reported, when a file cannot be read, or
// when a stop was asked for while the log was read: the thread must stop.
bool hold_state_to_results(cPainter& painter, int stride, std::int64_t step);
