#include "ferrow/data/timesheet.h"

#include <map>

#include "ferrow/data/calendar.h"
#include "ferrow/data/employee_fields.h"

namespace ferrow::admin {
namespace {

constexpr int kMaxHour = 23;
constexpr int kMaxHundredths = 98;
constexpr int kHundredthsPerDay = 2400;

std::string TimeDefect(const char* which, int hour, int hundredths) {
  if (hour > kMaxHour) return std::string(which) + " hour " + std::to_string(hour) + " is over 23";
  if (hundredths > kMaxHundredths) {
    return std::string(which) + " hundredths " + std::to_string(hundredths) + " are over 98";
  }
  return "";
}

}  // namespace

std::optional<Pair> UsedPair(const Record& record, int slot, int day) {
  const std::uint8_t zone = record[PairZoneOffset(slot, day)];
  if (PairZoneIsFree(zone)) return std::nullopt;
  Pair pair{slot, day, zone, {}};
  const std::size_t at = PunchPairOffset(slot, day);
  for (std::size_t i = 0; i < kPunchPairSize; ++i) pair.bytes[i] = record[at + i];
  return pair;
}

namespace {

constexpr int kClockValuesPerDay = 2400;
constexpr int kWorkDayStartValue = kWorkDayStartHour * 100;

// A clock value in the order of the work day it falls in: 05:00 first, 04:59 last.
int InWorkDayOrder(int value) {
  return value < kWorkDayStartValue ? value + kClockValuesPerDay : value;
}

// The pair of `day` whose clock-out is the latest.
std::optional<Pair> LatestPair(const Record& record, int day) {
  std::optional<Pair> latest;
  for (int s = 0; s < kSlots; ++s) {
    const auto pair = UsedPair(record, s, day);
    if (!pair) continue;
    const auto out = [](const Pair& p) {
      return InWorkDayOrder(p.OutHour() * 100 + p.OutHundredths());
    };
    if (!latest || out(*pair) > out(*latest)) latest = pair;
  }
  return latest;
}

}  // namespace

std::optional<Pair> HalfFiledClockOut(const Record& record, int today, int now_value) {
  const ClockInFields open = ReadClockIn(record);
  if (!open.IsOpen()) return std::nullopt;
  const int in = open.hour * 100 + open.hundredths;
  const auto explains = [&](const std::optional<Pair>& pair) {
    return pair && pair->zone == open.zone && pair->InHour() == open.hour &&
           pair->InHundredths() == open.hundredths;
  };
  if (auto pair = LatestPair(record, today); explains(pair)) return pair;
  const int yesterday = today == 1 ? kDays - 1 : today - 1;
  if (InWorkDayOrder(now_value) >= InWorkDayOrder(in)) return std::nullopt;
  if (auto pair = LatestPair(record, yesterday); explains(pair)) return pair;
  return std::nullopt;
}

std::string PairDefect(const Pair& pair) {
  if (pair.bytes[rec::kPairLength] != rec::kPairLengthValue) {
    return "length byte " + std::to_string(pair.bytes[rec::kPairLength]) + " is not 4";
  }
  std::string defect = TimeDefect("in", pair.InHour(), pair.InHundredths());
  if (defect.empty()) defect = TimeDefect("out", pair.OutHour(), pair.OutHundredths());
  return defect;
}

int WorkedHundredths(int in_hour, int in_hundredths, int out_hour, int out_hundredths) {
  const int worked = (out_hour * 100 + out_hundredths) - (in_hour * 100 + in_hundredths);
  return worked < 0 ? worked + kHundredthsPerDay : worked;
}

std::string HoursText(int hundredths) {
  const std::string cents = std::to_string(hundredths % 100);
  return std::to_string(hundredths / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

EmployeeTimesheet SumTimesheet(std::size_t k, const Record& record, const std::vector<int>& days,
                               const PairDefectHandler& defect) {
  EmployeeTimesheet sheet{k,
                          NumberText(record),
                          Utf8(DecodeText(record, rec::kFirst)),
                          Utf8(DecodeText(record, rec::kLast)),
                          {},
                          0};
  for (const int day : days) {
    std::map<int, int> by_zone;
    for (int slot = 0; slot < kSlots; ++slot) {
      const auto pair = UsedPair(record, slot, day);
      if (!pair) continue;
      if (const std::string d = PairDefect(*pair); !d.empty()) {
        defect(*pair, d);
        continue;
      }
      by_zone[pair->zone] += WorkedHundredths(pair->InHour(), pair->InHundredths(), pair->OutHour(),
                                              pair->OutHundredths());
    }
    for (const auto& [zone, hundredths] : by_zone) {
      sheet.rows.push_back({day, zone, hundredths});
      sheet.total += hundredths;
    }
  }
  return sheet;
}

}  // namespace ferrow::admin
