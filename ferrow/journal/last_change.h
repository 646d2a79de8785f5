// The journal read backwards for one record: the last change announced about it, so that a
// program about to change the record can first finish a change a kill left half made. Each
// journal file is read from its end, line by line, to its own last event about the record that
// changes it, or to an event that renumbers the records (compact, journal-start, demo, init):
// a file's own order is the truth for its lines, though its clock was set back. Of the files'
// last changes the newest by `at` counts, unless a renumbering of another file is newer still.
// The files are read merged newest first by `at`, and none further back than the reach before
// a change or renumbering found, so the search reads about the lines written since the record
// last changed, or, with a reach of kJournalsEnd, no more than the journal's last days.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "ferrow/journal/events.h"

namespace ferrow {

// The newest event that changes a record, where it is, and whether a `failed` event of the
// same file says its change did not happen.
struct LastChange {
  JournalEvent event;
  std::filesystem::path file;
  bool failed = false;
};

// How far back the search reads.
enum class ChangeSearchReach {
  kWholeJournal,  // to the records' last renumbering
  // As kWholeJournal, and no further than kClockInSearchDays before the journal's newest line.
  kJournalsEnd,
};

// What the search did, for benchmarks and tests.
struct ChangeSearchCost {
  std::uint64_t bytes_read = 0;
};

// The last change the journal of `data_dir` announced about record `k`; nullopt when none
// since the records were last renumbered (or the journal is off), or none within `reach`.
// `error` receives a journal file that could not be read. A line longer than
// kMaxJournalLineBytes is no event: it is skipped (verify names it).
std::optional<LastChange> LastChangeAbout(
    const std::filesystem::path& data_dir, std::size_t k, std::error_code& error,
    ChangeSearchReach reach = ChangeSearchReach::kWholeJournal, ChangeSearchCost* cost = nullptr);

// The newest compact event of one journal file, and whether a `failed` event there names it;
// nullopt when it has none.
std::optional<LastChange> LastCompactIn(const std::filesystem::path& journal_file,
                                        std::error_code& error);

}  // namespace ferrow
