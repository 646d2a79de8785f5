/*
 * Rebuilds, from the journal, the names each employee number last had and whether the number was
 * taken away. ReadJournalEmployees first gathers the name changes and the failures, then passes
 * the changes that did not fail to Apply, in the order the journal gave them. RemovedNumberOf
 * searches the resulting map for the number a removed record once held.
 */
#include "ferrow/journal/employee_names.h"

#include <cstdint>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "ferrow/journal/journal_log.h"

namespace ferrow::admin {
namespace {

struct NamedChange {
  std::pair<std::string, std::uint64_t> key;  // (file, seq)
  std::string number;
  EventBody body;
};

void Apply(JournalEmployees& employees, const std::string& number, const EventBody& body) {
  if (const auto* add = std::get_if<AddEvent>(&body)) {
    employees[number] = {add->first, add->last, false};
  } else if (const auto* removed = std::get_if<RemoveEvent>(&body)) {
    employees[number] = {removed->first, removed->last, true};
  } else if (const auto* edit = std::get_if<EditEvent>(&body)) {
    JournalEmployee now = employees[number];
    std::string new_number = number;
    for (const FieldChange& c : edit->changes) {
      if (c.field == "first") now.first = c.new_value;
      if (c.field == "last") now.last = c.new_value;
      if (c.field == "number") new_number = c.new_value;
    }
    // An edit from 12 to 15 leaves 12 with its old names, marked removed, and gives 15 the edited
    // ones.
    if (new_number != number) {
      employees[number].removed = true;  // no record holds the old number any more
      now.removed = false;
    }
    employees[new_number] = now;
  }
}

}  // namespace

JournalEmployees ReadJournalEmployees(const std::filesystem::path& data_dir) {
  std::vector<NamedChange> changes;
  std::set<std::pair<std::string, std::uint64_t>> failed;
  // A failure may come after the change it names, so nothing is applied during this pass. The file
  // is part of the key because `of` refers to a seq within one file.
  ForEachJournalEvent(data_dir, [&](const LoggedEvent& e) {
    const JournalEvent& event = e.event;
    if (const auto* f = std::get_if<FailedEvent>(&event.body)) {
      failed.insert({e.file.string(), f->of});
      return;
    }
    const bool names = std::holds_alternative<AddEvent>(event.body) ||
                       std::holds_alternative<RemoveEvent>(event.body) ||
                       std::holds_alternative<EditEvent>(event.body);
    if (names && event.subject.number) {
      changes.push_back({{e.file.string(), event.seq}, *event.subject.number, event.body});
    }
  });
  JournalEmployees employees;
  for (const NamedChange& c : changes) {
    if (!failed.contains(c.key)) Apply(employees, c.number, c.body);
  }
  return employees;
}

std::optional<std::string> RemovedNumberOf(const JournalEmployees& employees,
                                           const std::string& field_characters,
                                           const std::string& first, const std::string& last) {
  std::optional<std::string> found;
  for (const auto& [number, e] : employees) {
    // rfind from position 0 tests for a prefix; an empty number would be a prefix of everything.
    if (!e.removed || e.first != first || e.last != last || number.empty() ||
        field_characters.rfind(number, 0) != 0) {
      continue;
    }
    if (!found || number.size() > found->size()) found = number;  // "12" over "1"
  }
  return found;
}

}  // namespace ferrow::admin
