// The lookup (lookup.h) reads the matching record into the punch. A change is first stamped into
// the punch's copy for the texts the employee sees, and saved later by re-applying it to the
// record as it is on disk at that moment, under the record's lock: the lock covers only the
// re-read and the rewrite, never a pause or the chooser.
#include "ferrow/station/punch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "common/cp437.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journaled_change.h"
#include "ferrow/journal/stopped_compact.h"
#include "ferrow/station/journal_hours.h"

namespace ferrow {
namespace {

constexpr std::string_view kSearching = "Searching...";
constexpr std::string_view kTcinitError = "ERROR loading TCINIT";
constexpr std::string_view kLoadError = "ERROR Loading DATA!";
constexpr std::string_view kSaveError = "ERROR Saving DATA!";
constexpr std::string_view kNotFound = "Name not found. Try again";
constexpr std::string_view kSeeSupervisor = "or see your supervisor.";
constexpr std::string_view kClockingIn = "Clocking IN";
constexpr std::string_view kClockingInZone = "Clocking IN - Zone #";
constexpr std::string_view kClockingOut = "Clocking OUT";
constexpr std::string_view kTimePrefix = "Time: ";
constexpr int kDaysPerWeek = 7;
constexpr int kWorkDaysPerYear = 365;  // a year without leap days
constexpr std::string_view kNotPermitted = "N/A";
constexpr std::string_view kClockInCancelled = "Clock-in cancelled";
constexpr std::string_view kNoJobType = "No job type permitted";
constexpr std::string_view kNoFreeSlot = "No free punch slot today";
constexpr std::string_view kPunchedElsewhere = "Already punched at another station";
constexpr std::string_view kAlreadyIn = "Already clocked IN";
constexpr std::string_view kAlreadyOut = "Already clocked OUT";
constexpr std::string_view kNoClockOutSince = "No clock-out since ";
constexpr std::string_view kNoClockOutForDays = "No clock-out for 7 days or more";
constexpr std::string_view kTellSupervisor = "Tell your supervisor";

// The reasons of `refused` events.
constexpr std::string_view kWhyElsewhere = "punched at another station";
constexpr std::string_view kWhyNoSlot = "no free slot";
constexpr std::string_view kWhyNoJobType = "no job type";
constexpr std::string_view kWhyRepeat = "repeat";

// How long the employee gets to read what the status lines say.
constexpr std::chrono::milliseconds kErrorPause{2000};
constexpr std::chrono::milliseconds kPunchShownPause{1500};
constexpr std::chrono::milliseconds kLookupDonePause{1000};
constexpr std::chrono::milliseconds kForgottenClockOutPause{3000};
constexpr double kSecondsPerHour = 3600.0;

constexpr std::uint8_t kPermitted = 1;  // a flag byte permitting its zone
constexpr std::uint8_t kNotChoosable = 0;

// Clock values: hour * 100 + hundredths of the hour, 24 hours a day.
constexpr int kClockValuesPerHour = 100;
constexpr int kClockValuesPerDay = 24 * kClockValuesPerHour;
constexpr int kMinutesPerHour = 60;
constexpr int kMinutesPerDay = 24 * kMinutesPerHour;
constexpr std::chrono::milliseconds kMinuteLength{60'000};

// The minute of the day a clock value was stamped in: the first whose hundredths reach the
// value's (exact for every value a minute gives; for another, the latest minute it can mean).
int StampedMinute(int clock_value) {
  const int hundredths = clock_value % kClockValuesPerHour;
  int minute = 0;
  while (minute < kMinutesPerHour - 1 && MinutesToHundredths(minute) < hundredths) ++minute;
  return clock_value / kClockValuesPerHour * kMinutesPerHour + minute;
}

// "12-21": the month and the day of a date.
std::string MonthDayText(const ClockReading& date) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%02d-%02d", date.month, date.day);
  return text.data();
}

// Seconds from the open clock-in's event to the punch; nullopt when the event was not found.
std::optional<std::int64_t> SecondsOpen(const Punch& punch) {
  if (!punch.clock_in_event || punch.clock_in_event->found != ClockInFound::kFound)
    return std::nullopt;
  return UtcSeconds(punch.moment) - punch.clock_in_event->at.utc_seconds;
}

// Points the station's `punch_under_way_` at a punch for as long as the punch lasts.
class UnderWay {
 public:
  UnderWay(Punch*& slot, Punch& punch) : slot_(slot) { slot_ = &punch; }
  ~UnderWay() { slot_ = nullptr; }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;

