/*
 * Lays out employees for reading: a table of all of them, or one employee's record with zones,
 * status and punches. StatusText is shared by both, so the two views word a clock-in alike. The
 * helpers in the unnamed namespace build the parts of the single view, and zone names come from
 * the result being shown.
 */
#include "ferrow/texts/employee_texts.h"

#include <array>
#include <cstdio>

#include "ferrow/data/dates.h"
#include "ferrow/texts/change_texts.h"
#include "ferrow/texts/text_table.h"

namespace ferrow::admin {
namespace {

// Zero-padded, so month 3 and day 7 give "03-07"; the eight bytes hold those five characters and
// the terminator, and snprintf cuts off anything longer.
std::string MonthDayText(int month, int day) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%02d-%02d", month, day);
  return text.data();
}

// "3 Shipping", or the number alone when the zone has no name.
std::string ZoneLabel(int zone, const ZoneNames& names) {
  if (zone < 1 || zone > kZoneCount || names[zone - 1].empty()) return std::to_string(zone);
  return std::to_string(zone) + " " + names[zone - 1];
}

// The permitted zones by label, and what else the chooser offers as ZonesText says it.
std::string ZonesLine(const ops::Employee& e, const ZoneNames& names) {
  // Zone z has its flag at index z - 1. A comma goes before each label but the first, so zones 1
  // and 3 give two labels with one ", " between them.
  std::string zones;
  for (int z = 1; z <= kZoneCount; ++z) {
    if (e.zones[z - 1]) zones += (zones.empty() ? "" : ", ") + ZoneLabel(z, names);
  }
  // Only the tail of zones_text from "(also" is reused, since the zones before it are already
  // listed here with their names.
  const auto also = e.zones_text.find("(also");  // at the start when no zone is permitted
  return "Zones:  " + (zones.empty() ? "none" : zones) +
         (also == std::string::npos ? "" : " " + e.zones_text.substr(also)) + "\n";
}

std::string PunchesText(const ops::ShowResult& shown) {
  if (shown.pairs.empty()) return "Punches: none\n";
  TextTable table({"Date", "Day", "Slot", "In", "Out", "Zone", "Hours"},
                  {false, true, true, false, false, false, true});
  // Notes on damaged pairs are collected during the loop and put below the table, so that they do
  // not break up its rows.
  std::string damaged;
  for (const ops::ShownPair& p : shown.pairs) {
    // A pair with a defect keeps its row but shows "?" for its hours, and the note below gives the
    // reason.
    table.Add({DayText(p.day), std::to_string(p.day), std::to_string(p.slot),
               ClockHHMM(p.in_hour, p.in_hundredths), ClockHHMM(p.out_hour, p.out_hundredths),
               ZoneLabel(p.zone, shown.zone_names), p.defect.empty() ? HoursText(p.worked) : "?"});
    if (!p.defect.empty()) {
      damaged += "Damaged pair, left out of the hours: " + DayText(p.day) + " slot " +
                 std::to_string(p.slot) + ": " + p.defect + "\n";
    }
  }
  return "Punches (" + std::to_string(shown.pairs.size()) + ", " + HoursText(shown.total) +
         " hours):\n" + table.Text() + damaged;
}

}  // namespace

std::string StatusText(const ops::Employee& e, const ZoneNames& names) {
  // The clock-in time and zone are read only for someone clocked in; for anyone else the answer
  // ends here.
  if (!e.clocked_in) return "out";
  // With its date where the journal gives it: "in since 12-18 17:30".
  const std::string date = e.in_since ? MonthDayText(e.in_since->month, e.in_since->day) + " " : "";
  return "in since " + date + ClockHHMM(e.in_hour, e.in_hundredths) + ", " +
         ZoneText(e.zone, names);
}

std::string ListText(const ops::ListResult& listed) {
  if (listed.employees.empty()) {
    return "No employees yet (ferrow-admin add NUMBER --first F --last L --zones Z).\n";
  }
  TextTable table({"Number", "Name", "Zones", "Status"}, {});
  for (const ops::Employee& e : listed.employees) {
    const std::string status = StatusText(e, listed.zone_names);
    // A removed employee can still be clocked in, so the status follows the word "removed" and is
    // not replaced by it.
    table.Add({e.number, e.FullName(), e.zones_text, e.removed ? "removed, " + status : status});
  }
  return table.Text();
}

std::string ShowText(const ops::ShowResult& shown) {
  const ops::Employee& e = shown.employee;
  return "Employee " + shown.stored_number + ": " + e.FullName() + " (record " +
         std::to_string(e.record) + ")\n" + ZonesLine(e, shown.zone_names) +
         "Status: " + StatusText(e, shown.zone_names) + "\n" + PunchesText(shown);
}

}  // namespace ferrow::admin
