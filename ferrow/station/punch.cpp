// The lookup (lookup.h) hands over the matching record as read from the file. A punch is first
// stamped into `record_` for the texts the employee sees, and saved later by re-applying it to the
// record as it is on disk at that moment, under the record's lock: the lock covers only the re-read
// and the rewrite, never a pause or the chooser.
#include "ferrow/station/punch.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/cp437.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/data/zone_file.h"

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
constexpr std::string_view kNotPermitted = "N/A";
constexpr std::string_view kClockInCancelled = "Clock-in cancelled";
constexpr std::string_view kNoJobType = "No job type permitted";
constexpr std::string_view kNoFreeSlot = "No free punch slot today";
constexpr std::string_view kPunchedElsewhere = "Already punched at another station";
constexpr std::string_view kAlreadyIn = "Already clocked IN";
constexpr std::string_view kAlreadyOut = "Already clocked OUT";

// The reasons of `refused` events.
constexpr std::string_view kWhyElsewhere = "punched at another station";
constexpr std::string_view kWhyNoSlot = "no free slot";
constexpr std::string_view kWhyNoJobType = "no job type";
constexpr std::string_view kWhyRepeat = "repeat";

// How long the employee gets to read what the status lines say.
constexpr std::chrono::milliseconds kErrorPause{2000};
constexpr std::chrono::milliseconds kPunchShownPause{1500};
constexpr std::chrono::milliseconds kLookupDonePause{1000};
constexpr int kMaxReopens = 5;  // employee.dat replaced this often during one save: give up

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

std::array<std::uint8_t, kClockInSize> OpenClockInBytes(std::span<const std::uint8_t> record) {
  std::array<std::uint8_t, kClockInSize> bytes{};
  std::copy_n(record.begin() + kClockInOffset, kClockInSize, bytes.begin());
  return bytes;
}

std::string TimeText(std::uint8_t hour, std::uint8_t hundredths) {
  return std::string(kTimePrefix) + ClockText(hour, hundredths);
}

}  // namespace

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
      journal_(data_dir_, station_name, station_name, options.lock_wait) {}

Station::Station(Panel& panel, const Clock& clock, waiting::Waiter& waiter,
                 std::filesystem::path data_dir, StationOptions options)
    : Station(panel, clock, waiter, std::move(data_dir), HostName(), options) {}

void Station::PunchTypedNumber() {
  panel_.SetStatus(1, kSearching);
  typed_number_ = panel_.ReadNumber();
  panel_.ClearNumber();

  if (ReadZoneRecord(data_dir_ / kZoneFileName, zone_record_)) {
    panel_.SetStatus(1, kTcinitError);
    waiter_.SleepFor(kErrorPause);
  }

  std::error_code ec;
  employee_file_ =
      EmployeeFile::Open(data_dir_ / kEmployeeFileName, EmployeeFile::Access::kReadWrite, ec);
  if (!employee_file_) {
    panel_.SetStatus(1, kLoadError);
    waiter_.SleepFor(kErrorPause);
    return;
  }

  const LookupResult found = lookup_.Find(*employee_file_, typed_number_, record_);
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
      record_index_ = found.index;
      seen_clock_in_ = OpenClockInBytes(record_);
      employee_ = DecodeEmployee(record_);
      full_name_ = employee_.first + " " + employee_.last;
      panel_.SetStatus(1, full_name_);
      // One reading: the repeat guard's, and the clock-out's time and work day.
      calendar_.Read();
      if (RefusedAsRepeat()) {
        // Nothing to write: the earlier punch stands.
      } else if (employee_.status == 0) {
        ClockIn();
      } else {
        ClockOut();
      }
      waiter_.SleepFor(kLookupDonePause);
      break;
  }
  employee_file_.reset();
}

void Station::ClockIn() {
  std::string text(kClockingInZone);
  panel_.SetStatus(2, kClockingIn);

  if (const std::optional<int> only = OnlyPermittedZone(employee_.flag)) {
    clocked_in_zone_ = *only;
  } else if (std::all_of(employee_.flag.begin(), employee_.flag.end(),
                         [](std::uint8_t f) { return f == kNotChoosable; })) {
    calendar_.Read();
    Refuse(kNoJobType, kWhyNoJobType);
    return;
  } else if (const std::optional<int> chosen = ChooseJobType()) {
    clocked_in_zone_ = *chosen;
    // The employee took time to choose: the clock-in is stamped when the choice was made.
    calendar_.Read();
  } else {
    panel_.SetStatus(2, kClockInCancelled);
    return;
  }
  text += std::to_string(clocked_in_zone_);
  panel_.SetStatus(2, text);

  const int clock_in = ClockValueOf(calendar_.LastReading());
  const ClockInChange punch{static_cast<std::uint8_t>(clocked_in_zone_), HourOf(clock_in),
                            HundredthsOf(clock_in)};
  Apply(punch, record_);
  panel_.SetStatus(3, TimeText(punch.hour, punch.hundredths));
  waiter_.SleepFor(kPunchShownPause);
  ReportSave(Save(punch));
}

