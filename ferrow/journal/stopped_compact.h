// A compact stopped between its event and its rename (killed, or the machine down) leaves its
// copy beside employee.dat while the journal already holds the file as renumbered. The event is
// the change: whoever next changes the file first renames the copy over it, under the old
// file's whole-file lock, when the copy still holds every kept record as the file holds it
// (nobody wrote the old file since); journaling nothing new. A copy that is not such a one (a
// compact stopped before its event, or records changed since) is left to the next compact,
// which drops it and journals the stopped compact's `failed` event.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ferrow {

// Whether `staged` is the copy a compact that kept `kept` (old indexes, in order) made of
// `file`, never renamed over it: as many records, each with the number of the record it copied,
// while `file` still holds the removed records the compact dropped. The records themselves may
// have changed since.
bool IsUnrenamedCopy(const std::filesystem::path& staged, const std::filesystem::path& file,
                     const std::vector<std::size_t>& kept);

enum class CompactFinish {
  kNone,      // no stopped compact to finish (the usual case: one stat)
  kFinished,  // the copy is employee.dat now: a file opened before names the old one
  kLeft,      // a copy there that could not be finished: left for the next compact
  kFailed,    // the lock, the journal or the rename failed (`error`)
};

// Finishes the stopped compact of data_dir, if any (see above), waiting at most `lock_wait`
// for the whole-file lock. Nothing without the journal.
CompactFinish FinishStoppedCompact(const std::filesystem::path& data_dir,
                                   std::chrono::milliseconds lock_wait, std::error_code& error);

}  // namespace ferrow
