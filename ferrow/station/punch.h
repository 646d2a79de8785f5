// The punch station: employee lookup, clock-in with the job-type choice, and clock-out. One
// Station serves one panel (a window, a console, a test's fake). Each OK press is one call of
// `PunchTypedNumber`: it opens both data files afresh, looks the number up in employee.dat
// (lookup.h), and hands the matching record to `ClockIn` or `ClockOut` (`clockin`, `clockout` of
// old descriptions), which stamp it and write it back; both files are closed again before
// `PunchTypedNumber` returns, so every lookup sees the files as they are on disk. Several stations
// may share one employee file: a rewrite locks the record (an open file description lock), reads it
// afresh and applies the punch to that fresh copy, so a punch made meanwhile by another station is
// never undone; when the fresh copy shows that another station punched this employee since the
// lookup, the punch is refused and said so. No lock is held while the employee reads the screen.
// When the path names another file once the lock is granted (ferrow-admin compact renamed a new one
// over it), the save opens the new file, finds the employee there again and punches that record.
//
// A front-end constructs one Station with its panel, a clock, a waiter and the data directory,
// and calls `PunchTypedNumber()` whenever the employee presses OK (the number field already
// holds the typed text). It reports everything through the panel's status lines, pausing
// through the waiter after them, and returns when the punch is over; the front-end then shows
// its idle texts again. A punch is saved before the lines that confirm it are shown, so that a
// station ended during their pause has filed what the employee saw:
//
//   ferrow::SystemClock clock;
//   waiting::HostWaiter waiter;
//   ferrow::Station station(console, clock, waiter, data_dir);  // "." unless --data-dir
//   ...on OK:  station.PunchTypedNumber();  then line 1 "Waiting for Input", lines 2 and 3
//   empty.
//
// With the journal on (a `journal/` directory beside employee.dat) every punch is first
// appended as an event to journal/STATION.jsonl (clock-in, clock-out, or refused with its
// reason) under the record's lock, before the record changes; a journal that cannot be written
// stops the punch with "ERROR Saving DATA!", and a record write that fails after its event is
// followed by a `failed` event.
//
// A forgotten clock-out: with the journal on, a punch that would clock an employee out first
// finds the event that opened the clock-in at the journal's end (any station's file, at most
// kClockInSearchDays back; clock_in_search.h). When it is older than `max_shift`, or older than
// the search reaches in a journal that reaches that far, nothing is filed: the station shows
// "No clock-out since MM-DD" (or "No clock-out for 7 days or more") and "Tell your supervisor",
// and clocks the employee in now as if out, appending a `missed-clock-out` event; the old
// clock-in is replaced by the new one (or cleared, when the chooser is cancelled) under one
// record lock. This comes before the repeat guard, which with the clock-in's event found compares
// real times, so a punch a day later is never a badge read twice.
//
// The state of one punch (the record found, its decoded fields, the full name, the moment, the
// zone chosen, the open employee file) is a Punch (punch_state.h) that lives for one OK press and
// is passed from step to step; the Station keeps only what serves every punch: the panel, the
// clock, the data directory, the options, the lookup's memory, the journal and the zone names
// as last read. Tests and front-ends read only the zone last clocked in to and the full name
// last found.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/waiter.h"
#include "ferrow/data/calendar.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal.h"
#include "ferrow/station/lookup.h"
#include "ferrow/station/panel.h"
#include "ferrow/station/pin_step.h"
#include "ferrow/station/punch_state.h"

