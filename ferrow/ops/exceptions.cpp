/*
 * Joins what the journal says about shifts with what the employee file holds now. A scan of the
 * journal yields missed clock-outs, dated clock-ins and long pairs; the file supplies the names
 * and shows whether a clock-in or pair still stands. The same scan result serves the list, the
 * lookup by id for the commands that settle an exception, and the findings for check and verify.
 * Lengths are compared in hundredths of an hour, and one counts as too long when it is above the
 * limit, not when it equals it.
 */
#include "ferrow/ops/exceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal.h"

namespace ferrow::ops {
namespace {

// The upper bound of --max-shift: 365 days of 24 hours.
constexpr double kHoursOfAYear = 8760;
constexpr double kHundredthsPerHour = 100;
constexpr std::int64_t kSecondsPerHour = 3600;
// Marks a number whose record has not been met yet; 0 would not do, being a valid record index.
constexpr std::size_t kNoRecord = std::numeric_limits<std::size_t>::max();

// Who holds each number now (the first record the station would find), as "First Last".
std::map<std::string, std::string> NamesByNumber(Operation& op) {
  std::map<std::string, std::string> names;
  op.Employees().Scan(&op.Warned(), [&](std::size_t, const Record& r) {
    if (IsRemoved(r)) return;
    names.try_emplace(admin::Utf8(admin::RecordNumber(r)), admin::FullName(r));
  });
  return names;
}

// An empty name means that no record in use holds the number now.
std::string NameOf(const std::map<std::string, std::string>& names, const std::string& number) {
  const auto it = names.find(number);
  return it == names.end() ? "" : it->second;
}

ExceptionRow MissedRow(const admin::MissedClockOut& m,
                       const std::map<std::string, std::string>& names) {
  ExceptionRow row;
  row.id = m.id;
  row.kind = kMissedClockOutKind;
  row.number = m.subject.number.value_or("");
  row.name = NameOf(names, row.number);
  // The first ten characters of the timestamp are its date, such as 2026-12-21.
  if (m.event.clock_in_at) row.clock_in_date = m.event.clock_in_at->substr(0, 10);
  row.clock_in = m.event.in;
  row.zone = m.event.zone;
  row.station = m.station;
  row.hours_open = m.event.hours_open;
  return row;
}

// Takes the time through its journal text form and back, so that it is in the same UTC seconds as
// the parsed event times; 0 if the text does not parse.
std::int64_t NowUtcSeconds(const Clock& clock) {
  const auto at = ParseAt(FormatAt(clock.Now()));
  return at ? at->utc_seconds : 0;
}

// The records clocked in now whose clock-in the journal dates, open longer than the longest
// shift (with none: every one the journal dates).
std::vector<ExceptionRow> OpenRows(Operation& op, const admin::ShiftExceptions& exceptions,
                                   int longest_shift) {
  std::vector<ExceptionRow> rows;
  const std::int64_t now = NowUtcSeconds(op.ClockUsed());
  op.Employees().Scan(nullptr, [&](std::size_t k, const Record& r) {
    const ClockInFields open = ReadClockIn(r);
    const auto in = exceptions.clock_ins.find(k);
    if (!open.IsOpen() || IsRemoved(r) || in == exceptions.clock_ins.end()) return;
    const ClockInEvent& e = in->second.event;
    // The journal's clock-in is found by record index alone, so it must also agree in zone and
    // time. An event at 8.00 says nothing of a record open since 9.50, and its date must not be
    // given to that one.
    if (e.zone != open.zone || e.in != StoredClock{open.hour, open.hundredths}) return;
    const int hundredths = admin::HundredthsBetween(in->second.at, now);
    // With a limit of 1600, a clock-in open for 1600 hundredths is passed over and one open for
    // 1601 is listed. A limit of 0 lets every length through.
    if (longest_shift > 0 && hundredths <= longest_shift) return;
    ExceptionRow row;
    row.id = in->second.id;
    row.kind = kOpenKind;
    row.number = admin::Utf8(admin::RecordNumber(r));
    row.name = admin::FullName(r);
    row.clock_in_date = admin::DateText(admin::LocalDate(in->second.at));
    row.clock_in = e.in;
    row.zone = e.zone;
    row.station = in->second.station;
    // Counted from the seconds, not from the hundredths above: 61200 seconds give 17.0 hours.
    row.hours_open = static_cast<double>(now - in->second.at.utc_seconds) / kSecondsPerHour;
    rows.push_back(std::move(row));
  });
  return rows;
}

// The finding of a long pair, when its record still holds the pair (and, unless `named_pairs`,
// the pair is not one check names already as longer than any shift).
std::optional<admin::Finding> LongPairFinding(const admin::LongPair& p, const Record& r,
                                              bool named_pairs, const std::filesystem::path& file,
                                              const std::string& limit) {
  const auto pair = admin::UsedPair(r, p.slot, p.day);
  if (!pair || pair->zone != p.pair.zone || pair->InHour() != p.pair.in.hour ||
      pair->InHundredths() != p.pair.in.hundredths || pair->OutHour() != p.pair.out.hour ||
      pair->OutHundredths() != p.pair.out.hundredths) {
    return std::nullopt;  // changed since by a program that journals nothing: verify names that
  }
  // Judged by the clock times in the pair, not by the time between its two events. Such a pair is
  // left out here so that the record check and this one do not both name it.
  if (!named_pairs &&
      admin::WorkedHundredths(pair->InHour(), pair->InHundredths(), pair->OutHour(),
                              pair->OutHundredths()) > admin::kLongestShiftHundredths) {
    return std::nullopt;
  }
  const std::string in_at = admin::DateText(admin::LocalDate(p.clock_in_at)) + " " +
                            admin::ClockHHMM(p.pair.in.hour, p.pair.in.hundredths);
  // The last number is the pair's byte position in the file: the start of its record plus the
  // pair's offset within a record.
  return admin::Finding{
      file, p.record, admin::Utf8(admin::RecordNumber(r)),
      p.record * kRecordSize + PunchPairOffset(p.slot, p.day),
      admin::DayText(p.day) + " slot " + std::to_string(p.slot) + ": the clock-out of " + p.id +
          " came " + admin::HoursText(p.hundredths) + " hours after its clock-in of " + in_at +
          ", more than --max-shift " + limit +
          ": a forgotten clock-out? (shift change or shift delete corrects it, exceptions "
          "dismiss " +
          p.id + " keeps it)"};
}

}  // namespace

int LongestShiftHundredths(double hours) {
  // Written as a negated range test so that NaN, which fails every comparison, is refused as well.
  if (!(hours >= 0 && hours <= kHoursOfAYear)) {
    admin::BadUsage("--max-shift: give the hours of the longest shift, 0 (no limit) to 8760");
  }
  // Rounds to the nearest hundredth: 16.5 hours become 1650.
  return static_cast<int>(std::lround(hours * kHundredthsPerHour));
}

Outcome<ExceptionsResult> ListExceptions(const Context& context, double max_shift_hours) {
  Operation op(context);
  return op.Run<ExceptionsResult>([&] {
    const int longest = LongestShiftHundredths(max_shift_hours);
    ExceptionsResult result;
    result.journal_on = JournalIsOn(op.Data().dir);
    // A journal that is off is no failure here: the caller sees journal_on false and no rows.
    if (!result.journal_on) return result;
    const admin::ShiftExceptions exceptions = admin::ScanShiftExceptions(op.Data().dir, longest);
    for (const auto& f : exceptions.faults) op.Warn(admin::LogFaultText(f));
    const auto names = NamesByNumber(op);
    for (const auto& m : exceptions.missed) result.rows.push_back(MissedRow(m, names));
    // For OpenRows a limit of 0 means every dated clock-in, but for the list it means that nothing
    // is too long, so the call is skipped.
    if (longest > 0) {
      for (ExceptionRow& row : OpenRows(op, exceptions, longest)) {
        result.rows.push_back(std::move(row));
      }
    }
    return result;
  });
}

// Looks through the missed clock-outs, then the open clock-ins, then the long pairs, and returns
// the first row with this id. If there is none it fails instead of returning an empty row.
ExceptionRow FindException(Operation& op, const admin::ShiftExceptions& exceptions,
                           std::string_view id, int longest_shift) {
  for (const auto& m : exceptions.missed) {
    if (m.id == id) return MissedRow(m, NamesByNumber(op));
  }
  // The limit is 0 on purpose: an open clock-in can be named by its id however short it still is,
  // even if the list does not show it.
  for (ExceptionRow& row : OpenRows(op, exceptions, 0)) {
    if (row.id == id) return row;
  }
  for (const auto& p : exceptions.long_pairs) {
    // An id that matches is not enough: the pair must also be longer than the caller's limit.
    if (p.id != id || p.hundredths <= longest_shift) continue;
    ExceptionRow row;
    row.id = p.id;
    row.kind = kLongShiftKind;
    row.number = p.number;
    row.name = NameOf(NamesByNumber(op), p.number);
    row.clock_in_date = admin::DateText(admin::LocalDate(p.clock_in_at));
    row.clock_in = p.pair.in;
    row.zone = p.pair.zone;
    row.hours_open = p.hundredths / kHundredthsPerHour;
    return row;
  }
  // Affects just the wording of the failure, so that an exception settled before is told apart
  // from a mistyped id.
  const bool settled = std::find(exceptions.settled.begin(), exceptions.settled.end(), id) !=
                       exceptions.settled.end();
  admin::Fail(
      "exception " + std::string(id) +
      (settled ? " is settled already" : ": no exception has this id (exceptions lists them)"));
}

std::vector<admin::Finding> ShiftLengthFindings(Operation& op, int longest_shift,
                                                bool named_pairs) {
  std::vector<admin::Finding> findings;
  if (longest_shift <= 0 || !JournalIsOn(op.Data().dir)) return findings;
  const admin::ShiftExceptions exceptions =
      admin::ScanShiftExceptions(op.Data().dir, longest_shift);
  const std::string limit = admin::HoursText(longest_shift);
  const std::filesystem::path file = op.Data().EmployeePath();
  const std::vector<ExceptionRow> open = OpenRows(op, exceptions, longest_shift);
  // The file read a record at a time, each long pair held against its record as it goes by:
  // memory holds the findings, never the records.
  std::vector<const admin::LongPair*> long_pairs;
  for (const admin::LongPair& p : exceptions.long_pairs) long_pairs.push_back(&p);
  // Sorting by record lets one pass over the file meet the pairs in order: pairs of records 7, 2
  // and 7 become 2, 7 and 7. The sort is stable, so pairs of the same record keep the order of the
  // scan. The pointers refer into exceptions.long_pairs, which must stay unchanged until the pass
  // is over.
  std::stable_sort(
      long_pairs.begin(), long_pairs.end(),
      [](const admin::LongPair* a, const admin::LongPair* b) { return a->record < b->record; });
  auto next = long_pairs.begin();
  // The first record clocked in of each number an open row names.
  std::map<std::string, std::size_t> open_at;
  // Several rows with the same number share one entry.
  for (const ExceptionRow& row : open) open_at.emplace(row.number, kNoRecord);
  const auto visit = [&](std::size_t k, const Record& r) {
    for (; next != long_pairs.end() && (*next)->record <= k; ++next) {
      // A pair whose record the scan did not hand over is skipped here; otherwise it would hold up
      // all the pairs behind it.
      if ((*next)->record != k) continue;
      if (auto f = LongPairFinding(**next, r, named_pairs, file, limit)) {
        findings.push_back(std::move(*f));
      }
    }
    // Pairs are dealt with before this return, since they matter whether or not the record is
    // clocked in.
    if (open_at.empty() || !ReadClockIn(r).IsOpen()) return;
    const auto at = open_at.find(admin::Utf8(admin::RecordNumber(r)));
    if (at != open_at.end() && at->second == kNoRecord) at->second = k;
  };
  const std::size_t count = op.Employees().Scan(nullptr, visit).whole;
  for (const ExceptionRow& row : open) {
    const std::size_t at = open_at.at(row.number);
    // The open rows come from an earlier pass, so by now the number may have no clocked-in record.
    // The finding is then placed at the count of whole records, one past the last index, and so
    // sorts after the real ones.
    const std::size_t index = at == kNoRecord ? count : at;
    // The hours are cut, not rounded, to hundredths for the text: 17.259 hours become 1725.
    findings.push_back(
        {file, index, row.number, index * kRecordSize + kClockInOffset,
         "the clock-in of " + row.id + " (" + row.clock_in_date.value_or("") + " " +
             admin::ClockHHMM(row.clock_in.hour, row.clock_in.hundredths) + ") is open " +
             admin::HoursText(static_cast<int>(row.hours_open.value_or(0) * kHundredthsPerHour)) +
             " hours, more than --max-shift " + limit +
             ": a forgotten clock-out? (clock-out files it, exceptions dismiss " + row.id +
             " keeps it)"});
  }
  return findings;
}

void RequireJournal(const Operation& op, const std::string& what) {
  if (!JournalIsOn(op.Data().dir)) {
    admin::Fail(what + " needs the journal, which is off in " + op.Data().dir.string() +
                " (ferrow-admin journal start turns it on)");
  }
}

void CheckResolves(Operation& op, const std::string& id, const std::string& number) {
  RequireJournal(op, "--resolves");
  // With both limits 0, an open clock-in of any length is found too, so the refusal below can say
  // what the id really names.
  const ExceptionRow row = FindException(op, admin::ScanShiftExceptions(op.Data().dir, 0), id, 0);
  if (row.kind != kMissedClockOutKind) {
    admin::Fail(
        "--resolves " + id + " names " +
        (row.kind == kOpenKind ? "an open clock-in" : "a long shift") +
        ", not a missed clock-out; file its clock-out with clock-out, or exceptions dismiss it");
  }
  // Folds case byte by byte on both sides, so a number typed in other letter case than the
  // journal's still matches.
  auto folded = [](std::string text) {
    for (char& c : text) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    return text;
  };
  // row.number is UTF-8 and number is code page 437, so the latter is converted before the two are
  // compared.
  if (folded(row.number) != folded(admin::Utf8(number))) {
    admin::Fail("--resolves " + id + " is the missed clock-out of employee " + row.number +
                ", not of " + Who(number));
  }
}

}  // namespace ferrow::ops
