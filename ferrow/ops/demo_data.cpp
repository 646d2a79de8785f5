/*
 * Builds the sample data set in memory from a fixed table of employees. BuildDemo turns each table
 * row into a stored record through DemoRecord, which writes the names and zones first, then the
 * finished shifts, then an open clock-in if the row has one. Shift days are counted back from the
 * given work day, so the same table suits a station on any day of the year. No file is touched
 * here; the caller gets the records, the zone names and a hint.
 */
#include "ferrow/ops/demo_data.h"

#include "ferrow/data/calendar.h"
#include "ferrow/data/employee_fields.h"

namespace ferrow::admin {
namespace {

// An out time earlier than the in time is a shift past midnight: 22:00 to 6:00 is filed as one
// pair under the day it began.
struct DemoShift {
  int days_ago;  // work days before today
  int zone;
  int in_hour, in_minute, out_hour, out_minute;
};

// open_zone 0 means not clocked in, so rows may leave out the last three fields.
struct DemoEmployee {
  const char* number;
  const char* first;  // UTF-8
  const char* last;
  std::vector<int> zones;
  std::vector<DemoShift> shifts;
  int open_zone = 0;  // clocked in to this zone since open_hour:open_minute
  int open_hour = 0, open_minute = 0;
};

const std::array<std::string, kZoneCount> kDemoZones = {
    "Warehouse",   "Shipping", "Receiving",       "Assembly", "Packing",
    "Maintenance", "Office",   "Quality Control", "Cleaning", "Delivery",
};

std::vector<DemoEmployee> DemoEmployees() {
  return {
      {"101",
       "Ann",
       "Baker",
       {1},
       {{1, 1, 8, 0, 16, 30}, {2, 1, 8, 0, 12, 0}, {2, 1, 12, 30, 16, 30}}},
      {"102", "Carlos", "Díaz", {1, 2, 5}, {{1, 2, 7, 0, 11, 0}, {1, 5, 11, 30, 15, 45}}},
      {"103", "Mei", "Chen", {7}, {{2, 7, 9, 0, 17, 15}}},
      {"104", "José", "Muñoz", {9}, {{1, 9, 22, 0, 6, 0}}},  // a night shift
      {"105", "Grace", "Okafor", {3, 4, 6, 8}, {{1, 3, 6, 0, 14, 20}}, 4, 7, 30},
      {"106", "Tom", "Fischer", {2}, {}},
  };
}

// Counts back across the new year within days 1 to 365: with today 1 and n 2, day is -1 and
// becomes 364.
int DaysBefore(int today, int n) {
  int day = today - n;
  while (day < 1) day += 365;
  return day;
}

Record DemoRecord(const DemoEmployee& e, int today) {
  ZoneSet zones{};
  for (const int z : e.zones) zones[z - 1] = true;
  Record record = NewRecord(e.number, ToFieldText(e.first, "first", rec::kFirst.capacity),
                            ToFieldText(e.last, "last", rec::kLast.capacity), zones);
  // The next free slot of each day, so that two shifts on one day do not overwrite each other:
  // employee 101 fills slots 0 and 1 two work days back. Days count from 1, hence the extra
  // element.
  std::array<int, kDays + 1> slots_used{};
  for (const DemoShift& s : e.shifts) {
    const int day = DaysBefore(today, s.days_ago);
    const int slot = slots_used[day]++;
    WritePunchPair(record, slot, day,
                   {static_cast<std::uint8_t>(s.in_hour),
                    static_cast<std::uint8_t>(MinutesToHundredths(s.in_minute)),
                    static_cast<std::uint8_t>(s.out_hour),
                    static_cast<std::uint8_t>(MinutesToHundredths(s.out_minute))},
                   static_cast<std::uint8_t>(s.zone));
  }
  if (e.open_zone != 0) {
    WriteClockIn(record,
                 {static_cast<std::uint8_t>(e.open_zone), static_cast<std::uint8_t>(e.open_hour),
                  static_cast<std::uint8_t>(MinutesToHundredths(e.open_minute))});
  }
  return record;
}

}  // namespace

DemoData BuildDemo(int today) {
  DemoData demo{kDemoZones, {}, {}};
  for (const DemoEmployee& e : DemoEmployees()) demo.records.push_back(DemoRecord(e, today));
  // The text repeats facts of the table above; a change to employees 101, 102 or 105 must be made
  // here too.
  demo.hint =
      "Employee numbers to try: 101 (one job type: clocks in at once), 102 (chooses among "
      "three job types), 105 (clocked in: the next punch clocks out).";
  return demo;
}

}  // namespace ferrow::admin
