// ferrow-admin verify: every journal file's chain and seq, and the journal held against the
// employee file. The events are replayed in time order (a change whose `failed` event follows
// it left out) onto the records as the journal found them (the baseline copy journal start or
// demo keeps, or none for a file init made): each pair filed since and each open clock-in must
// have its event, each event's pair or clock-in must be in the file as the event says, and the
// number, names and zones the last add, edit or remove (or the baseline) gave a record must be
// its own. Each file's events must be its own writer's (`by`), in time order. A record's last
// change that it lacks (a program stopped between the event and the write) is an interrupted
// change, told apart from the differences, and the record is held as finished.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ferrow/data/record_layout.h"

namespace ferrow::admin {

struct AuditResult {
  std::vector<std::string> differences;  // each in words: file, line or record, what differs
  // Each change announced and not made (a program stopped between its event and its write),
  // the record as before it or part of the way: no difference, as the next change of the record
  // finishes it.
  std::vector<std::string> interrupted;
  std::size_t events = 0;
  std::size_t files = 0;
};

// employee.dat as it is now: visits each record in file order and returns how many there were.
using RecordSource =
    std::function<std::size_t(const std::function<void(std::size_t k, const Record&)>& visit)>;

// `records` is employee.dat as it is now, read as the audit goes (memory holds what the journal
// expects of each record, never the records themselves).
AuditResult AuditJournal(const std::filesystem::path& data_dir, const RecordSource& records);
// The same over records in memory.
AuditResult AuditJournal(const std::filesystem::path& data_dir, const std::vector<Record>& records);

}  // namespace ferrow::admin
