// The merge keeps one reader per file with its next event; the earliest goes next.
#include "ferrow/journal/journal_log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <queue>
#include <utility>
#include <variant>

#include "ferrow/data/calendar.h"
#include "ferrow/data/dates.h"

namespace ferrow::admin {
namespace {

// NOLINTNEXTLINE(bugprone-exception-escape): nlohmann::json's special members only assert.
struct Source {
  std::filesystem::path file;
  std::unique_ptr<JournalReader> reader;
  JournalLine line;
  // Holds a usable event only after Advance has returned true. At the end of the file it keeps its
  // old content, so a finished source must stay out of the merge's heap.
  JournalEvent event;
  std::size_t order = 0;              // the file's place in name order
  std::vector<JournalFault> refused;  // whole lines the event reader refused
};

// The merge's order: by instant, ties in the files' order.
bool LaterInMerge(const EventTime& x, std::size_t x_order, const EventTime& y,
                  std::size_t y_order) {
  // Answers "later", not "earlier", because std::priority_queue puts the greatest element on top:
  // with this order the top is the earliest event. With equal instants and orders 0 and 1, the
  // second file is the later one, so the first file's event goes out first.
  return x.UtcMilliseconds() != y.UtcMilliseconds() ? x.UtcMilliseconds() > y.UtcMilliseconds()
                                                    : x_order > y_order;
}

// Moves the source to its next line with a readable event; false at its end. A line that keeps
// the chain but is no readable event is a fault of its own; a line that breaks the chain has
// its fault already.
bool Advance(Source& s) {
  while (s.reader->Next(s.line)) {
    EventRead read = ReadEvent(s.line.event);
    if (read.event) {
      s.event = std::move(*read.event);
      return true;
    }
    if (s.line.intact) s.refused.push_back({s.line.number, read.refusal});
  }
  return false;
}

// The reader's faults and the refused lines, in line order.
void TakeFaults(const Source& s, std::vector<LogFault>& faults) {
  std::vector<JournalFault> all = s.reader->Faults();
  // The two lists were filled independently while the source advanced, so each has its own run of
  // line numbers. The stable sort interleaves them and leaves the reader's fault ahead of a
  // refusal with the same line number.
  all.insert(all.end(), s.refused.begin(), s.refused.end());
  std::stable_sort(all.begin(), all.end(),
                   [](const JournalFault& a, const JournalFault& b) { return a.line < b.line; });
  for (JournalFault& f : all) faults.push_back({s.file, std::move(f)});
}

// The stored fraction is hundredths of an hour, not minutes: hour 7 with 50 hundredths is 07:30.
std::string TimeOf(const StoredClock& t) { return ClockHHMM(t.hour, t.hundredths); }

std::string NamedText(const EmployeeNamed& e) {
  return e.first + " " + e.last + ", zones " + e.zones;
}

// What each kind says.
struct Describer {
  // A reference to the event's own stamp, so a Describer must not outlive the event; Describe
  // builds one just for its visit. The stamp is needed because a clock-out stores a day number
  // without a year.
  const EventTime& at;
  std::string operator()(const ClockInEvent& e) const {
    return "zone " + std::to_string(e.zone) + ", in " + TimeOf(e.in);
  }
  std::string operator()(const ClockOutEvent& e) const {
    // For day 365 journaled on 2027-01-01, WorkDate steps back one day and the text begins with
    // 2026-12-31.
    return DateText(WorkDate(at, e.day)) + " slot " + std::to_string(e.slot) + ", " + TimeOf(e.in) +
           " to " + TimeOf(e.out) + ", zone " + std::to_string(e.zone);
  }
  std::string operator()(const RefusedEvent& e) const { return e.why; }
  std::string operator()(const FailedEvent& e) const {
    return "seq " + std::to_string(e.of) + " did not happen";
  }
  std::string operator()(const AddEvent& e) const { return NamedText(e); }
  std::string operator()(const RemoveEvent& e) const { return NamedText(e); }
  std::string operator()(const EditEvent& e) const {
    std::string text;
    for (const FieldChange& c : e.changes) {
      text += (text.empty() ? "" : "; ") + c.field + ": " + c.old_value + " -> " + c.new_value;
    }
    return text;
  }
  std::string operator()(const ClearEvent& e) const {
    return "open clock-in " + TimeOf(e.in) + ", zone " + std::to_string(e.zone) + " cleared";
  }
  std::string operator()(const ZoneEvent& e) const {
    return "zone " + std::to_string(e.zone) + ": " + e.old_name + " -> " + e.new_name;
  }
  std::string operator()(const InitEvent& e) const {
    return "employee.dat " + e.employee_dat + ", tcinit.dat " + e.tcinit_dat;
  }
  std::string operator()(const CompactEvent& e) const {
    return "kept " + std::to_string(e.kept.size()) + " records";
  }
  std::string operator()(const JournalStartEvent& e) const {
    return std::to_string(e.records) + " records then";
  }
  std::string operator()(const DemoEvent& e) const {
    return std::to_string(e.records) + " sample records replace employee.dat";
  }
  std::string operator()(const RepairEvent& e) const {
    return std::to_string(e.tail_bytes) + " bytes at offset " + std::to_string(e.offset) +
           " cut off, kept in " + e.side;
  }
  std::string operator()(const PinSetEvent&) const { return "PIN set"; }
  std::string operator()(const PinClearEvent&) const { return "PIN cleared"; }
  std::string operator()(const MissedClockOutEvent& e) const {
    // The date is the first ten characters of the clock_in_at text, while the time comes from the
    // stored clock-in. Shorter text is taken whole, since substr from position 0 does not throw.
    std::string text =
        e.clock_in_at ? "no clock-out since " + e.clock_in_at->substr(0, 10) + " " + TimeOf(e.in)
                      : "no clock-out for 7 days or more (in " + TimeOf(e.in) + ")";
    text += ", zone " + std::to_string(e.zone);
    if (e.hours_open) {
      // Formatted by hand for two decimals: std::to_string would print 9.5 hours as 9.500000.
      std::array<char, 32> hours{};
      std::snprintf(hours.data(), hours.size(), "%.2f", *e.hours_open);
      text += std::string(", open ") + hours.data() + " hours";
    }
    return text + ", cleared";
  }
  std::string operator()(const ShiftAddEvent& e) const {
    std::string text = DayText(e) + ", " + PairText(e.new_pair) + " added";
    if (e.resolves) text += ", resolves " + *e.resolves;
    return text;
  }
  std::string operator()(const ShiftChangeEvent& e) const {
    return DayText(e) + ", " + PairText(e.old_pair) + " -> " + PairText(e.new_pair);
  }
  std::string operator()(const ShiftDeleteEvent& e) const {
    return DayText(e) + ", " + PairText(e.old_pair) + " deleted";
  }
  std::string operator()(const DismissEvent& e) const {
    return "exception " + e.exception + " dismissed";
  }
  std::string operator()(const PeriodApprovedEvent& e) const {
    const std::size_t n = e.employees.size();
    return "pay period " + e.from + " to " + e.to + " approved (" + std::to_string(n) +
           (n == 1 ? " employee" : " employees") + (e.rules.empty() ? "" : "; " + e.rules) + ")";
  }
  std::string operator()(const PeriodReopenedEvent& e) const {
    return "pay period " + e.from + " to " + e.to + " reopened";
  }
  // Empty text tells Describe to put no separator before the reason.
  std::string operator()(const OtherEvent&) const { return ""; }

