// Every command runs inside Run, which turns an AdminError into its message on standard error
// and its exit code. Record changes go through Change: the record is found by number in the file
// as it is, then read afresh under its lock and checked to still hold that number, so that the
// change applies to the bytes on disk and to nothing else.
#include "ferrow/admin/admin_commands.h"

#include <sstream>

#include "ferrow/admin/demo_data.h"
#include "ferrow/admin/record_check.h"
#include "ferrow/admin/report_text.h"
#include "ferrow/admin/text_table.h"
#include "ferrow/admin/timesheet.h"
#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal_audit.h"
#include "ferrow/journal/journal_log.h"

namespace ferrow::admin {
namespace {

using Names = std::array<std::string, kZoneCount>;

bool IsZone(int zone) { return zone >= 1 && zone <= kZoneCount; }

// "3 Shipping", or the number alone when the zone has no name.
std::string ZoneLabel(int zone, const Names& names) {
  if (!IsZone(zone) || names[zone - 1].empty()) return std::to_string(zone);
  return std::to_string(zone) + " " + names[zone - 1];
}

// "zone 3 (Shipping)".
std::string ZoneText(int zone, const Names& names) {
  if (!IsZone(zone) || names[zone - 1].empty()) return "zone " + std::to_string(zone);
  return "zone " + std::to_string(zone) + " (" + names[zone - 1] + ")";
}

std::string Who(const std::string& number) { return "employee " + Utf8(number); }

std::string OpenClockIn(const Record& r) {
  return ClockHHMM(r[rec::kTimeinHour.offset], r[rec::kTimeinHundredths.offset]);
}

Names DefaultZoneNames() {
  Names names;
  for (int z = 1; z <= kZoneCount; ++z) names[z - 1] = "Zone " + std::to_string(z);
  return names;
}

[[noreturn]] void FailNobody(const std::filesystem::path& file, const std::string& number) {
  Fail(FileMessage(file, "no employee has the number " + Utf8(number)));
}

[[noreturn]] void FailTaken(const std::filesystem::path& file, const std::string& number,
                            std::size_t k, const Record& holder) {
  Fail(FileMessage(file, "the number " + Utf8(number) + " is taken (record " + std::to_string(k) +
                             ", " + FullName(holder) + ")"));
}

[[noreturn]] void FailTakenMeanwhile(const std::filesystem::path& file, const std::string& number,
                                     std::size_t k) {
  Fail(FileMessage(file, "the number " + Utf8(number) + " was taken meanwhile (record " +
                             std::to_string(k) + ")"));
}

// Whom a record's event is about: its number as stored and its index.
EventSubject Subject(std::size_t k, const Record& r) { return {Utf8(RecordNumber(r)), k}; }

EmployeeNamed Named(const Record& r) {
  return {Utf8(DecodeText(r, rec::kFirst)), Utf8(DecodeText(r, rec::kLast)), ZonesText(r)};
}

// Each field an edit changed, with its old and its new value.
EditEvent Changes(const Record& before, const Record& after) {
  EditEvent changes;
  auto compare = [&](std::string_view field, const std::string& old_value,
                     const std::string& new_value) {
    if (old_value == new_value) return;
    changes.changes.push_back({std::string(field), old_value, new_value});
  };
  compare("number", Utf8(RecordNumber(before)), Utf8(RecordNumber(after)));
  compare("first", Utf8(DecodeText(before, rec::kFirst)), Utf8(DecodeText(after, rec::kFirst)));
  compare("last", Utf8(DecodeText(before, rec::kLast)), Utf8(DecodeText(after, rec::kLast)));
  compare("zones", ZonesText(before), ZonesText(after));
  return changes;
}

// A number for a new or renumbered employee: no blank anywhere, for the station compares the
// typed text byte for byte and " 12", "12 " and "1 2" would never be found.
std::string ToNewNumber(std::string_view utf8, std::string_view option) {
  if (utf8.find_first_of(" \t\r\n\v\f") != std::string_view::npos) {
    BadUsage(std::string(option) + " \"" + std::string(utf8) +
             "\": an employee number holds no spaces (the employee types it at the station)");
  }
  return ToEmployeeNumber(utf8);
}

// A first or last name without spaces at its ends, which would make two names look alike.
std::string ToName(std::string_view utf8, std::string_view option, std::size_t capacity) {
  if (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' ')) {
    BadUsage(std::string(option) + " \"" + std::string(utf8) +
             "\": a name does not begin or end with a space");
  }
  return ToFieldText(utf8, option, capacity);
}

bool SameNumber(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A full date option, or nullopt when not given; bad usage when it is no date.
std::optional<Date> DateOption(const std::optional<std::string>& text, const char* option) {
  if (!text) return std::nullopt;
  const auto date = ParseIsoDate(*text);
  if (!date) BadUsage(std::string(option) + " \"" + *text + "\": give the date as YYYY-MM-DD");
  return date;
}

std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t w = TextWidth(text);
  return w >= width ? text + " " : text + std::string(width - w, ' ');
}

NumberMatch Matching(const std::string& number) {
  return [number](std::span<const std::uint8_t> field) { return HoldsNumber(field, number); };
}

}  // namespace

