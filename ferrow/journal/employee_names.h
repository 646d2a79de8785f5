// The names each employee number had, from the journal's add, edit and remove events: the hours
// of a removed employee (whose record has lost its number, or is gone after a compact) keep the
// number and the names the record had.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ferrow::admin {

struct JournalEmployee {
  std::string first;
  std::string last;
  bool removed = false;  // its latest add, edit or remove took the number away
};

// By number (as stored, UTF-8); a number an edit replaced keeps the names it had then. A change
// a `failed` event names did not happen and counts nothing. The journal's faults are verify's.
using JournalEmployees = std::map<std::string, JournalEmployee>;
JournalEmployees ReadJournalEmployees(const std::filesystem::path& data_dir);

// The removed employee whose number begins the characters a removed record's number field
// still holds, with the record's names; nullopt when none is.
std::optional<std::string> RemovedNumberOf(const JournalEmployees& employees,
                                           const std::string& field_characters,
                                           const std::string& first, const std::string& last);

}  // namespace ferrow::admin