 private:
  Punch*& slot_;
};

}  // namespace

std::string EmployeeHoursText(const Record& record, const ClockReading& clock_out) {
  const int day = WorkDayOf(clock_out);
  // The work day's day of the week: a clock-out before 05:00 belongs to the day before.
  const int dow =
      (clock_out.dow + (clock_out.hour < kWorkDayStartHour ? kDaysPerWeek - 1 : 0)) % kDaysPerWeek;
  const int since_monday = (dow + kDaysPerWeek - 1) % kDaysPerWeek;
  std::vector<int> week;  // Monday up to the day; before January 1 the year before's last days
  for (int back = since_monday; back >= 0; --back)
    week.push_back((day - back + kWorkDaysPerYear - 1) % kWorkDaysPerYear + 1);
  // The timesheets' own sums: a pair no station writes counts for nothing here as there.
  const auto ignore = [](const admin::Pair&, const std::string&) {};
  const int today = admin::SumTimesheet(0, record, {day}, ignore).total;
  const int this_week = admin::SumTimesheet(0, record, week, ignore).total;
  return HoursLineText(today, this_week);
}

std::string TimeText(std::uint8_t hour, std::uint8_t hundredths, bool in_minutes) {
  if (!in_minutes) return std::string(kTimePrefix) + ClockText(hour, hundredths);
  const int minute = StampedMinute(ClockValue(hour, hundredths)) % kMinutesPerHour;
  return std::string(kTimePrefix) + std::to_string(hour) + (minute < 10 ? ":0" : ":") +
         std::to_string(minute);
}

std::optional<int> OnlyPermittedZone(std::span<const std::uint8_t, kZoneCount> flag) {
  if (std::count(flag.begin(), flag.end(), kPermitted) != 1) return std::nullopt;
  return static_cast<int>(std::find(flag.begin(), flag.end(), kPermitted) - flag.begin()) + 1;
}

std::optional<int> PreviousPunch(std::span<const std::uint8_t, kRecordSize> record, int day) {
  if (record[rec::kStatus.offset] != 0)
    return ClockValue(record[rec::kTimeinHour.offset], record[rec::kTimeinHundredths.offset]);
  // The work day runs from 05:00 to 04:59: an out time before 05:00 is its latest.
  const auto work_day_order = [](int value) {
    return value < kWorkDayStartHour * kClockValuesPerHour ? value + kClockValuesPerDay : value;
  };
  std::optional<int> latest;
  for (int s = 0; s < kSlots; ++s) {
    if (PairZoneIsFree(record[PairZoneOffset(s, day)])) continue;
    const std::uint8_t* pair = record.data() + PunchPairOffset(s, day);
    const int out = ClockValue(pair[rec::kPairOutHour], pair[rec::kPairOutHundredths]);
    if (!latest || work_day_order(out) > work_day_order(*latest)) latest = out;
  }
  return latest;
}

bool WithinRepeatGuard(int previous, int now, std::chrono::milliseconds guard) {
  const int minutes =
      ((StampedMinute(now) - StampedMinute(previous)) % kMinutesPerDay + kMinutesPerDay) %
      kMinutesPerDay;
  // From the last moment of the earlier minute to the first of the later one.
  const int shortest = std::max(minutes - 1, 0);
  return shortest * kMinuteLength < guard;
}

Station::Station(Panel& panel, const Clock& clock, waiting::Waiter& waiter,
                 std::filesystem::path data_dir, const std::string& station_name,
                 StationOptions options)
    : panel_(panel),
      calendar_(clock),
      waiter_(waiter),
      data_dir_(std::move(data_dir)),
      options_(options),
      journal_(data_dir_, station_name, station_name, options.lock_wait),
      pin_step_(panel, clock, data_dir_, {options.require_pin, options.chooser_timeout}) {}

Station::Station(Panel& panel, const Clock& clock, waiting::Waiter& waiter,
                 std::filesystem::path data_dir, StationOptions options)
    : Station(panel, clock, waiter, std::move(data_dir), HostName(), options) {}

void Station::PunchTypedNumber() {
  panel_.SetStatus(1, kSearching);
  std::string typed = panel_.ReadNumber();
  panel_.ClearNumber();

  if (ReadZoneRecord(data_dir_ / kZoneFileName, zone_record_)) {
    panel_.SetStatus(1, kTcinitError);
    waiter_.SleepFor(kErrorPause);
  }

  std::error_code ec;
  std::optional<EmployeeFile> file =
      EmployeeFile::Open(data_dir_ / kEmployeeFileName, EmployeeFile::Access::kReadWrite, ec);
  if (!file) {
    panel_.SetStatus(1, kLoadError);
    waiter_.SleepFor(kErrorPause);
    return;
  }

  Punch punch(std::move(typed), std::move(*file));
  const UnderWay under_way(punch_under_way_, punch);
  const LookupResult found = lookup_.Find(punch.file, punch.typed_number, punch.record);
  switch (found.status) {
    case LookupStatus::kReadError:
      panel_.SetStatus(1, kLoadError);
      waiter_.SleepFor(kErrorPause);
      break;
    case LookupStatus::kNotFound:
      panel_.SetStatus(1, kNotFound);
      panel_.SetStatus(2, kSeeSupervisor);
      waiter_.SleepFor(kErrorPause);
      break;
    case LookupStatus::kFound:
      punch.Found(found.index);
      SettleFound(punch);
      Serve(punch);
      break;
  }
}

void Station::Serve(Punch& punch) {
  last_full_name_ = punch.full_name;
  panel_.SetStatus(1, punch.full_name);
  // One reading: the repeat guard's, and the clock-out's time and work day.
  punch.moment = calendar_.Read();
  if (punch.employee.status != 0) DateOpenClockIn(punch);
  // A forgotten clock-out comes before the repeat guard. Refused as a repeat (the earlier punch
  // stands) or for its PIN, and said so: nothing to write. A badge read twice asks for no PIN,
  // which the next employee's number would answer. A clock-out cut short is finished.
  const bool forgot = ForgotClockOut(punch);
  if ((forgot || !RefusedAsRepeat(punch)) && PassesPin(punch) && !FinishedHalfFiled(punch)) {
    if (forgot) {
      CatchForgottenClockOut(punch);
    } else if (punch.employee.status == 0) {
      ClockIn(punch);
    } else {
      ClockOut(punch);
    }
  }
  waiter_.SleepFor(kLookupDonePause);
}

bool Station::PassesPin(Punch& punch) {
  const PinVerdict verdict = pin_step_.Check(Subject(punch).number.value_or(std::string()));
  // The employee took time to type the PIN: what follows is stamped now.
  if (verdict.asked) punch.moment = calendar_.Read();
  switch (verdict.outcome) {
    case PinOutcome::kPassed:
      return true;
    case PinOutcome::kRefused:
      if (!JournalRefusal(punch, verdict.why)) panel_.SetStatus(1, kSaveError);
      waiter_.SleepFor(kErrorPause);
      return false;
    case PinOutcome::kError:
      waiter_.SleepFor(kErrorPause);
      return false;
    case PinOutcome::kCancelled:
      return false;
  }
  return false;
}

void Station::DateOpenClockIn(Punch& punch) {
  if (options_.max_shift.count() <= 0 && options_.repeat_guard.count() <= 0) return;
  if (!JournalIsOn(data_dir_)) return;
  const OpenClockIn open{
      *Subject(punch).number,
      punch.record_index,
      punch.record[rec::kZone.offset],
      {punch.record[rec::kTimeinHour.offset], punch.record[rec::kTimeinHundredths.offset]}};
  const ClockInSearchOptions search{
      UtcSeconds(punch.moment) - std::int64_t{kClockInSearchDays} * kSecondsPerDay,
      journal_.File()};
  // A journal file that cannot be read counts as not holding the event: the clock-out goes
  // ahead as without the journal, and verify reports the file.
  std::error_code unread;
  punch.clock_in_event = FindClockInEvent(data_dir_, open, search, unread);
}

bool Station::ForgotClockOut(const Punch& punch) const {
  if (options_.max_shift.count() <= 0 || !punch.clock_in_event) return false;
  if (punch.clock_in_event->found == ClockInFound::kBeyondHorizon) return true;
  const std::optional<std::int64_t> open = SecondsOpen(punch);
  return open && *open > options_.max_shift.count();
}

void Station::CatchForgottenClockOut(Punch& punch) {
  MissedClockOutEvent missed;
  missed.zone = punch.record[rec::kZone.offset];
  missed.in = {punch.record[rec::kTimeinHour.offset], punch.record[rec::kTimeinHundredths.offset]};
  if (const std::optional<std::int64_t> open = SecondsOpen(punch)) {
    const ClockReading& in = punch.clock_in_event->at.local;
    missed.clock_in_at = FormatAt(in);
    missed.hours_open = std::round(static_cast<double>(*open) / kSecondsPerHour * 100) / 100;
    panel_.SetStatus(2, std::string(kNoClockOutSince) + MonthDayText(in));
  } else {
    panel_.SetStatus(2, kNoClockOutForDays);
  }
  panel_.SetStatus(3, kTellSupervisor);
  waiter_.SleepFor(kForgottenClockOutPause);
  panel_.SetStatus(3, "");
  ClockIn(punch, &missed);
}

void Station::ClockIn(Punch& punch, const MissedClockOutEvent* missed) {
  panel_.SetStatus(2, kClockingIn);
  // Not clocked in again: the forgotten clock-in is cleared all the same, its event kept.
  const auto leave_out = [&] {
    if (missed) ReportSave(punch, Save(punch, MissedClockOutChange{*missed, std::nullopt}));
  };
  // A clock-in on a day with no free slot could not be clocked out that day.
  if (!FirstFreeSlot(punch.record, WorkDayOf(punch.moment))) {
    leave_out();
    Refuse(punch, kNoFreeSlot, kWhyNoSlot);
    return;
  }
  if (!DecideZone(punch)) {
    leave_out();
    return;
  }
  last_clock_in_zone_ = punch.zone;

  const int clock_in = ClockValueOf(punch.moment);
  const ClockInChange change{WorkDayOf(punch.moment), static_cast<std::uint8_t>(punch.zone),
                             HourOf(clock_in), HundredthsOf(clock_in)};
  // The choice took so long that the punch fell on the next work day, and that one is full.
  if (!Apply(change, punch.record)) {
    leave_out();
    Refuse(punch, kNoFreeSlot, kWhyNoSlot);
    return;
  }
  const SaveResult saved =
      missed ? Save(punch, MissedClockOutChange{*missed, change}) : Save(punch, change);
  panel_.SetStatus(2, std::string(kClockingInZone) + std::to_string(punch.zone));
  ShowPunchTime(punch, change.hour, change.hundredths, saved);
}

bool Station::FinishedHalfFiled(Punch& punch) {
  if (JournalIsOn(data_dir_)) return false;  // the journal's settling finishes it
  const int today = WorkDayOf(punch.moment);
  const int now = ClockValueOf(punch.moment);
  const std::optional<admin::Pair> seen = admin::HalfFiledClockOut(punch.record, today, now);
  if (!seen) return false;
  panel_.SetStatus(2, kClockingOut);
  SaveResult saved = SaveResult::kFailed;
  {
    std::optional<RangeLock> lock;
    Record fresh{};
    if (LockOnFileAtPath(punch, fresh, lock) &&
        punch.file.ReadRecord(punch.record_index, fresh).status == ReadStatus::kRecord) {
      if (!admin::HalfFiledClockOut(fresh, today, now)) {
        saved = SaveResult::kConflict;
      } else {
        Record done = fresh;
        ClearClockIn(done);
        const RecordRange clear[] = {{kClockInOffset, kClockInSize}};
        if (!punch.file.WriteRecordRanges(punch.record_index, done, clear)) {
          saved = SaveResult::kSaved;
          punch.record = done;
        }
      }
    }
  }
  const std::string hours =
      saved == SaveResult::kSaved ? EmployeeHoursText(punch.record, punch.moment) : std::string();
  ShowPunchTime(punch, static_cast<std::uint8_t>(seen->OutHour()),
                static_cast<std::uint8_t>(seen->OutHundredths()), saved, hours);
  return true;
}

bool Station::DecideZone(Punch& punch) {
  const std::array<std::uint8_t, kZoneCount>& flag = punch.employee.flag;
  if (const std::optional<int> only = OnlyPermittedZone(flag)) {
    punch.zone = *only;
    return true;
  }
  if (std::all_of(flag.begin(), flag.end(), [](std::uint8_t f) { return f == kNotChoosable; })) {
    punch.moment = calendar_.Read();
    Refuse(punch, kNoJobType, kWhyNoJobType);
    return false;
  }
  if (const std::optional<int> chosen = ChooseJobType(punch)) {
    punch.zone = *chosen;
    // The employee took time to choose: the clock-in is stamped when the choice was made.
    punch.moment = calendar_.Read();
    return true;
  }
  panel_.SetStatus(2, kClockInCancelled);
  return false;
}

std::optional<int> Station::ChooseJobType(const Punch& punch) {
  const DecodedZoneNames zone_names = DecodeZoneNames(zone_record_);
  ZoneChoice choice;
  choice.full_name = punch.full_name;
  choice.timeout = options_.chooser_timeout;
  for (int z = 1; z <= kZoneCount; ++z) {
    const std::size_t i = static_cast<std::size_t>(z - 1);
    choice.selectable[i] = punch.employee.flag[i] != kNotChoosable;
    choice.zones[i] = choice.selectable[i] ? zone_names.zone[i] : std::string(kNotPermitted);
  }
  const std::optional<int> zone = panel_.ChooseZone(choice);
  // A front-end that answers with a zone it was told cannot be chosen gets a cancel.
  if (!zone || *zone < 1 || *zone > kZoneCount ||
      !choice.selectable[static_cast<std::size_t>(*zone - 1)])
    return std::nullopt;
  return zone;
}

void Station::ClockOut(Punch& punch) {
  panel_.SetStatus(2, kClockingOut);
  // The lookup's reading: the time and the work day come from the same moment.
  const int clock_out = ClockValueOf(punch.moment);
  const ClockOutChange change{WorkDayOf(punch.moment), HourOf(clock_out), HundredthsOf(clock_out)};
  if (!Apply(change, punch.record)) {
    Refuse(punch, kNoFreeSlot, kWhyNoSlot);
    return;
  }
  const SaveResult saved = Save(punch, change);
  // The employee's hours are shown with the time, for as long, once the shift is filed.
  const std::string hours = saved == SaveResult::kSaved ? HoursAfterClockOut(punch) : std::string();
  ShowPunchTime(punch, change.hour, change.hundredths, saved, hours);
}

std::string Station::HoursAfterClockOut(const Punch& punch) const {
  if (std::optional<std::string> from_journal =
          JournalHoursText(data_dir_, Subject(punch).number.value_or(std::string()), punch.moment))
    return *from_journal;
  return EmployeeHoursText(punch.record, punch.moment);
}

void Station::ShowPunchTime(const Punch& punch, std::uint8_t hour, std::uint8_t hundredths,
                            SaveResult saved, std::string_view hours) {
  panel_.SetStatus(3, TimeText(hour, hundredths, options_.time_in_minutes));
  if (!hours.empty()) panel_.SetStatus(kHoursLine, hours);
  waiter_.SleepFor(kPunchShownPause);
  ReportSave(punch, saved);
}

template <typename Change>
Station::SaveResult Station::Save(Punch& punch, const Change& change) {
  std::optional<RangeLock> lock;
  Record fresh{};  // the record as re-read under its lock
  if (!LockOnFileAtPath(punch, fresh, lock)) return SaveResult::kFailed;
  if (punch.file.ReadRecord(punch.record_index, fresh).status != ReadStatus::kRecord)
    return SaveResult::kFailed;
  // The record no longer holds this employee (records were removed before it meanwhile).
  if (!NumberMatches(punch.typed_number,
                     std::span(fresh).subspan(rec::kEmpnumber.offset, rec::kEmpnumber.size)))
    return SaveResult::kFailed;
  // A change the journal holds and the record lacks is finished before this one is announced.
  JournaledChange journaled(journal_);
  if (journaled.Settle(punch.file, punch.record_index, fresh).state == SettleState::kFailed)
    return SaveResult::kFailed;
  if (ReadClockIn(fresh) != punch.seen_clock_in) return SaveResult::kConflict;
  const std::optional<std::vector<JournaledWrite>> writes = Plan(change, fresh);
  if (!writes) return SaveResult::kNoSlot;
  // Each event first, then its change: a record never changes without its event in the
  // journal, and a kill between them leaves the change for the next one to finish.
  for (const JournaledWrite& write : *writes) {
    JournaledChange announced(journal_);
    if (announced.Announce(punch.moment, Subject(punch), write.event).status ==
        AppendStatus::kFailed)
      return SaveResult::kFailed;
    if (punch.file.WriteRecordRanges(punch.record_index, write.record, write.steps)) {
      announced.Failed(punch.moment);
      return SaveResult::kFailed;
    }
    announced.Done();
    fresh = write.record;
  }
  punch.record = fresh;
  return SaveResult::kSaved;
}

void Station::SettleFound(Punch& punch) {
  if (!JournalIsOn(data_dir_)) return;
  std::optional<RangeLock> lock;
  Record fresh{};
  if (!LockOnFileAtPath(punch, fresh, lock)) return;
  if (punch.file.ReadRecord(punch.record_index, fresh).status != ReadStatus::kRecord ||
      !NumberMatches(punch.typed_number,
                     std::span(fresh).subspan(rec::kEmpnumber.offset, rec::kEmpnumber.size)))
    return;
  JournaledChange journaled(journal_);
  if (journaled.Settle(punch.file, punch.record_index, fresh).state != SettleState::kFinished)
    return;
  punch.record = fresh;
  punch.Found(punch.record_index);
}

bool Station::LockOnFileAtPath(Punch& punch, Record& fresh, std::optional<RangeLock>& lock) {
  // ferrow-admin compact renames a new file over employee.dat, under the old file's whole-file
  // lock: once the record lock is granted, a punch goes into the file the path names now.
  const std::filesystem::path path = data_dir_ / kEmployeeFileName;
  // A compact stopped before its rename is finished first (stopped_compact.h): the file this
  // punch opened is then the old one, which the check below leaves. A failure to finish leaves
  // the punch where it was (verify names what the journal and the file then disagree on).
  std::error_code finishing;
  (void)FinishStoppedCompact(data_dir_, options_.lock_wait, finishing);
  bool reopen = false;
  const std::optional<bool> locked = JournaledChange::Tries([&]() -> ChangeTry<bool> {
    std::error_code ec;
    lock.reset();  // never outlives the file it was taken on
    if (std::exchange(reopen, true)) {
      std::optional<EmployeeFile> now =
          EmployeeFile::Open(path, EmployeeFile::Access::kReadWrite, ec);
      if (!now) return false;
      punch.file = std::move(*now);
      const LookupResult again = lookup_.Find(punch.file, punch.typed_number, fresh);
      if (again.status != LookupStatus::kFound) return false;
      punch.record_index = again.index;
    }
    lock = punch.file.LockRecordWithin(punch.record_index, options_.lock_wait, ec);
    if (!lock) return false;
    if (punch.file.IsAt(path, ec)) return true;
    if (ec) return false;
    return StartOver{};
  });
  if (locked && *locked) return true;
  lock.reset();
  return false;
}

std::optional<std::vector<Station::JournaledWrite>> Station::Plan(const ClockInChange& change,
                                                                  const Record& before) {
  JournaledWrite write{ClockInEvent{change.zone, {change.hour, change.hundredths}}, before, {}};
  const std::optional<WriteSteps> steps = Apply(change, write.record);
  if (!steps) return std::nullopt;
  write.steps = *steps;
  return std::vector<JournaledWrite>{write};
}

std::optional<std::vector<Station::JournaledWrite>> Station::Plan(const ClockOutChange& change,
                                                                  const Record& before) {
  JournaledWrite write{
      ClockOutEvent{change.day,
                    FirstFreeSlot(before, change.day).value_or(-1),
                    {before[rec::kTimeinHour.offset], before[rec::kTimeinHundredths.offset]},
                    {change.hour, change.hundredths},
                    before[rec::kZone.offset]},
      before,
      {}};
  const std::optional<WriteSteps> steps = Apply(change, write.record);
  if (!steps) return std::nullopt;
  write.steps = *steps;
  return std::vector<JournaledWrite>{write};
}

std::optional<std::vector<Station::JournaledWrite>> Station::Plan(
    const MissedClockOutChange& change, const Record& before) {
  // The forgotten clock-in cleared, then the clock-in now: two changes under the one lock.
  JournaledWrite missed{change.event, before, {}};
  missed.steps = Apply(change, missed.record);
  if (!change.clock_in) return std::vector<JournaledWrite>{missed};
  std::optional<std::vector<JournaledWrite>> in = Plan(*change.clock_in, missed.record);
  if (!in) return std::nullopt;
  in->insert(in->begin(), missed);
  return in;
}

EventSubject Station::Subject(const Punch& punch) {
  return {cp437::ToUtf8(DecodeText(punch.record, rec::kEmpnumber)), punch.record_index};
}

bool Station::JournalRefusal(const Punch& punch, std::string_view why) {
  const AppendResult event =
      journal_.Append(punch.moment, Subject(punch), RefusedEvent{std::string(why)});
  return event.status != AppendStatus::kFailed;
}

void Station::ReportSave(const Punch& punch, SaveResult result) {
  switch (result) {
    case SaveResult::kSaved:
      break;
    case SaveResult::kConflict:
      panel_.SetStatus(2, kPunchedElsewhere);
      if (!JournalRefusal(punch, kWhyElsewhere)) panel_.SetStatus(1, kSaveError);
      break;
    case SaveResult::kNoSlot:
      Refuse(punch, kNoFreeSlot, kWhyNoSlot);
      break;
    case SaveResult::kFailed:
      panel_.SetStatus(1, kSaveError);
      waiter_.SleepFor(kErrorPause);
      break;
  }
}

bool Station::RefusedAsRepeat(const Punch& punch) {
  if (options_.repeat_guard.count() <= 0) return false;
  const std::optional<int> previous = PreviousPunch(punch.record, WorkDayOf(punch.moment));
  const int now = ClockValueOf(punch.moment);
  if (!previous) return false;
  if (const std::optional<std::int64_t> open = SecondsOpen(punch)) {
    // The clock-in's real time: a day later is never a repeat, whatever the time of day says.
    if (*open < 0 || std::chrono::seconds(*open) >= options_.repeat_guard) return false;
  } else if (!WithinRepeatGuard(*previous, now, options_.repeat_guard)) {
    return false;
  }
  panel_.SetStatus(2, punch.employee.status != 0 ? kAlreadyIn : kAlreadyOut);
  panel_.SetStatus(3,
                   TimeText(HourOf(*previous), HundredthsOf(*previous), options_.time_in_minutes));
  if (!JournalRefusal(punch, kWhyRepeat)) panel_.SetStatus(1, kSaveError);
  waiter_.SleepFor(kErrorPause);
  return true;
}

void Station::Refuse(const Punch& punch, std::string_view line2, std::string_view why) {
  panel_.SetStatus(2, line2);
  panel_.SetStatus(3, kSeeSupervisor);
  // The refusal is shown all the same; line 1 says when its event could not be kept.
  if (!JournalRefusal(punch, why)) panel_.SetStatus(1, kSaveError);
  waiter_.SleepFor(kErrorPause);
}

}  // namespace ferrow