Admin::Admin(std::filesystem::path data_dir, const Clock& clock, std::ostream& out,
             std::ostream& err, std::chrono::milliseconds lock_wait)
    : data_{std::move(data_dir)},
      employees_(data_.EmployeePath(), LockWaits{lock_wait, std::chrono::seconds(1), &err}),
      clock_(clock),
      out_(out),
      err_(err),
      journal_(data_.dir, clock, LockWaits{lock_wait, std::chrono::seconds(1), &err}) {}

template <typename Body>
int Admin::Run(Body&& body) {
  try {
    body();
    journal_.ChangeDone();
    return kExitOk;
  } catch (const AdminError& e) {
    err_ << "ferrow-admin: " << e.what() << "\n";
    journal_.ChangeFailed(err_);
    return e.Code();
  } catch (const std::exception& e) {
    err_ << "ferrow-admin: " << e.what() << "\n";
    journal_.ChangeFailed(err_);
    return kExitFailed;
  }
}

void Admin::Warn(const std::string& message) {
  err_ << "ferrow-admin: warning: " << message << "\n";
}

Admin::Found Admin::Find(const std::string& number) {
  const auto found = employees_.Find(&err_, Matching(number), [&](std::size_t k) {
    Warn(FileMessage(data_.EmployeePath(), "record " + std::to_string(k) + " has the number " +
                                               Utf8(number) +
                                               " too; the station never finds it, "
                                               "and this command works on the first"));
  });
  if (!found) FailNobody(data_.EmployeePath(), number);
  return *found;
}

Record Admin::Change(const std::string& number,
                     const std::function<void(std::size_t k, Record&)>& change) {
  (void)Find(number);  // for its warnings and refusal; the change finds the record afresh
  const auto changed = Retrying(data_.EmployeePath(), [&] {
    return employees_.Modify({Matching(number), change, nullptr});
  });
  if (!changed) FailNobody(data_.EmployeePath(), number);
  return changed->record;
}

void Admin::RefuseTaken(const std::string& number) {
  if (const auto holder = employees_.Find(nullptr, Matching(number), [](std::size_t) {})) {
    FailTaken(data_.EmployeePath(), number, holder->k, holder->record);
  }
}

void Admin::RefuseExisting(bool force) {
  if (force) return;
  for (const auto& file : {data_.EmployeePath(), data_.TcinitPath()}) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      Fail(FileMessage(file, "exists already; --force replaces it (its data is lost)"));
    }
  }
}

void Admin::WriteNewFiles(const Names& cp437_names, const std::vector<Record>& records, bool force,
                          NewFiles which) {
  std::error_code ec;
  std::filesystem::create_directories(data_.dir, ec);
  if (ec) Fail(FileMessage(data_.dir, "cannot create the directory", ec));
  ZoneRecord tcinit{};
  for (int z = 1; z <= kZoneCount; ++z) EncodeText(tcinit, ZoneNameField(z), cp437_names[z - 1]);
  // Both files are written in full before either is put in place: a full disk leaves none.
  std::optional<NewFile> employees, zones;
  if (which.employee) employees.emplace(employees_.Stage(records));
  if (which.tcinit) {
    zones.emplace(StageTcinitFile(data_.TcinitPath(), tcinit));
    zones->TakeOwnershipOf(data_.TcinitPath());  // before either file is put in place
  }
  const bool new_employees = employees && !std::filesystem::exists(data_.EmployeePath(), ec);
  if (employees) {
    Retrying(data_.EmployeePath(), [&] { return employees_.PutInPlace(*employees, force); });
  }
  try {
    if (zones) zones->RenameOver(data_.TcinitPath());
  } catch (const AdminError&) {
    if (new_employees) std::filesystem::remove(data_.EmployeePath(), ec);  // both files or neither
    throw;
  }
}

Names Admin::ZoneNamesUtf8(bool warn) {
  Names names;
  try {
    const auto bytes = ReadTcinitFile(data_.TcinitPath());
    if (bytes.size() < kTcinitNamesEnd && warn) {
      Warn(FileMessage(data_.TcinitPath(), "has only " + std::to_string(bytes.size()) +
                                               " bytes; the zone names end at 231"));
    }
    const DecodedZoneNames names_read = DecodeZoneNames(bytes);
    for (int z = 1; z <= kZoneCount; ++z) names[z - 1] = Utf8(names_read.zone[z - 1]);
  } catch (const AdminError& e) {
    if (warn) Warn(std::string(e.what()) + "; zones are shown by number");
  }
  return names;
}