std::optional<int> Station::ChooseJobType() {
  zone_names_ = DecodeZoneNames(zone_record_);
  ZoneChoice choice;
  choice.full_name = full_name_;
  choice.timeout = options_.chooser_timeout;
  for (int z = 1; z <= kZoneCount; ++z) {
    const std::size_t i = static_cast<std::size_t>(z - 1);
    choice.selectable[i] = employee_.flag[i] != kNotChoosable;
    choice.zones[i] = choice.selectable[i] ? zone_names_.zone[i] : std::string(kNotPermitted);
  }
  const std::optional<int> zone = panel_.ChooseZone(choice);
  // A front-end that answers with a zone it was told cannot be chosen gets a cancel.
  if (!zone || *zone < 1 || *zone > kZoneCount ||
      !choice.selectable[static_cast<std::size_t>(*zone - 1)])
    return std::nullopt;
  return zone;
}

void Station::ClockOut() {
  panel_.SetStatus(2, kClockingOut);
  // The lookup's reading: the time and the work day come from the same moment.
  const int clock_out = ClockValueOf(calendar_.LastReading());
  const ClockOutChange punch{WorkDayOf(calendar_.LastReading()), HourOf(clock_out),
                             HundredthsOf(clock_out)};
  if (!Apply(punch, record_)) {
    Refuse(kNoFreeSlot, kWhyNoSlot);
    return;
  }
  panel_.SetStatus(3, TimeText(punch.hour, punch.hundredths));
  waiter_.SleepFor(kPunchShownPause);
  ReportSave(Save(punch));
}

std::optional<Station::WriteSteps> Station::Apply(const ClockInChange& punch, Record& record) {
  WriteClockIn(record, {punch.zone, punch.hour, punch.hundredths});
  // Zone and time first: until the status byte follows, the employee is still clocked out.
  return WriteSteps{{rec::kZone.offset, kClockInSize - 1}, {rec::kStatus.offset, 1}};
}

std::optional<Station::WriteSteps> Station::Apply(const ClockOutChange& punch, Record& record) {
  const std::optional<int> slot = FirstFreeSlot(record, punch.day);
  if (!slot) return std::nullopt;
  const std::size_t pair_offset = PunchPairOffset(*slot, punch.day);
  const std::size_t zone_offset = PairZoneOffset(*slot, punch.day);
  WritePunchPair(record, *slot, punch.day,
                 {record[rec::kTimeinHour.offset], record[rec::kTimeinHundredths.offset],
                  punch.hour, punch.hundredths},
                 record[rec::kZone.offset]);
  ClearClockIn(record);
  // The pair, then its zone byte (which makes the slot used), and only then the cleared
  // clock-in: cut short anywhere, the shift is either not yet filed with the employee still
  // clocked in, or filed (at worst with the employee still shown clocked in).
  return WriteSteps{
      {pair_offset, kPunchPairSize}, {zone_offset, 1}, {kClockInOffset, kClockInSize}};
}