  static std::string DayText(const ShiftDay& e) {
    return e.date + " slot " + std::to_string(e.slot);
  }
  static std::string PairText(const ShiftPair& p) {
    return TimeOf(p.in) + " to " + TimeOf(p.out) + ", zone " + std::to_string(p.zone);
  }
};

}  // namespace

std::vector<LogFault> ForEachJournalEvent(const std::filesystem::path& data_dir,
                                          const std::function<void(const LoggedEvent&)>& visit) {
  std::vector<LogFault> faults;
  std::error_code error;
  const std::vector<std::filesystem::path> files = JournalFiles(data_dir, error);
  if (error) faults.push_back({JournalDir(data_dir), {0, "cannot list it: " + error.message()}});
  // Sized once and never grown: the heap holds indexes into it, and the loop keeps a reference to
  // an element while it calls the visitor.
  std::vector<Source> sources(files.size());
  auto later = [&](std::size_t a, std::size_t b) {
    return LaterInMerge(sources[a].event.at, sources[a].order, sources[b].event.at,
                        sources[b].order);
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> next(later);
  for (std::size_t i = 0; i < files.size(); ++i) {
    sources[i].file = files[i];
    // Set before the push, because pushing already compares this source with those in the heap.
    sources[i].order = i;
    sources[i].reader = std::make_unique<JournalReader>(files[i]);
    // A file without a readable event never enters the heap, but its faults are still gathered
    // after the merge.
    if (Advance(sources[i])) next.push(i);
  }
  // With just one event per file in the heap, a file's own order holds even where its clock went
  // back: instants 10, 5 in one file and 7 in another come out as 7, 10, 5.
  while (!next.empty()) {
    const std::size_t i = next.top();
    // The index must leave the heap before Advance overwrites the event it is ordered by; changing
    // a key inside the heap would break its order.
    next.pop();
    Source& s = sources[i];
    // The visitor gets references to the source's file and event. The next Advance replaces the
    // event, so a visitor must copy what it wants to keep.
    visit({s.file, s.line.number, s.event});
    if (Advance(s)) next.push(i);
  }
  // Faults are complete only now that every reader has run to its end. They come out file by file
  // in name order, not by time.
  for (Source& s : sources) {
    TakeFaults(s, faults);
    if (s.reader->Error()) {
      faults.push_back({s.file, {0, "cannot read: " + s.reader->Error().message()}});
    }
  }
  return faults;
}

void MergeInTimeOrder(const std::vector<EventRun>& runs,
                      const std::function<void(const LoggedEvent&)>& visit) {
  std::vector<std::size_t> next_of(runs.size(), 0);  // each run's next event
  auto later = [&](std::size_t a, std::size_t b) {
    return LaterInMerge(runs[a].events[next_of[a]].at, a, runs[b].events[next_of[b]].at, b);
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> next(later);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // An empty run has no event for the comparison to look at, so it must stay out of the heap.
    if (!runs[i].events.empty()) next.push(i);
  }
  while (!next.empty()) {
    const std::size_t i = next.top();
    next.pop();
    visit({runs[i].file, 0, runs[i].events[next_of[i]]});
    // The position is part of the heap's key, so it moves only while the run is out of the heap. A
    // run that is used up is not pushed again, as the comparison would read past its last event.
    if (++next_of[i] < runs[i].events.size()) next.push(i);
  }
}

std::string LogFaultText(const LogFault& f) {
  if (f.fault.line == 0) return f.file.string() + ": " + f.fault.what;
  return f.file.string() + " line " + std::to_string(f.fault.line) + ": " + f.fault.what;
}

std::string DateText(const Date& date) {
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text.data();
}

std::optional<Date> ParseIsoDate(std::string_view text) {
  // The length and dashes are checked here because the text is about to be completed into a full
  // timestamp; the digits are left to ParseAt. The zero offset is arbitrary for the result, since
  // LocalDate reads the local fields as written.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto at = ParseAt(std::string(text) + "T00:00:00+00:00");
  if (!at) return std::nullopt;
  return LocalDate(*at);
}

// Uses the wall date at the stamp's own offset, not the UTC date: 23:30 on December 31 at -05:00
// stays December 31, though it is already January 1 in UTC.
Date LocalDate(const EventTime& at) {
  return Date{std::chrono::year{at.local.year},
              std::chrono::month{static_cast<unsigned>(at.local.month)},
              std::chrono::day{static_cast<unsigned>(at.local.day)}};
}

// The year is not passed on, so a calendar date has the same number in leap years and other years.
int DayNumber(const Date& date) {
  return Calendar::DayOfYear(static_cast<int>(static_cast<unsigned>(date.month())),
                             static_cast<int>(static_cast<unsigned>(date.day())));
}

Date WorkDate(const EventTime& at, int day) {
  // Day 60 is two dates in a leap year; a year back holds every day number.
  std::chrono::sys_days d{LocalDate(at)};
  // Counting back from the event's date makes the first match the latest one. For day 60 filed on
  // 2028-03-05, March 1 matches after four steps, before February 29 is reached; February 29 is
  // the answer only for an event of that very date.
  for (int back = 0; back <= 366; ++back, d -= std::chrono::days{1}) {
    if (DayNumber(Date{d}) == day) return Date{d};
  }
  return LocalDate(at);  // a day number no date has (366): the event's own date
}

std::string Describe(const JournalEvent& e) {
  std::string text = std::visit(Describer{e.at}, e.body);
  // The separator appears only when the body said something: "PIN set; reason: ..." but plain
  // "reason: ..." for an event with no text of its own.
  if (e.reason) text += (text.empty() ? "" : "; ") + ("reason: " + *e.reason);
  return text;
}

}  // namespace ferrow::admin