std::string Admin::Status(const ClockInFields& c, const Names& names) {
  if (!c.IsOpen()) return "out";
  return "in since " + ClockHHMM(c.hour, c.hundredths) + ", " + ZoneText(c.zone, names);
}

int Admin::Init(const InitOptions& options) {
  return Run([&] {
    if (options.zone_names.size() > kZoneCount) BadUsage("init: at most 10 zone names");
    Names names = DefaultZoneNames();
    for (std::size_t i = 0; i < options.zone_names.size(); ++i) {
      names[i] = ToFieldText(options.zone_names[i], "zone " + std::to_string(i + 1) + " name",
                             ZoneNameField(1).capacity);
    }
    // Without --force an existing file is kept, so that a lost tcinit.dat can be made again
    // without emptying the employee file (and the other way round).
    std::error_code ec;
    const bool keep_employees = !options.force && std::filesystem::exists(data_.EmployeePath(), ec);
    const bool keep_zones = !options.force && std::filesystem::exists(data_.TcinitPath(), ec);
    if (keep_employees && keep_zones) {
      Fail(FileMessage(data_.EmployeePath(),
                       "exists already, and so does tcinit.dat; --force "
                       "replaces both (their data is lost)"));
    }
    if (keep_zones && !options.zone_names.empty()) {
      Fail(FileMessage(data_.TcinitPath(),
                       "exists already; 'ferrow-admin zone Z NAME' renames a "
                       "zone, --force replaces the file"));
    }
    BeginJournal();
    InitEvent init{keep_employees ? "kept" : "created", keep_zones ? "kept" : "created", {}};
    if (!keep_zones) {
      init.zones.emplace();
      for (const std::string& name : names) init.zones->push_back(Utf8(name));
    }
    journal_.Announce({}, init);
    WriteNewFiles(names, {}, options.force, {!keep_employees, !keep_zones});
    out_ << (keep_employees ? "Kept " : "Created ") << data_.EmployeePath().string()
         << (keep_employees ? " as it was.\n" : " (no employees).\n");
    out_ << (keep_zones ? "Kept " : "Created ") << data_.TcinitPath().string()
         << (keep_zones ? " as it was.\n" : " (10 zones).\n");
  });
}

bool Admin::BeginJournal() {
  if (JournalIsOn(data_.dir)) return false;
  std::error_code ec;
  std::filesystem::create_directories(JournalDir(data_.dir), ec);
  if (ec) Fail(FileMessage(JournalDir(data_.dir), "cannot create the directory", ec));
  // The directory first: a station punching from now on journals its punch, and the copy that
  // follows holds everything filed before.
  std::vector<std::uint8_t> baseline;
  if (std::filesystem::exists(data_.EmployeePath(), ec)) {
    employees_.Scan(&err_, [&](std::size_t, const Record& r) {
      baseline.insert(baseline.end(), r.begin(), r.end());
    });
  }
  JournalStartEvent start{baseline.size() / kRecordSize, {}, {}};
  if (!baseline.empty()) {
    WriteWholeFile(JournalBaselineFile(data_.dir), baseline);
    start.baseline = std::string(kJournalBaselineName);
    start.sha256 = ChainHash("", {reinterpret_cast<const char*>(baseline.data()), baseline.size()});
  }
  journal_.Announce({}, start);
  journal_.ChangeDone();
  return true;
}

int Admin::JournalStart() {
  return Run([&] {
    if (!BeginJournal()) {
      Fail(FileMessage(JournalDir(data_.dir), "exists already: the journal is on"));
    }
    out_ << "Started the journal in " << JournalDir(data_.dir).string()
         << ": every program now records its changes there.\n";
  });
}

int Admin::Zones() {
  return Run([&] {
    const auto bytes = ReadTcinitFile(data_.TcinitPath());
    const DecodedZoneNames names = DecodeZoneNames(bytes);
    TextTable table({"Zone", "Name"}, {true, false});
    for (int z = 1; z <= kZoneCount; ++z) {
      const Field f = ZoneNameField(z);
      const bool present = bytes.size() >= f.offset + 1 + TextLength(bytes, f);
      table.Add(
          {std::to_string(z), present ? Utf8(names.zone[z - 1]) : "(missing: the file ends)"});
    }
    table.Write(out_);
  });
}

int Admin::SetZone(std::string_view zone, std::string_view name) {
  return Run([&] {
    const int z = ParseZone(zone);
    const Field full = ZoneNameField(z);
    const std::string text = ToFieldText(name, "zone name", full.capacity);
    // Only the length byte and the name's characters: the bytes after them stay.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    journal_.Announce({}, ZoneEvent{z, ZoneNamesUtf8(false)[z - 1], Utf8(text)});
    WriteTcinitField(data_.TcinitPath(), Field{full.name, full.offset, bytes.size(), 0}, bytes);
    out_ << "Zone " << z << " is now \"" << name << "\".\n";
  });
}

