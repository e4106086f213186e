#pragma once
// What a thread's records must cover: the one rule of a start's promise
// check and of the audit, decided by what the folder shows of the thread's
// starts.
//
// A state position is the program's own unless nothing in the folder
// explains it. The history log explains it when one of its runs holds it as
// a save point (the log is synced before the state file moves). A start the
// folder records explains it when the position lies a whole number of save
// steps after it on the same walk: the state's own begin, the first block
// of a run of the log, or (only when the log does not hold the position)
// the positions line of a header in the results file; those two must carry
// the state's begin and end. A position nothing explains was set by hand.
//
// What is due: every stretch a run of the log shows walked, on the walk it
// took, from its first save point up to its last (its records were written
// before its last block), or to its range's end when the results file shows
// that start ended it, and from its begin when its begin explains its first
// save point; and, for the program's own position, its walk from the start
// that explains it (the lowest, when several do) up to it. Only
// indices from 0 below the period (S^L) count, and none that the thread is
// still to walk: its walk from where it is up to its end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "enumerate/history_runs.h"

// One start of a thread as its results file records it: the positions line
// of its header, and whether its closing line follows.
struct RecordedStart {
  std::int64_t begin = 0;
  std::int64_t current = 0;
  std::int64_t end = 0;
  bool closed = false;

  bool checks_nothing() const { return current >= end; }
};

// Which start of the results file began each run of the log: the latest
// with the latest, by their positions (each start that walked wrote its
// header, then its first block).
struct PairedStarts {
  std::vector<std::optional<size_t>> start_of_run;  // per run
  std::vector<bool> ended;                          // per run: its start closed
};
PairedStarts pair_starts(const std::vector<LoggedRun>& runs,
                         const std::vector<RecordedStart>& starts);

// The indices of one walk in from .. to - 1; `from` lies on the walk.
struct IndexStretch {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// What the rule reads of a thread's folder.
struct ThreadFolder {
  // The state's positions as a start takes them (no state file: a, a, the
  // period); `end` is the effective end (never 0).
  std::int64_t begin = 0;
  std::int64_t position = 0;
  std::int64_t end = 0;
  // Where the thread is: `position`, or `end` once its last start ended the
  // range. The walk from here to `end` is still to be walked.
  std::int64_t reached = 0;
  std::vector<LoggedRun> runs;  // the log's, in the order written
  std::vector<bool> ended;      // per run, or empty: none known to have ended
  // The results file's starts; nullopt when not read (see DueWalk::needs_starts).
  std::optional<std::vector<RecordedStart>> starts;
};

struct DueWalk {
  // The position is the program's own (held by the log or explained).
  bool promised = false;
  // The log holds it: the last run that does, of the state's begin and end
  // when one of those does.
  std::optional<LoggedRun> holder;
  // The start its due walk reaches back to, when promised.
  std::optional<std::int64_t> explained_from;
  // Nothing else explains the position, and the results file's starts might:
  // they must be read and the rule asked again.
  bool needs_starts = false;
  // Sorted by walk (remainder modulo the stride), then ascending; apart
  // from each other within a walk.
  std::vector<IndexStretch> stretches;

  bool contains(std::int64_t index, int stride) const;
};

// The due walk of a thread's folder. REQUIRES: stride > 0, step > 0 and a
// multiple of stride, period > 0.
DueWalk due_walk(const ThreadFolder& folder, int stride, std::int64_t step, std::int64_t period);

// The runs of the log that may have ended their range (their last save
// point is the last before their end), and the stretch of each that lies
// past its last save point and is due if it did: those the results file
// must be read for when one of them holds a valid painting.
std::vector<IndexStretch> possible_ends(const ThreadFolder& folder, const DueWalk& due, int stride,
                                        std::int64_t step, std::int64_t period);
