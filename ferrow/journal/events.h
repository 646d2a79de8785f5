// The journal's events as types: one struct per kind of event, each written to its JSON members
// by exactly one writer (EventMembers) and read back by exactly one reader (ReadEvent). The
// members' names are written down once, in `member` below; the head office's SQL reads the same
// names out of its jsonb column (a test holds the SQL against AllMemberNames).
//
// A line is {"seq","at","by","event","number","record", ...the event's own members in the
// order its writer gives them..., "reason" (ferrow-admin's --reason, when given), "hash"}; see
// journal.h for the chain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ferrow/data/calendar.h"

namespace ferrow {

// The event names.
namespace journal_event {
inline constexpr std::string_view kClockIn = "clock-in";
inline constexpr std::string_view kClockOut = "clock-out";
inline constexpr std::string_view kRefused = "refused";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kAdd = "add";
inline constexpr std::string_view kEdit = "edit";
inline constexpr std::string_view kRemove = "remove";
inline constexpr std::string_view kClear = "clear";
inline constexpr std::string_view kZone = "zone";
inline constexpr std::string_view kInit = "init";
inline constexpr std::string_view kCompact = "compact";
inline constexpr std::string_view kJournalStart = "journal-start";
inline constexpr std::string_view kDemo = "demo";
inline constexpr std::string_view kRepair = "repair";
inline constexpr std::string_view kPinSet = "pin-set";
inline constexpr std::string_view kPinClear = "pin-clear";
inline constexpr std::string_view kMissedClockOut = "missed-clock-out";
inline constexpr std::string_view kShiftAdd = "shift-add";
inline constexpr std::string_view kShiftChange = "shift-change";
inline constexpr std::string_view kShiftDelete = "shift-delete";
inline constexpr std::string_view kDismiss = "dismiss";
inline constexpr std::string_view kPeriodApproved = "period-approved";
inline constexpr std::string_view kPeriodReopened = "period-reopened";
}  // namespace journal_event

// The member names of every line and of every event.
namespace member {
inline constexpr std::string_view kSeq = "seq";
inline constexpr std::string_view kAt = "at";
inline constexpr std::string_view kBy = "by";
inline constexpr std::string_view kEvent = "event";
inline constexpr std::string_view kNumber = "number";
inline constexpr std::string_view kRecord = "record";
inline constexpr std::string_view kReason = "reason";
inline constexpr std::string_view kHash = "hash";
inline constexpr std::string_view kZone = "zone";
inline constexpr std::string_view kIn = "in";
inline constexpr std::string_view kOut = "out";
inline constexpr std::string_view kHour = "hour";  // of a stored time
inline constexpr std::string_view kHundredths = "hundredths";
inline constexpr std::string_view kDay = "day";
inline constexpr std::string_view kSlot = "slot";
inline constexpr std::string_view kWhy = "why";
inline constexpr std::string_view kOf = "of";
inline constexpr std::string_view kFirst = "first";
inline constexpr std::string_view kLast = "last";
inline constexpr std::string_view kZones = "zones";
inline constexpr std::string_view kChanges = "changes";
inline constexpr std::string_view kField = "field";  // of a change
inline constexpr std::string_view kOld = "old";
inline constexpr std::string_view kNew = "new";
inline constexpr std::string_view kEmployeeDat = "employee.dat";
inline constexpr std::string_view kTcinitDat = "tcinit.dat";
inline constexpr std::string_view kKept = "kept";
inline constexpr std::string_view kRecords = "records";
inline constexpr std::string_view kBaseline = "baseline";
inline constexpr std::string_view kSha256 = "sha256";
inline constexpr std::string_view kTailBytes = "tail_bytes";
inline constexpr std::string_view kOffset = "offset";
inline constexpr std::string_view kSide = "side";
inline constexpr std::string_view kClockInAt = "clock_in_at";
inline constexpr std::string_view kHoursOpen = "hours_open";
inline constexpr std::string_view kDate = "date";
inline constexpr std::string_view kResolves = "resolves";
inline constexpr std::string_view kException = "exception";
inline constexpr std::string_view kFrom = "from";
inline constexpr std::string_view kTo = "to";
inline constexpr std::string_view kRules = "rules";
inline constexpr std::string_view kEmployees = "employees";
}  // namespace member

// Every name of `member`.
inline constexpr std::array kAllMemberNames = {
    member::kSeq,         member::kAt,        member::kBy,        member::kEvent,
    member::kNumber,      member::kRecord,    member::kReason,    member::kHash,
    member::kZone,        member::kIn,        member::kOut,       member::kHour,
    member::kHundredths,  member::kDay,       member::kSlot,      member::kWhy,
    member::kOf,          member::kFirst,     member::kLast,      member::kZones,
    member::kChanges,     member::kField,     member::kOld,       member::kNew,
    member::kEmployeeDat, member::kTcinitDat, member::kKept,      member::kRecords,
    member::kBaseline,    member::kSha256,    member::kTailBytes, member::kOffset,
    member::kSide,        member::kClockInAt, member::kHoursOpen, member::kDate,
    member::kResolves,    member::kException, member::kFrom,      member::kTo,
    member::kRules,       member::kEmployees};

// A time as a record stores it: the hour and the hundredths of the hour.
struct StoredClock {
  int hour = 0;
  int hundredths = 0;
  bool operator==(const StoredClock&) const = default;
};

// A station clocked an employee in: the zone and the time stamped (bytes 226..228).
struct ClockInEvent {
  int zone = 0;
  StoredClock in;
  bool operator==(const ClockInEvent&) const = default;
};
// A shift filed: work day `day` (1..365), its slot, the pair's times and zone.
struct ClockOutEvent {
  int day = 0;
  int slot = 0;
  StoredClock in;
  StoredClock out;
  int zone = 0;
  bool operator==(const ClockOutEvent&) const = default;
};
// A station refused a punch, and why ("repeat", "no free slot", ...).
struct RefusedEvent {
  std::string why;
  bool operator==(const RefusedEvent&) const = default;
};
// The change announced by the event of seq `of` in the same file did not happen.
struct FailedEvent {
  std::uint64_t of = 0;
  bool operator==(const FailedEvent&) const = default;
};
// An employee added (or removed): the names and zones of the record (UTF-8).
struct EmployeeNamed {
  std::string first;
  std::string last;
  std::string zones;  // "1,3"
  bool operator==(const EmployeeNamed&) const = default;
};
struct AddEvent : EmployeeNamed {};
struct RemoveEvent : EmployeeNamed {};
// Each field an edit changed ("number", "first", "last", "zones"), old and new value.
struct FieldChange {
  std::string field;
  std::string old_value;
  std::string new_value;
  bool operator==(const FieldChange&) const = default;
};
struct EditEvent {
  std::vector<FieldChange> changes;
  bool operator==(const EditEvent&) const = default;
};
// An open clock-in cleared: its zone and time.
struct ClearEvent {
  int zone = 0;
  StoredClock in;
  bool operator==(const ClearEvent&) const = default;
};
// A zone renamed.
struct ZoneEvent {
  int zone = 0;
  std::string old_name;
  std::string new_name;
  bool operator==(const ZoneEvent&) const = default;
};
// init: each file "created" or "kept"; the ten zone names when tcinit.dat was created.
struct InitEvent {
  std::string employee_dat;
  std::string tcinit_dat;
  std::optional<std::vector<std::string>> zones;
  bool operator==(const InitEvent&) const = default;
};
// Removed records dropped: the old index of each record left, in the new order.
struct CompactEvent {
  std::vector<std::size_t> kept;
  bool operator==(const CompactEvent&) const = default;
};
// The journal begins: the records in employee.dat then and, when there were any, the name of
// their copy in journal/ and its SHA-256.
struct JournalStartEvent {
  std::size_t records = 0;
  std::optional<std::string> baseline;
  std::optional<std::string> sha256;
  bool operator==(const JournalStartEvent&) const = default;
};
// employee.dat replaced by the sample data: a new beginning like journal-start.
struct DemoEvent {
  std::size_t records = 0;
  std::string baseline;
  std::string sha256;
  bool operator==(const DemoEvent&) const = default;
};
// A partial record cut off employee.dat: its bytes at `offset`, kept in the `side` file.
struct RepairEvent {
  std::uint64_t tail_bytes = 0;
  std::uint64_t offset = 0;
  std::string side;
  bool operator==(const RepairEvent&) const = default;
};
// An employee's PIN set (or replaced) and cleared; the event holds neither the PIN nor its hash.
struct PinSetEvent {
  bool operator==(const PinSetEvent&) const = default;
};
struct PinClearEvent {
  bool operator==(const PinClearEvent&) const = default;
};
// A punch found the employee's open clock-in older than the longest shift (a forgotten
// clock-out) and cleared it without filing anything: the clock-in's full local time as `at`
// texts are written ("2026-12-21T08:00:00+01:00"; nullopt, null in the line, when the journal
// no longer reaches back to it), its zone and stored time (bytes 226..228), and the hours it was
// open (nullopt when its date is unknown).
struct MissedClockOutEvent {
  std::optional<std::string> clock_in_at;
  int zone = 0;
  StoredClock in;
  std::optional<double> hours_open;
  bool operator==(const MissedClockOutEvent&) const = default;
};
// A filed pair of punches: {"in":{...},"out":{...},"zone":3}.
struct ShiftPair {
  StoredClock in;
  StoredClock out;
  int zone = 0;
  bool operator==(const ShiftPair&) const = default;
};
// The work day a supervisor's shift correction is about: its number (1..365, as the record
// stores it), its full date ("2026-12-21") and the slot (0..9).
struct ShiftDay {
  int day = 0;
  std::string date;
  int slot = 0;
  bool operator==(const ShiftDay&) const = default;
};
// A shift filed by hand into a free slot (`new`); `resolves` names the exception it settles
// (see DismissEvent) when it does.
struct ShiftAddEvent : ShiftDay {
  ShiftPair new_pair;
  std::optional<std::string> resolves;
  bool operator==(const ShiftAddEvent&) const = default;
};
// A filed shift changed: the pair before (`old`) and after (`new`).
struct ShiftChangeEvent : ShiftDay {
  ShiftPair old_pair;
  ShiftPair new_pair;
  bool operator==(const ShiftChangeEvent&) const = default;
};
// A filed shift deleted (its slot free again): the pair it held (`old`).
struct ShiftDeleteEvent : ShiftDay {
  ShiftPair old_pair;
  bool operator==(const ShiftDeleteEvent&) const = default;
};
// An exception settled without filing anything. `exception` names the event that raised it as
// "FILE:SEQ": its journal file's writer name (the file name without ".jsonl") and its seq there.
struct DismissEvent {
  std::string exception;
  bool operator==(const DismissEvent&) const = default;
};
// A pay period approved: its work dates (YYYY-MM-DD, both included), the pay rules it was
// approved under (as a heading names them) and, per employee, the punched hours and the SHA-256
// of the employee's shifts in it (see ops/period_digest.h).
struct ApprovedEmployee {
  std::string number;
  int hundredths = 0;
  std::string sha256;
  bool operator==(const ApprovedEmployee&) const = default;
};
struct PeriodApprovedEvent {
  std::string from;
  std::string to;
  std::string rules;
  std::vector<ApprovedEmployee> employees;
  bool operator==(const PeriodApprovedEvent&) const = default;
};
// An approved pay period opened again for changes (a reason is required).
struct PeriodReopenedEvent {
  std::string from;
  std::string to;
  bool operator==(const PeriodReopenedEvent&) const = default;
};
// An event of a kind this program does not know (written by a later version): read, shown by
// its name, never acted upon.
struct OtherEvent {
  std::string name;
  bool operator==(const OtherEvent&) const = default;
};

using EventBody =
    std::variant<ClockInEvent, ClockOutEvent, RefusedEvent, FailedEvent, AddEvent, EditEvent,
                 RemoveEvent, ClearEvent, ZoneEvent, InitEvent, CompactEvent, JournalStartEvent,
                 DemoEvent, RepairEvent, PinSetEvent, PinClearEvent, MissedClockOutEvent,
                 ShiftAddEvent, ShiftChangeEvent, ShiftDeleteEvent, DismissEvent,
                 PeriodApprovedEvent, PeriodReopenedEvent, OtherEvent>;

// The event's name as lines carry it.
std::string_view EventName(const EventBody& body);
// The event's own members, in the order lines carry them (after `record`).
nlohmann::ordered_json EventMembers(const EventBody& body);

// Whom an event is about: the employee number as stored and the record's index. Both empty
// (null in the line) for an event about no one employee.
struct EventSubject {
  std::optional<std::string> number;
  std::optional<std::size_t> record;
  bool operator==(const EventSubject&) const = default;
};

// When an event happened: the local reading (offset included) and its instant in seconds since
// 1970-01-01 UTC.
struct EventTime {
  ClockReading local;
  std::int64_t utc_seconds = 0;
  int millisecond = 0;  // of the second (0 for a line written to the second)
  // The instant in milliseconds since 1970-01-01 UTC: the order of events.
  std::int64_t UtcMilliseconds() const { return utc_seconds * 1000 + millisecond; }
};

// One line read as an event.
struct JournalEvent {
  std::uint64_t seq = 0;
  std::string at_text;  // as the line holds it: "2026-12-31T22:00:00.250+01:00"
  EventTime at;
  std::string by;
  EventSubject subject;
  EventBody body;
  std::optional<std::string> reason;
};

// What the reader made of a line's JSON object: the event, or why it refused the line.
struct EventRead {
  std::optional<JournalEvent> event;
  std::string refusal;  // empty when read
};

// Reads a line's JSON object: the members every line has (seq, at, by, event, number, record)
// and the members its kind needs, each of the right type; anything else is refused.
EventRead ReadEvent(const nlohmann::json& line);

}  // namespace ferrow