int Admin::Add(const AddOptions& options) {
  return Run([&] {
    const std::string number = ToNewNumber(options.number, "NUMBER");
    const std::string first = ToName(options.first, "--first", rec::kFirst.capacity);
    const std::string last = ToName(options.last, "--last", rec::kLast.capacity);
    const ZoneSet zones = ParseZones(options.zones);
    const Record record = NewRecord(number, first, last, zones);
    RefuseTaken(number);
    // Again under the whole-file lock, for a number given elsewhere meanwhile.
    Retrying(data_.EmployeePath(), [&] {
      return employees_.Append(
          record,
          [&](std::size_t k, std::span<const std::uint8_t> field) {
            if (HoldsNumber(field, number)) FailTakenMeanwhile(data_.EmployeePath(), number, k);
          },
          [&](std::size_t k) { journal_.Announce(Subject(k, record), AddEvent{Named(record)}); });
    });
    out_ << "Added " << Who(number) << ", " << FullName(record) << ", zones " << ZonesText(record)
         << ".\n";
  });
}

int Admin::Edit(const EditOptions& options) {
  return Run([&] {
    const std::string number = ToEmployeeNumber(options.number);
    std::optional<std::string> first, last, new_number;
    std::optional<ZoneSet> zones;
    if (options.first) first = ToName(*options.first, "--first", rec::kFirst.capacity);
    if (options.last) last = ToName(*options.last, "--last", rec::kLast.capacity);
    if (options.zones) zones = ParseZones(*options.zones);
    if (options.new_number) new_number = ToNewNumber(*options.new_number, "--number");
    if (!first && !last && !zones && !new_number) {
      BadUsage("edit: nothing to change; give --first, --last, --zones or --number");
    }
    RecordChange edit{Matching(number),
                      [&](std::size_t k, Record& r) {
                        const Record before = r;
                        if (first) SetText(r, rec::kFirst, *first);
                        if (last) SetText(r, rec::kLast, *last);
                        if (zones) SetZones(r, *zones);
                        if (new_number) SetText(r, rec::kEmpnumber, *new_number);
                        journal_.Announce(Subject(k, before), Changes(before, r));
                      },
                      nullptr};
    const Found found = Find(number);
    if (new_number) {
      const auto holder = employees_.Find(nullptr, Matching(*new_number), [](std::size_t) {});
      if (holder && holder->k != found.k) {
        FailTaken(data_.EmployeePath(), *new_number, holder->k, holder->record);
      }
      // Again under the whole-file lock, for a number given elsewhere meanwhile.
      edit.check = [&](std::size_t target, std::size_t k, std::span<const std::uint8_t> field) {
        if (k == target || !HoldsNumber(field, *new_number)) return;
        FailTakenMeanwhile(data_.EmployeePath(), *new_number, k);
      };
    }
    const auto done = Retrying(data_.EmployeePath(), [&] { return employees_.Modify(edit); });
    if (!done) FailNobody(data_.EmployeePath(), number);
    const Record& changed = done->record;
    out_ << "Changed " << Who(number) << ": now " << Utf8(RecordNumber(changed)) << ", "
         << FullName(changed) << ", zones " << ZonesText(changed) << ".\n";
  });
}

int Admin::Remove(std::string_view number_text, bool force) {
  return Run([&] {
    const std::string number = ToEmployeeNumber(number_text);
    const auto removed = Retrying(data_.EmployeePath(), [&] {
      return employees_.Remove(
          Matching(number),
          [&](const Record& r) {
            if (r[rec::kStatus.offset] != 0 && !force) {
              Fail(Who(number) + " is clocked in (since " + OpenClockIn(r) +
                   "); clock-out or clear the open clock-in first, or remove --force");
            }
          },
          [&](std::size_t k, const Record& r) {
            journal_.Announce(Subject(k, r), RemoveEvent{Named(r)});
          });
    });
    if (!removed) FailNobody(data_.EmployeePath(), number);
    out_ << "Removed " << Who(number) << ", " << FullName(removed->record)
         << "; the record and its punches stay in the reports until ferrow-admin compact.\n";
  });
}

