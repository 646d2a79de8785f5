/*
 * Looks for damage in an employee file and in a zone-name file and returns what it finds as a list
 * of findings, changing neither file. For the employee file, one checker lives through the whole
 * scan: each record goes through the length, number, pair and clock-in checks, which report
 * through a callback that turns an offset in the record into one in the file. The checker also
 * remembers the employee numbers met so far, so duplicates show up only when the same checker sees
 * all the records. An AdminError while reading becomes a finding too, so callers get a list in
 * that case as well.
 */
#include "ferrow/ops/record_check.h"

#include <algorithm>
#include <functional>

#include "ferrow/data/data_files.h"
#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/data/zone_file.h"

namespace ferrow::admin {
namespace {

constexpr int kMaxHour = 23;
constexpr int kMaxHundredths = 98;

// Folds only ASCII a to z; other bytes stay as they are. Numbers that differ just in the case of
// these letters therefore count as the same, as "a12" and "A12" do.
std::string Folded(std::string number) {
  for (char& c : number) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return number;
}

std::string LengthDefect(std::string_view field, unsigned length, std::size_t capacity) {
  return std::string(field) + ": length byte " + std::to_string(length) +
         " is over its capacity of " + std::to_string(capacity);
}

bool IsZone(int zone) { return zone >= 1 && zone <= kZoneCount; }

constexpr int kHundredthsPerDay = 2400;
// 3600 seconds make 100 hundredths of an hour, so one hundredth is 36 seconds.
constexpr long kSecondsPerHundredth = 36;

// The hours a pair whose clock times run backwards really lasted, when the local offset went
// back across its work day by more than they do; nullopt when the clock change does not explain
// it.
std::optional<int> ShiftAcrossClockChange(int worked, long offset_change) {
  if (offset_change >= 0) return std::nullopt;
  // A pair running backwards counts as if it ended the next day, so a day is taken off and the
  // repeated time added. In at 1.75, out at 1.25 gives 2350; with an offset change of -3600
  // seconds that is 2350 - 2400 + 100 = 50, half an hour.
  const int real =
      worked - kHundredthsPerDay - static_cast<int>(offset_change / kSecondsPerHundredth);
  // Below zero, the clocks went back by less than the pair does: 2250 with the same change gives
  // -50, so the clock change cannot explain it.
  if (real < 0 || real > kLongestShiftHundredths) return std::nullopt;
  return real;
}

// What a shift longer than 16 hours by its clock times is: the short one it is across the night
// the clocks went back, or a mistyped clock-out.
std::string LongShiftText(int worked, long offset_change) {
  if (const auto real = ShiftAcrossClockChange(worked, offset_change)) {
    return "a shift of " + HoursText(*real) +
           " hours across the night the clocks went back, which the timesheets count as " +
           HoursText(worked) + " (its clock times run backwards)";
  }
  return "a shift of " + HoursText(worked) + " hours, longer than 16 (a mistyped clock-out?)";
}

}  // namespace

// The record part is left out for findings about the file as a whole, and the number for a record
// whose number is empty. The offset is counted from the start of the file, not of the record.
std::string FindingText(const Finding& f) {
  std::string text = f.file.string() + ": ";
  if (f.record) {
    text += "record " + std::to_string(*f.record);
    if (!f.number.empty()) text += " (number " + f.number + ")";
    text += ", ";
  }
  return text + "offset " + std::to_string(f.offset) + ": " + f.what;
}

namespace {

// Where a rule reports a finding: the offset in the record, and what is wrong.
using AddFinding = std::function<void(std::size_t offset, std::string what)>;

void CheckLengths(const Record& record, const AddFinding& add) {
  for (const Field& field : rec::kLayout) {
    // A capacity of 0 marks a field whose first byte is not checked as a length. A length equal to
    // the capacity is a full field and passes.
    if (field.capacity != 0 && record[field.offset] > field.capacity) {
      add(field.offset, LengthDefect(field.name, record[field.offset], field.capacity));
    }
  }
}

void CheckPair(const Pair& pair, int slot, int day, const CheckClock& clock,
               const AddFinding& add) {
  const std::string where =
      DayText(day) + " (day " + std::to_string(day) + ") slot " + std::to_string(slot) + ": ";
  // The worked time is computed only for a pair without a defect. The zone is checked either way,
  // so one pair can give two findings.
  if (const std::string d = PairDefect(pair); !d.empty()) {
    add(PunchPairOffset(slot, day), where + "punch pair " + d);
  } else if (const int worked = WorkedHundredths(pair.InHour(), pair.InHundredths(), pair.OutHour(),
                                                 pair.OutHundredths());
             worked > kLongestShiftHundredths) {
    // Without an offset_change function the change counts as 0, and the long shift is then
    // reported as a possible mistyped clock-out.
    const long change = clock.offset_change ? clock.offset_change(day) : 0;
    add(PunchPairOffset(slot, day), where + LongShiftText(worked, change));
  }
  if (!IsZone(pair.zone)) {
    add(PairZoneOffset(slot, day),
        where + "pair zone " + std::to_string(pair.zone) + " is not a zone 1 to 10");
  }
}

void CheckPairs(const Record& record, const CheckClock& clock, const AddFinding& add) {
  for (int slot = 0; slot < kSlots; ++slot) {
    for (int day = 1; day <= kDays; ++day) {
      if (const auto pair = UsedPair(record, slot, day)) CheckPair(*pair, slot, day, clock, add);
    }
  }
}

// The fields of an open clock-in, each with its limit and what is said when it is outside.
struct ClockInRule {
  // A reference, so the field named here must outlive the table.
  const Field& field;
  bool (*holds)(int value);
  std::string (*defect)(int value);
};
constexpr ClockInRule kClockInRules[] = {
    {rec::kZone, IsZone,
     [](int zone) {
       return "open clock-in with zone " + std::to_string(zone) + " (not a zone 1 to 10)";
     }},
    {rec::kTimeinHour, [](int hour) { return hour <= kMaxHour; },
     [](int hour) { return "open clock-in hour " + std::to_string(hour) + " is over 23"; }},
    {rec::kTimeinHundredths, [](int hundredths) { return hundredths <= kMaxHundredths; },
     [](int hundredths) {
       return "open clock-in hundredths " + std::to_string(hundredths) + " are over 98";
     }},
};

void CheckClockIn(const Record& record, const CheckClock& clock, const AddFinding& add) {
  // A status of 0 means no open clock-in, so the zone and time fields are not judged.
  if (record[rec::kStatus.offset] == 0) return;
  for (const ClockInRule& rule : kClockInRules) {
    const int value = record[rule.field.offset];
    if (!rule.holds(value)) add(rule.field.offset, rule.defect(value));
  }
  // A today of 0 turns off the search for a half-filed clock-out; the field rules above have still
  // run.
  if (clock.today == 0) return;
  if (const auto filed = HalfFiledClockOut(record, clock.today, clock.now_value)) {
    add(rec::kStatus.offset, "the open clock-in is that of the pair filed " + DayText(filed->day) +
                                 " slot " + std::to_string(filed->slot) +
                                 ": a clock-out cut short before it cleared the clock-in (the "
                                 "employee's next punch finishes it; clear also does)");
  }
}

}  // namespace

void RecordChecker::Check(std::size_t k, const Record& record, std::vector<Finding>& all) {
  // Widened before multiplying, so that the offset of a late record cannot overflow a narrower
  // size_t.
  const std::uint64_t base = static_cast<std::uint64_t>(k) * kRecordSize;
  const std::string number = Utf8(RecordNumber(record));
  // Kept apart from `all` so that the sort touches this record's findings alone. The sort is
  // stable: findings at the same offset stay in the order of the checks below.
  std::vector<Finding> findings;
  const AddFinding add = [&](std::size_t offset, std::string what) {
    findings.push_back({file_, k, number, base + offset, std::move(what)});
  };
  CheckLengths(record, add);
  CheckNumber(k, record, add);
  CheckPairs(record, clock_, add);
  CheckClockIn(record, clock_, add);
  // In file order, as a hex dump of the record would show them.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
  all.insert(all.end(), findings.begin(), findings.end());
}

// A removed record's number is empty (see IsRemoved): it holds no number for later records to
// clash with, and the number may be given again.
void RecordChecker::CheckNumber(std::size_t k, const Record& record,
                                const std::function<void(std::size_t, std::string)>& add) {
  const std::string raw = RecordNumber(record);
  if (raw.empty()) {
    if (!IsRemoved(record)) {  // a number of NUL characters
      add(rec::kEmpnumber.offset, "the employee number is empty: the station never finds it");
    }
  } else if (const auto [it, fresh] = numbers_.emplace(Folded(raw), k); !fresh) {
    // A failed emplace leaves the first holder in place, so each later duplicate names that one:
    // if records 2, 5 and 9 share a number, 5 and 9 both point to 2.
    add(rec::kEmpnumber.offset, "record " + std::to_string(it->second) +
                                    " has the same employee number: the station never finds "
                                    "this one");
  }
}

std::vector<Finding> CheckEmployeeFile(const EmployeeStore& employees, const CheckClock& clock) {
  const std::filesystem::path& file = employees.Path();
  std::vector<Finding> findings;
  RecordChecker checker(file, clock);
  try {
    const RecordCount c = employees.Scan(
        nullptr, [&](std::size_t k, const Record& r) { checker.Check(k, r, findings); });
    // The partial record starts right after the last whole one, hence the offset of whole records
    // times the record size.
    if (c.tail_bytes != 0) {
      findings.push_back({file, std::nullopt, "", c.whole * kRecordSize,
                          "a partial record of " + std::to_string(c.tail_bytes) +
                              " bytes (the file is not a whole number of " +
                              std::to_string(kRecordSize) +
                              "-byte records); ferrow-admin repair cuts it off and keeps its "
                              "bytes in a side file"});
    }
  } catch (const AdminError& e) {
    // Findings made before the failure are kept; this one is added after them, with no record and
    // offset 0.
    findings.push_back({file, std::nullopt, "", 0, e.what()});
  }
  return findings;
}

std::vector<Finding> CheckTcinit(const std::filesystem::path& file) {
  std::vector<Finding> findings;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = ReadTcinitFile(file);
  } catch (const AdminError& e) {
    findings.push_back({file, std::nullopt, "", 0, e.what()});
    return findings;
  }
  // A short file is reported once, at its end, and the length check further down still runs on the
  // part that is there.
  if (bytes.size() < kTcinitNamesEnd) {
    // The station reads a name whose length byte and characters are all in the file, even
    // when the rest of its field is not.
    int first_missing = 1;
    while (first_missing <= kZoneCount) {
      const Field f = ZoneNameField(first_missing);
      // A name needs its offset, one length byte and its characters: at offset 100 with 5
      // characters, the file must have at least 106 bytes. The first name that does not fit ends
      // the count.
      if (bytes.size() < f.offset + 1 + TextLength(bytes, f)) break;
      ++first_missing;
    }
    const std::string names =
        first_missing > kZoneCount
            ? "every name is whole, only the last field is cut short"
            : "zones " + std::to_string(first_missing) + " to 10 have no name";
    findings.push_back({file, std::nullopt, "", bytes.size(),
                        "the file has " + std::to_string(bytes.size()) +
                            " bytes, fewer than the 231 that hold the ten zone names: " + names});
  }
  for (int z = 1; z <= kZoneCount; ++z) {
    const Field field = ZoneNameField(z);
    // The bounds test comes first because in a short file the length byte itself may lie past the
    // end.
    if (field.offset < bytes.size() && bytes[field.offset] > field.capacity) {
      findings.push_back({file, std::nullopt, "", field.offset,
                          LengthDefect("zone " + std::to_string(z) + " name", bytes[field.offset],
                                       field.capacity)});
    }
  }
  return findings;
}

}  // namespace ferrow::admin
