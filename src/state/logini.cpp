// Restoring and saving one thread's positions; every file problem is
// reported by name and never stops the other threads.
#include "state/logini.h"

#include <exception>
#include <memory>
#include <optional>

#include "sys/console.h"
#include "sys/file_names.h"

logini::logini() : file_prefixes{std::string(kStateFilePrefix), std::string(kHistoryLogPrefix)} {}

std::string logini::state_file_name(int a) const { return ::state_file_name(file_prefixes[0], a); }

std::string logini::history_log_name(int a) const {
  return ::history_log_name(file_prefixes[1], a);
}

bool logini::inite(int a) {
  // Nothing of an earlier start carries over: the files are made afresh, in
  // place, so that the painter's `results` names the new results file.
  std::destroy_at(&files);
  std::construct_at(&files, a);
  begin_pos = a;
  current_pos = a;
  end_pos = 0;
  try {
    std::optional<StatePositions> positions;
    if (!files.read_state(state_file_name(a), positions)) return false;
    if (positions) {
      begin_pos = positions->begin_pos;
      current_pos = positions->current_pos;
      end_pos = positions->end_pos;
    }
  } catch (const std::exception&) {  // inite's read phase reports by name; the thread starts fresh
    begin_pos = a;
    current_pos = a;
    end_pos = 0;
    console_write("\nlogini::inite() : error parsing ini filename (" + state_file_name(a) + ")\n");
  }
  return true;
}

void logini::autosave(int /*a*/) { files.queue_save_point({begin_pos, current_pos, end_pos}); }

void logini::autosave_stretch(std::uint64_t step, std::uint64_t count) {
  if (count == 0) return;
  current_pos =
      files.queue_save_stretch({begin_pos, current_pos, end_pos}, step, count).current_pos;
}