int Admin::List() {
  return Run([&] {
    struct Row {
      std::string number, name, zones;
      ClockInFields clock_in;
      bool removed;
    };
    std::vector<Row> rows;  // the zone names are read once the employee file has been
    employees_.Scan(&err_, [&](std::size_t, const Record& r) {
      rows.push_back({NumberText(r), FullName(r), ZonesText(r), ReadClockIn(r), IsRemoved(r)});
    });
    if (rows.empty()) {
      out_ << "No employees yet (ferrow-admin add NUMBER --first F --last L --zones Z).\n";
      return;
    }
    const Names names = ZoneNamesUtf8(true);
    TextTable table({"Number", "Name", "Zones", "Status"}, {});
    for (const Row& row : rows) {
      const std::string status = Status(row.clock_in, names);
      table.Add({row.number, row.name, row.zones, row.removed ? "removed, " + status : status});
    }
    table.Write(out_);
  });
}

int Admin::Show(std::string_view number_text) {
  return Run([&] {
    const std::string number = ToEmployeeNumber(number_text);
    const Found found = Find(number);
    const Names names = ZoneNamesUtf8(true);
    const Record& r = found.record;
    out_ << "Employee " << Utf8(RecordNumber(r)) << ": " << FullName(r) << " (record " << found.k
         << ")\n";
    std::string zones;
    for (int z = 1; z <= kZoneCount; ++z) {
      if (r[rec::kFlag.offset + z - 1] != 1) continue;
      zones += (zones.empty() ? "" : ", ") + ZoneLabel(z, names);
    }
    const std::string all = ZonesText(r);
    const auto also = all.find("(also");  // at the start when no zone is permitted
    out_ << "Zones:  " << (zones.empty() ? "none" : zones)
         << (also == std::string::npos ? "" : " " + all.substr(also)) << "\n";
    out_ << "Status: " << Status(ReadClockIn(r), names) << "\n";
    TextTable table({"Date", "Day", "Slot", "In", "Out", "Zone", "Hours"},
                    {false, true, true, false, false, false, true});
    int total = 0, pairs = 0;
    std::vector<std::string> damaged;
    for (int day = 1; day <= kDays; ++day) {
      for (int slot = 0; slot < kSlots; ++slot) {
        const auto pair = UsedPair(r, slot, day);
        if (!pair) continue;
        ++pairs;
        const std::string defect = PairDefect(*pair);
        std::string hours = "?";
        if (defect.empty()) {
          const int worked = WorkedHundredths(pair->InHour(), pair->InHundredths(), pair->OutHour(),
                                              pair->OutHundredths());
          total += worked;
          hours = HoursText(worked);
        } else {
          damaged.push_back(DayText(day) + " slot " + std::to_string(slot) + ": " + defect);
        }
        table.Add({DayText(day), std::to_string(day), std::to_string(slot),
                   ClockHHMM(pair->InHour(), pair->InHundredths()),
                   ClockHHMM(pair->OutHour(), pair->OutHundredths()), ZoneLabel(pair->zone, names),
                   hours});
      }
    }
    if (pairs == 0) {
      out_ << "Punches: none\n";
      return;
    }
    out_ << "Punches (" << pairs << ", " << HoursText(total) << " hours):\n";
    table.Write(out_);
    for (const std::string& d : damaged) {
      out_ << "Damaged pair, left out of the hours: " << d << "\n";
    }
  });
}