template <typename Punch>
Station::SaveResult Station::Save(const Punch& punch) {
  std::error_code ec;
  std::optional<RangeLock> lock =
      employee_file_->LockRecordWithin(record_index_, options_.lock_wait, ec);
  if (!lock) return SaveResult::kFailed;
  // ferrow-admin compact renames a new file over employee.dat, under the old file's whole-file
  // lock: once the record lock is granted, a punch goes into the file the path names now.
  const std::filesystem::path path = data_dir_ / kEmployeeFileName;
  for (int reopened = 0; !employee_file_->IsAt(path, ec); ++reopened) {
    lock.reset();
    if (ec || reopened == kMaxReopens) return SaveResult::kFailed;
    employee_file_ = EmployeeFile::Open(path, EmployeeFile::Access::kReadWrite, ec);
    if (!employee_file_) return SaveResult::kFailed;
    const LookupResult again = lookup_.Find(*employee_file_, typed_number_, fresh_record_);
    if (again.status != LookupStatus::kFound) return SaveResult::kFailed;
    record_index_ = again.index;
    lock = employee_file_->LockRecordWithin(record_index_, options_.lock_wait, ec);
    if (!lock) return SaveResult::kFailed;
  }
  if (employee_file_->ReadRecord(record_index_, fresh_record_).status != ReadStatus::kRecord)
    return SaveResult::kFailed;
  // The record no longer holds this employee (records were removed before it meanwhile).
  if (!NumberMatches(
          typed_number_,
          std::span(fresh_record_).subspan(rec::kEmpnumber.offset, rec::kEmpnumber.size)))
    return SaveResult::kFailed;
  if (OpenClockInBytes(fresh_record_) != seen_clock_in_) return SaveResult::kConflict;
  const nlohmann::ordered_json members = EventMembers(punch, fresh_record_);
  const std::optional<WriteSteps> steps = Apply(punch, fresh_record_);
  if (!steps) return SaveResult::kNoSlot;
  // The event first: a record never changes without its event in the journal.
  const AppendResult event =
      journal_.Append(calendar_.LastReading(), EventName(punch), Subject(), members);
  if (event.status == AppendStatus::kFailed) return SaveResult::kFailed;
  if (employee_file_->WriteRecordRanges(record_index_, fresh_record_, *steps)) {
    if (event.status == AppendStatus::kWritten) {
      journal_.AppendFailed(calendar_.LastReading(), Subject(), event.seq);
    }
    return SaveResult::kFailed;
  }
  record_ = fresh_record_;
  return SaveResult::kSaved;
}

nlohmann::ordered_json Station::EventMembers(const ClockInChange& punch, const Record& /*before*/) {
  return {{"zone", punch.zone}, {"in", StoredTime(punch.hour, punch.hundredths)}};
}

nlohmann::ordered_json Station::EventMembers(const ClockOutChange& punch, const Record& before) {
  nlohmann::ordered_json members = {{"day", punch.day}};
  members["slot"] = FirstFreeSlot(before, punch.day).value_or(-1);
  members["in"] =
      StoredTime(before[rec::kTimeinHour.offset], before[rec::kTimeinHundredths.offset]);
  members["out"] = StoredTime(punch.hour, punch.hundredths);
  members["zone"] = before[rec::kZone.offset];
  return members;
}

EventSubject Station::Subject() const {
  return {cp437::ToUtf8(DecodeText(record_, rec::kEmpnumber)), record_index_};
}

bool Station::JournalRefusal(std::string_view why) {
  const AppendResult event =
      journal_.Append(calendar_.LastReading(), journal_event::kRefused, Subject(), {{"why", why}});
  return event.status != AppendStatus::kFailed;
}

void Station::ReportSave(SaveResult result) {
  switch (result) {
    case SaveResult::kSaved:
      break;
    case SaveResult::kConflict:
      panel_.SetStatus(2, kPunchedElsewhere);
      if (!JournalRefusal(kWhyElsewhere)) panel_.SetStatus(1, kSaveError);
      break;
    case SaveResult::kNoSlot:
      Refuse(kNoFreeSlot, kWhyNoSlot);
      break;
    case SaveResult::kFailed:
      panel_.SetStatus(1, kSaveError);
      waiter_.SleepFor(kErrorPause);
      break;
  }
}

bool Station::RefusedAsRepeat() {
  if (options_.repeat_guard.count() <= 0) return false;
  const std::optional<int> previous = PreviousPunch(record_, WorkDayOf(calendar_.LastReading()));
  const int now = ClockValueOf(calendar_.LastReading());
  if (!previous || !WithinRepeatGuard(*previous, now, options_.repeat_guard)) return false;
  panel_.SetStatus(2, employee_.status != 0 ? kAlreadyIn : kAlreadyOut);
  panel_.SetStatus(3, TimeText(HourOf(*previous), HundredthsOf(*previous)));
  if (!JournalRefusal(kWhyRepeat)) panel_.SetStatus(1, kSaveError);
  waiter_.SleepFor(kErrorPause);
  return true;
}

void Station::Refuse(std::string_view line2, std::string_view why) {
  panel_.SetStatus(2, line2);
  panel_.SetStatus(3, kSeeSupervisor);
  // The refusal is shown all the same; line 1 says when its event could not be kept.
  if (!JournalRefusal(why)) panel_.SetStatus(1, kSaveError);
  waiter_.SleepFor(kErrorPause);
}

}  // namespace ferrow