namespace ferrow {

// The zone (1..10) of the only permitted zone, when exactly one zone's flag byte is 1.
std::optional<int> OnlyPermittedZone(std::span<const std::uint8_t, kZoneCount> flag);

// A punch for the same employee within this time after that employee's previous punch is
// taken for a badge read twice and refused.
inline constexpr std::chrono::seconds kDefaultRepeatGuard{60};
// The job-type chooser closes as a cancel after this long without a choice.
inline constexpr std::chrono::seconds kDefaultChooserTimeout{30};
// The save waits this long at most for the record's lock.
inline constexpr std::chrono::seconds kDefaultLockWait{5};
// A clock-in open longer than this is a forgotten clock-out (with the journal on).
inline constexpr std::chrono::hours kDefaultMaxShift{16};
// The longest --max-shift: the journal's end is searched this far back for the clock-in.
inline constexpr std::chrono::hours kLongestMaxShift{24 * kClockInSearchDays};

struct StationOptions {
  std::chrono::milliseconds repeat_guard = kDefaultRepeatGuard;        // 0: no guard
  std::chrono::milliseconds chooser_timeout = kDefaultChooserTimeout;  // 0: waits for ever
  std::chrono::milliseconds lock_wait = kDefaultLockWait;              // 0: one try
  // The "Time:" text in hours and minutes ("Time: 8:05") instead of the stored hundredths of
  // the hour ("Time: 8:8"), which a worker beside a clock reads as a wrong time.
  bool time_in_minutes = false;
  // An employee who has no PIN is refused (an employee who has one is always asked for it).
  bool require_pin = false;
  // With the journal on, a punch that would clock out an employee whose clock-in is older
  // than this files nothing: a forgotten clock-out (see Station). 0 turns the check off.
  std::chrono::seconds max_shift = kDefaultMaxShift;
};

// The hours line after a clock-out at `clock_out`, from the record as saved: the hours filed on
// its work day and on the days of that day's week (Monday first) up to it, "Today 7.50 h \xFA
// Week 32.25 h" (code page 437's middle dot). The station counts so only without a journal.
std::string EmployeeHoursText(const Record& record, const ClockReading& clock_out);

// "Time: " and a stored time: its hundredths as stored ("Time: 8:8"), or `in_minutes` the
// minute it was stamped in ("Time: 8:05").
std::string TimeText(std::uint8_t hour, std::uint8_t hundredths, bool in_minutes);

// The clock value (hour * 100 + hundredths) of the employee's previous punch in a record: the
// open clock-in for an employee clocked in, otherwise the latest clock-out filed on `day` (in
// the order of the work day, where the hours before 05:00 come last); nullopt when there is
// none.
std::optional<int> PreviousPunch(std::span<const std::uint8_t, kRecordSize> record, int day);

// Whether a punch at clock value `now` may come within `guard` after one at `previous`, over
// the 24 hours of a day. A stored time stands for the whole minute it was stamped in (the
// hundredths step by one or by two from one minute to the next), so punches n minutes apart
// may lie as little as n - 1 minutes apart: a badge read twice at the end of a minute is a
// repeat whatever the hundredths say.
bool WithinRepeatGuard(int previous, int now, std::chrono::milliseconds guard);

class Station {
 public:
  // `station_name` names the station's journal file and is its events' `by`; it must pass
  // IsValidWriterName.
  Station(Panel& panel, const Clock& clock, waiting::Waiter& waiter,
          std::filesystem::path data_dir = ".", const std::string& station_name = HostName(),
          StationOptions options = {});
  Station(Panel& panel, const Clock& clock, waiting::Waiter& waiter, std::filesystem::path data_dir,
          StationOptions options);

  // The OK command (`getname` in the station's history): looks up the number typed into the
  // panel's number field (and empties the field), then clocks the employee in or out. Every
  // outcome, errors included, is shown on the status lines; nothing is returned.
  void PunchTypedNumber();

  // The zone the last clock-in went to (1..10), 0 before any.
  int ClockedInZone() const { return last_clock_in_zone_; }
  // The full name of the employee last found: first, a space, last.
  const std::string& FullName() const { return last_full_name_; }
  // employee.dat while a punch is under way, null otherwise; tests make its writes fail
  // through it.
  EmployeeFile* OpenEmployeeFile() { return punch_under_way_ ? &punch_under_way_->file : nullptr; }

 private:
  enum class SaveResult { kSaved, kConflict, kNoSlot, kFailed };