int Admin::ClockOut(const ClockOutOptions& options) {
  return Run([&] {
    const std::string number = ToEmployeeNumber(options.number);
    const auto at = ParseHourMinute(options.at);
    if (!at) BadUsage("--at \"" + options.at + "\": give the time as HH:MM (00:00 to 23:59)");
    const ClockReading now = clock_.Now();
    ClockReading moment = now;
    bool today = true;
    if (options.date) {
      const auto date = ParseDate(*options.date);
      if (!date) BadUsage("--date \"" + *options.date + "\": give the date as MM-DD");
      moment.month = date->month;
      moment.day = date->day;
      today = date->month == now.month && date->day == now.day;
    }
    moment.hour = at->hour;
    moment.minute = at->minute;
    std::optional<int> zone;
    if (options.zone) zone = ParseZone(*options.zone);
    const FixedClock then(moment);
    Calendar calendar(then);
    const int day = calendar.WorkDay();  // the station's 05:00 rule
    const int out_hundredths = MinutesToHundredths(at->minute);
    const Names names = ZoneNamesUtf8(false);

    std::string filed;
    Change(number, [&](std::size_t k, Record& r) {
      const Record before = r;
      if (r[rec::kStatus.offset] == 0) Fail(Who(number) + " is not clocked in; nothing to file");
      if (today && at->hour * 60 + at->minute > now.hour * 60 + now.minute) {
        Fail("--at " + options.at + " is later than now (" +
             ClockHHMM(now.hour, MinutesToHundredths(now.minute)) +
             "): a clock-out is filed only once it has happened");
      }
      if (zone && IsZone(r[rec::kZone.offset])) {
        Fail(Who(number) + ": the open clock-in has zone " + std::to_string(r[rec::kZone.offset]) +
             "; --zone is only for a clock-in without one");
      }
      const int pair_zone = zone.value_or(r[rec::kZone.offset]);
      if (!IsZone(pair_zone)) {
        Fail(Who(number) + ": the open clock-in has zone " + std::to_string(pair_zone) +
             ", which would leave the slot free; give the zone with --zone Z");
      }
      const int in_hour = r[rec::kTimeinHour.offset];
      const int in_hundredths = r[rec::kTimeinHundredths.offset];
      if (in_hour > 23 || in_hundredths > 98) {
        Fail(Who(number) + ": the open clock-in time (hour " + std::to_string(in_hour) +
             ", hundredths " + std::to_string(in_hundredths) + ") is damaged; clear it instead");
      }
      const int worked = WorkedHundredths(in_hour, in_hundredths, at->hour, out_hundredths);
      if (worked > kLongestShiftHundredths && !options.force) {
        Fail(Who(number) + ": a shift from " + ClockHHMM(in_hour, in_hundredths) + " to " +
             ClockHHMM(at->hour, out_hundredths) + " would be " + HoursText(worked) +
             " hours, more than 16; check --at and --date, or give --force");
      }
      const auto slot = FirstFreeSlot(r, day);  // as the station chooses
      if (!slot) Fail(Who(number) + ": all ten punch slots of " + DayText(day) + " are used");
      WritePunchPair(
          r, *slot, day,
          {static_cast<std::uint8_t>(in_hour), static_cast<std::uint8_t>(in_hundredths),
           static_cast<std::uint8_t>(at->hour), static_cast<std::uint8_t>(out_hundredths)},
          static_cast<std::uint8_t>(pair_zone));
      ClearClockIn(r);
      journal_.Announce(
          Subject(k, before),
          ClockOutEvent{
              day, *slot, {in_hour, in_hundredths}, {at->hour, out_hundredths}, pair_zone});
      filed = ClockHHMM(in_hour, in_hundredths) + " to " + ClockHHMM(at->hour, out_hundredths) +
              " in " + ZoneText(pair_zone, names) + " under " + DayText(day) + ", slot " +
              std::to_string(*slot) + ": " +
              HoursText(WorkedHundredths(in_hour, in_hundredths, at->hour, out_hundredths)) +
              " hours";
    });
    out_ << "Clocked out " << Who(number) << ": filed " << filed << ".\n";
  });
}

int Admin::Clear(std::string_view number_text) {
  return Run([&] {
    const std::string number = ToEmployeeNumber(number_text);
    std::string cleared;
    Change(number, [&](std::size_t k, Record& r) {
      if (r[rec::kStatus.offset] == 0) Fail(Who(number) + " is not clocked in; nothing to clear");
      cleared = OpenClockIn(r) + ", zone " + std::to_string(r[rec::kZone.offset]);
      journal_.Announce(Subject(k, r),
                        ClearEvent{r[rec::kZone.offset],
                                   {r[rec::kTimeinHour.offset], r[rec::kTimeinHundredths.offset]}});
      ClearClockIn(r);
    });
    out_ << "Cleared the open clock-in of " << Who(number) << " (" << cleared << ").\n";
  });
}

void Admin::WriteTotals(const std::string& file, const std::string& csv) {
  WriteWholeFile(file, csv);
  out_.flush();
}

void Admin::JournalReport(const ReportOptions& options, const Date& from, const Date& to) {
  const HoursReport report = CheckHoursReport(from, to, options.by, options.overtime_after);
  if (!JournalIsOn(data_.dir)) {
    Fail(FileMessage(JournalDir(data_.dir),
                     "no journal here; a report by full dates reads it "
                     "(ferrow-admin journal start begins one)"));
  }
  const JournalShifts read = ReadJournalShifts(data_.dir, from, to);
  for (const LogFault& f : read.faults) Warn(LogFaultText(f) + " (ferrow-admin verify)");
  const std::vector<HoursRow> rows = SumHours(read.shifts, report.by, report.overtime_after);
  // Names as the employee file holds them now.
  EmployeeNames names;
  std::error_code ec;
  if (std::filesystem::exists(data_.EmployeePath(), ec)) {
    employees_.Scan(&err_, [&](std::size_t, const Record& r) {
      if (IsRemoved(r)) return;
      names.try_emplace(Utf8(RecordNumber(r)), Utf8(DecodeText(r, rec::kFirst)),
                        Utf8(DecodeText(r, rec::kLast)));
    });
  }
  WriteHoursReport(out_, report, rows, names, options.csv);
  if (options.totals) {
    std::ostringstream csv;
    WriteHoursTotals(csv, report, rows, names);
    WriteTotals(*options.totals, csv.str());
  }
}

