/*
 * Replays the journal into a list of approved periods, and hashes what each employee's shifts were
 * over a span of dates. ReadPayPeriods builds the list in event order, so a reopening can mark
 * only approvals already read. OpenApprovals narrows that list and returns pointers into it, so
 * the caller's vector must outlive them and stay unchanged. DigestRecords reads records, not the
 * journal.
 */
#include "ferrow/journal/pay_periods.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <variant>

#include "ferrow/data/employee_fields.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal.h"

namespace ferrow::admin {
namespace {

using std::chrono::sys_days;

// Both ends count as days of the period: 1 to 15 March and 15 to 31 March overlap through the
// 15th.
bool Overlaps(const PayPeriod& p, const Date& from, const Date& to) {
  return sys_days{p.from} <= sys_days{to} && sys_days{from} <= sys_days{p.to};
}

std::string PairLine(const Date& date, const Pair& pair) {
  std::array<char, 64> line{};
  // These exact bytes are hashed, so a change of format changes the digests. Two-digit padding
  // makes text order agree with time order within a day.
  std::snprintf(line.data(), line.size(), "%s %02d.%02d %02d.%02d %d\n", DateText(date).c_str(),
                pair.InHour(), pair.InHundredths(), pair.OutHour(), pair.OutHundredths(),
                static_cast<int>(pair.zone));
  return line.data();
}

}  // namespace

std::vector<PayPeriod> ReadPayPeriods(const std::filesystem::path& data_dir) {
  std::vector<PayPeriod> periods;
  ForEachJournalEvent(data_dir, [&](const LoggedEvent& e) {
    const JournalEvent& event = e.event;
    if (const auto* approved = std::get_if<PeriodApprovedEvent>(&event.body)) {
      const auto from = ParseIsoDate(approved->from);
      const auto to = ParseIsoDate(approved->to);
      if (!from || !to) return;
      periods.push_back({*from, *to, event.by, event.at_text, event.reason, event.at.utc_seconds,
                         *approved, std::nullopt, std::nullopt});
      return;
    }
    if (const auto* reopened = std::get_if<PeriodReopenedEvent>(&event.body)) {
      for (PayPeriod& p : periods) {
        // The dates are compared as the events' own text, not as parsed dates. A period already
        // reopened keeps its first reopening, so when a range is approved again, a later reopening
        // marks the new approval alone.
        if (!p.reopened_by && p.approval.from == reopened->from && p.approval.to == reopened->to) {
          p.reopened_by = event.by;
          p.reopened_at = event.at_text;
        }
      }
    }
  });
  return periods;
}

std::vector<const PayPeriod*> OpenApprovals(const std::vector<PayPeriod>& periods, const Date& from,
                                            const Date& to) {
  std::vector<const PayPeriod*> open;
  for (const PayPeriod& p : periods) {
    if (!p.reopened_by && Overlaps(p, from, to)) open.push_back(&p);
  }
  return open;
}

std::map<std::string, ApprovedEmployee> DigestRecords(const std::vector<Record>& records,
                                                      const Date& from, const Date& to,
                                                      const Date& today) {
  ClockReading reading;
  reading.year = static_cast<int>(today.year());
  reading.month = static_cast<int>(static_cast<unsigned>(today.month()));
  reading.day = static_cast<int>(static_cast<unsigned>(today.day()));
  const EventTime now{reading, 0};
  // The days of the period, by day number.
  std::map<int, Date> days;
  for (int day = 1; day < kDays; ++day) {
    const Date date = WorkDate(now, day);
    if (sys_days{date} >= sys_days{from} && sys_days{date} <= sys_days{to}) days.emplace(day, date);
  }
  std::map<std::string, std::vector<std::string>> lines;
  std::map<std::string, int> hundredths;
  for (const Record& r : records) {
    const std::string number = KeptNumber(r);
    if (number.empty()) continue;
    for (const auto& [day, date] : days) {
      for (int slot = 0; slot < kSlots; ++slot) {
        const auto pair = UsedPair(r, slot, day);
        // A pair with a defect adds neither a line nor hours, so the digest and the total cover
        // the same pairs.
        if (!pair || !PairDefect(*pair).empty()) continue;
        lines[number].push_back(PairLine(date, *pair));
        hundredths[number] += WorkedHundredths(pair->InHour(), pair->InHundredths(),
                                               pair->OutHour(), pair->OutHundredths());
      }
    }
  }
  std::map<std::string, ApprovedEmployee> digests;
  for (auto& [number, own] : lines) {
    // Sorting makes the digest independent of record, day and slot order. Records sharing a number
    // are merged here, and equal lines are all kept.
    std::sort(own.begin(), own.end());
    std::string text;
    for (const std::string& line : own) text += line;
    digests[number] = {number, hundredths[number], ChainHash("", text)};
  }
  return digests;
}

}  // namespace ferrow::admin