  // The punch of an employee found: a forgotten clock-out, the repeat guard, the PIN, then
  // the clock-in or the clock-out.
  void Serve(Punch& punch);
  // The PIN step (pin_step.h): true when the punch may go on, stamped anew; otherwise the
  // refusal is shown and journaled.
  bool PassesPin(Punch& punch);
  // Looks for the event of the employee's open clock-in at the journal's end, when the journal
  // is on and the check or the repeat guard needs it.
  void DateOpenClockIn(Punch& punch);
  // Whether the open clock-in, dated by its event, is older than --max-shift.
  bool ForgotClockOut(const Punch& punch) const;
  // Says so, then clocks the employee in now in place of the forgotten clock-in.
  void CatchForgottenClockOut(Punch& punch);
  // A clock-in or a clock-out is saved as soon as the station knows it, before the texts that
  // confirm it and their pause: a punch the employee saw confirmed is on disk by then. A
  // clock-in in place of a forgotten clock-out (`missed`) is saved with it.
  void ClockIn(Punch& punch, const MissedClockOutEvent* missed = nullptr);
  void ClockOut(Punch& punch);
  // Without the journal: a clock-out cut short after filing its pair (HalfFiledClockOut) is
  // finished by this punch, its clock-in cleared and its time shown, in place of a second pair;
  // false when the record holds no such thing.
  bool FinishedHalfFiled(Punch& punch);
  // The zone of a clock-in: the only permitted one, or the employee's choice (which stamps the
  // punch anew); false, with the refusal or the cancel shown, when there is none.
  bool DecideZone(Punch& punch);
  // Line 3 shows the punch's time, the employee reads it, and then sees what became of the
  // save (nothing more when it was saved).
  // `hours`, when given, shows on the hours line with the time.
  void ShowPunchTime(const Punch& punch, std::uint8_t hour, std::uint8_t hundredths,
                     SaveResult saved, std::string_view hours = {});
  // The hours line after a clock-out saved: from the journal's real dates when it is on
  // (journal_hours.h), else from the record's work days.
  std::string HoursAfterClockOut(const Punch& punch) const;
  // The job-type choice: the zone chosen (1..10, one whose flag byte is not 0), or nullopt when
  // the employee cancelled.
  std::optional<int> ChooseJobType(const Punch& punch);

  // Locks the punch's record, reads it afresh, checks that nobody punched it since the lookup,
  // applies the change to the fresh copy, writes the changed bytes step by step (each flushed),
  // and unlocks it.
  template <typename Change>
  SaveResult Save(Punch& punch, const Change& change);
  // Brings the record the lookup found up to the journal's last change about it (finishing a
  // change a kill left unmade), under its lock, so that the punch is decided on the record as
  // the journal has it. A failure leaves the lookup's copy: the save settles again and fails.
  void SettleFound(Punch& punch);
  // Locks the punch's record in the file the path names (reopening it and finding the employee
  // again, into `fresh`, after a compact); false, with no lock held, when that fails.
  bool LockOnFileAtPath(Punch& punch, Record& fresh, std::optional<RangeLock>& lock);
  // One event and the change it announces: the record as it leaves it, and the bytes to write.
  struct JournaledWrite {
    EventBody event;
    Record record;
    WriteSteps steps;
  };
  // What a change writes to the record read afresh (`before`), event by event; nullopt when
  // it cannot be filed (its work day has no free slot).
  static std::optional<std::vector<JournaledWrite>> Plan(const ClockInChange& change,
                                                         const Record& before);
  static std::optional<std::vector<JournaledWrite>> Plan(const ClockOutChange& change,
                                                         const Record& before);
  static std::optional<std::vector<JournaledWrite>> Plan(const MissedClockOutChange& change,
                                                         const Record& before);
  // Whom the punch's events are about: the number as stored and the record's index.
  static EventSubject Subject(const Punch& punch);
  // Appends a `refused` event; false when the journal is on and cannot be written.
  bool JournalRefusal(const Punch& punch, std::string_view why);
  // Shows what became of a save that did not succeed; nothing for kSaved.
  void ReportSave(const Punch& punch, SaveResult result);
  void Refuse(const Punch& punch, std::string_view line2, std::string_view why);
  // The repeat guard: true (and the refusal shown) when this punch repeats the previous one.
  bool RefusedAsRepeat(const Punch& punch);

  Panel& panel_;
  Calendar calendar_;
  waiting::Waiter& waiter_;  // the pauses that let the employee read the status lines
  EmployeeLookup lookup_;    // remembers where it saw each number, across lookups
  std::filesystem::path data_dir_;
  StationOptions options_;
  JournalWriter journal_;
  PinStep pin_step_;
  ZoneRecord zone_record_{};  // tcinit.dat as last read (kept when the file cannot be read)

  // What the last punches showed, for tests and front-ends.
  std::string last_full_name_;
  int last_clock_in_zone_ = 0;
  Punch* punch_under_way_ = nullptr;  // during PunchTypedNumber, once employee.dat is open
};

}  // namespace ferrow