int Admin::Report(const ReportOptions& options) {
  return Run([&] {
    const auto full_from = ParseIsoDate(options.from);
    const auto full_to = ParseIsoDate(options.to);
    if (full_from && full_to) {
      JournalReport(options, *full_from, *full_to);
      return;
    }
    if (full_from || full_to)
      BadUsage("--from and --to: give both as YYYY-MM-DD, or both as MM-DD");
    if (options.by != "day" || options.overtime_after) {
      BadUsage(
          "--by week and --overtime-after count real weeks: give --from and --to as "
          "YYYY-MM-DD");
    }
    const auto from = ParseMonthDay(options.from);
    if (!from) BadUsage("--from \"" + options.from + "\": give the date as MM-DD");
    const auto to = ParseMonthDay(options.to);
    if (!to) BadUsage("--to \"" + options.to + "\": give the date as MM-DD");
    const std::vector<int> days = DayRange(*from, *to);
    std::vector<EmployeeTimesheet> sheets;
    employees_.Scan(&err_, [&](std::size_t k, const Record& r) {
      sheets.push_back(SumTimesheet(k, r, days, [&](const Pair& p, const std::string& defect) {
        Warn(FileMessage(data_.EmployeePath(),
                         "record " + std::to_string(k) + " (number " + Utf8(RecordNumber(r)) +
                             "), " + DayText(p.day) + " slot " + std::to_string(p.slot) +
                             ": punch pair " + defect + "; left out (ferrow-admin check)"));
      }));
    });
    const Names names = ZoneNamesUtf8(true);
    if (options.totals) {
      std::ostringstream csv;
      WriteTimesheetTotalsCsv(csv, sheets);
      WriteTotals(*options.totals, csv.str());
    }
    if (options.csv) {
      WriteTimesheetCsv(out_, sheets, names);
      return;
    }
    out_ << "Hours worked from " << DayText(*from) << " to " << DayText(*to)
         << (*from > *to ? " (across the new year)" : "") << "\n\n";
    WriteTimesheetTable(out_, sheets, names);
  });
}

int Admin::Check() {
  const int code = Run([&] {
    std::vector<Finding> findings = CheckEmployeeFile(employees_);
    const std::vector<Finding> names = CheckTcinit(data_.TcinitPath());
    findings.insert(findings.end(), names.begin(), names.end());
    for (const Finding& f : findings) out_ << FindingText(f) << "\n";
    if (!findings.empty()) {
      Fail(std::to_string(findings.size()) + " problem" + (findings.size() == 1 ? "" : "s") +
           " found in " + data_.dir.string());
    }
    out_ << "No problems found in " << data_.dir.string() << ".\n";
  });
  return code;
}

int Admin::History(const HistoryOptions& options) {
  return Run([&] {
    const auto from = DateOption(options.from, "--from");
    const auto to = DateOption(options.to, "--to");
    if (from && to && std::chrono::sys_days{*from} > std::chrono::sys_days{*to}) {
      BadUsage("--from " + DateText(*from) + " comes after --to " + DateText(*to));
    }
    if (!JournalIsOn(data_.dir)) {
      Fail(FileMessage(JournalDir(data_.dir),
                       "no journal here; ferrow-admin journal start begins one"));
    }
    constexpr const char* kEol = "\r\n";
    if (options.csv) {
      out_ << "at,by,event,number,record,details,journal,line" << kEol;
    } else {
      out_ << Padded("Date and time", 27) << Padded("By", 18) << Padded("Event", 14)
           << Padded("Number", 8) << "What\n";
    }
    const auto faults = ForEachJournalEvent(data_.dir, [&](const LoggedEvent& e) {
      const JournalEvent& event = e.event;
      const std::string number = event.subject.number.value_or("");
      if (options.number && !SameNumber(number, *options.number)) return;
      const std::chrono::sys_days day{LocalDate(event.at)};
      if ((from && day < std::chrono::sys_days{*from}) ||
          (to && day > std::chrono::sys_days{*to})) {
        return;
      }
      const std::string& by = event.by;
      const std::string name(EventName(event.body));
      const std::string what = Describe(event);
      if (options.csv) {
        const std::string record =
            event.subject.record ? std::to_string(*event.subject.record) : "";
        out_ << CsvField(event.at_text) << "," << CsvText(by) << "," << CsvField(name) << ","
             << CsvField(number) << "," << record << "," << CsvText(what) << ","
             << CsvField(e.file.filename().string()) << "," << e.line << kEol;
        return;
      }
      std::string at = event.at_text;  // 2026-12-31T22:00:00+01:00
      at = at.substr(0, 10) + " " + at.substr(11, 8) + " " + at.substr(19);
      out_ << Padded(at, 27) << Padded(by, 18) << Padded(name, 14) << Padded(number, 8) << what
           << "\n";
    });
    for (const LogFault& f : faults) {
      Warn(LogFaultText(f) + " (ferrow-admin verify checks the whole journal)");
    }
  });
}

