// A data directory's journal read as one log: the events of every journal file merged in time
// order, and what the events say in words. The files are read line by line side by side, so
// memory stays at one line per file however long the journal is.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ferrow/journal/journal.h"

namespace ferrow::admin {

// One event as the merge hands it over.
struct LoggedEvent {
  const std::filesystem::path& file;  // its journal file
  std::size_t line = 0;               // its line there
  const JournalEvent& event;
};

// A difference in one journal file.
struct LogFault {
  std::filesystem::path file;
  JournalFault fault;
};

// Calls `visit` for every event of every journal file of `data_dir` in the order of their
// `at` instants (a file's own order kept, ties in file name order), lines that break the
// chain included; returns every fault the files hold (a file that cannot be read among them).
// Lines the event reader refuses (events.h) are only faults.
std::vector<LogFault> ForEachJournalEvent(const std::filesystem::path& data_dir,
                                          const std::function<void(const LoggedEvent&)>& visit);

// One journal file's events read another way (its end, backwards), in the file's order.
struct EventRun {
  std::filesystem::path file;
  std::vector<JournalEvent> events;
};

// Calls `visit` for the runs' events in the order ForEachJournalEvent gives them (by instant, a
// run's own order kept, ties in the runs' order); their line numbers are not known (0).
void MergeInTimeOrder(const std::vector<EventRun>& runs,
                      const std::function<void(const LoggedEvent&)>& visit);

// "employee.dat ... journal/front.jsonl line 3: WHAT".
std::string LogFaultText(const LogFault& fault);

using Date = std::chrono::year_month_day;

// "2026-12-31".
std::string DateText(const Date& date);
// "2026-12-31" to a date; nullopt for anything else.
std::optional<Date> ParseIsoDate(std::string_view text);
// The local date of an event.
Date LocalDate(const EventTime& at);

// The real date of work day `day` (1..365) of a clock-out journaled at `at`: the latest date on
// or before the event's local date whose day number is `day` (the day itself, the day before
// for a shift ending before 05:00, or an earlier day filed later by ferrow-admin clock-out).
Date WorkDate(const EventTime& at, int day);

// The day number (1..365) of a date, as the station counts: February 29 is day 60.
int DayNumber(const Date& date);

// What an event says, in a few words: "zone 3, in 07:30", "2026-12-31 slot 0, 22:00 to
// 06:00, zone 3", "first: Ann -> Anne", ..., with "reason: ..." after.
std::string Describe(const JournalEvent& event);

}  // namespace ferrow::admin