int Admin::Verify() {
  return Run([&] {
    if (!JournalIsOn(data_.dir)) {
      Fail(FileMessage(JournalDir(data_.dir),
                       "no journal here; ferrow-admin journal start begins one"));
    }
    std::vector<Record> records;
    employees_.Scan(&err_, [&](std::size_t, const Record& r) { records.push_back(r); });
    const AuditResult audit = AuditJournal(data_.dir, records);
    for (const std::string& d : audit.differences) out_ << d << "\n";
    if (!audit.differences.empty()) {
      Fail(std::to_string(audit.differences.size()) + " difference" +
           (audit.differences.size() == 1 ? "" : "s") + " between the journal and " +
           data_.EmployeePath().string());
    }
    out_ << "The journal (" << audit.events << " events in " << audit.files << " files) and "
         << data_.EmployeePath().string() << " agree.\n";
  });
}

int Admin::Demo(bool force) {
  return Run([&] {
    RefuseExisting(force);
    Calendar calendar(clock_);
    const DemoData demo = BuildDemo(calendar.WorkDay());
    Names names;
    for (int z = 1; z <= kZoneCount; ++z) {
      names[z - 1] = ToFieldText(demo.zone_names[z - 1], "zone name", ZoneNameField(z).capacity);
    }
    if (JournalIsOn(data_.dir)) AnnounceDemo(demo.records);
    WriteNewFiles(names, demo.records, force, {true, true});
    out_ << "Demo data in " << data_.dir.string() << ": " << demo.records.size()
         << " employees, 10 zones, a few shifts filed on the last days.\n"
         << demo.hint << "\n";
  });
}

// The sample records become the journal's new beginning: their copy in journal/ (under a name
// no earlier copy has) and its SHA-256 go with the event, as journal start's baseline does.
void Admin::AnnounceDemo(const std::vector<Record>& records) {
  std::vector<std::uint8_t> bytes;
  for (const Record& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  const ClockReading now = clock_.Now();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "employee-at-demo-%04d%02d%02d-%02d%02d%02d", now.year,
                now.month, now.day, now.hour, now.minute, now.second);
  std::string name = std::string(stamp) + ".dat";
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(JournalDir(data_.dir) / name, ec); ++n) {
    name = std::string(stamp) + "-" + std::to_string(n) + ".dat";
  }
  const std::filesystem::path copy = JournalDir(data_.dir) / name;
  WriteWholeFile(copy, bytes);
  try {
    journal_.Announce(
        {}, DemoEvent{records.size(), name,
                      ChainHash("", {reinterpret_cast<const char*>(bytes.data()), bytes.size()})});
  } catch (const AdminError&) {
    std::filesystem::remove(copy, ec);  // no event names it: nothing is left behind
    throw;
  }
}

int Admin::Compact(bool force) {
  return Run([&] {
    const auto done = Retrying(data_.EmployeePath(), [&] {
      return employees_.Compact(
          [&](std::size_t k, const Record& r) {
            if (r[rec::kStatus.offset] == 0 || force) return;
            Fail(FileMessage(
                data_.EmployeePath(),
                "record " + std::to_string(k) + " (" + FullName(r) +
                    ") is removed but clocked in (since " + OpenClockIn(r) +
                    "); its open shift would be lost. compact --force drops it anyway"));
          },
          [&](const std::vector<std::size_t>& kept) { journal_.Announce({}, CompactEvent{kept}); });
    });
    if (done.dropped == 0) {
      out_ << "Nothing to compact: " << data_.EmployeePath().string()
           << " holds no removed record.\n";
      return;
    }
    out_ << "Compacted " << data_.EmployeePath().string() << ": dropped " << done.dropped
         << " removed record" << (done.dropped == 1 ? "" : "s") << ", kept " << done.kept << ".\n";
  });
}

int Admin::Repair() {
  return Run([&] {
    const ClockReading now = clock_.Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, ".tail-%04d%02d%02d-%02d%02d%02d", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    auto side = data_.EmployeePath();
    side += stamp;
    const RecordCount c = Retrying(data_.EmployeePath(), [&] {
      return employees_.Repair(side, [&](const RecordCount& found) {
        journal_.Announce(
            {}, RepairEvent{found.tail_bytes, found.whole * kRecordSize, side.filename().string()});
      });
    });
    if (c.tail_bytes == 0) {
      out_ << "Nothing to repair: " << data_.EmployeePath().string() << " holds " << c.whole
           << " whole records.\n";
      return;
    }
    out_ << "Repaired " << data_.EmployeePath().string() << ": cut off a partial record of "
         << c.tail_bytes << " bytes at offset " << c.whole * kRecordSize << "; its bytes are in "
         << side.string() << ". " << c.whole << " whole records are left.\n";
  });
}

}  // namespace ferrow::admin
