/*
 * Prints the clock-ins that need attention, as a table for reading or as CSV for other programs,
 * and the sentence for one that was dismissed. ClockInText words the time for the table and for
 * the dismissal, while the CSV builds its own plain value. HoursOpen serves both forms.
 */
#include "ferrow/texts/exceptions_text.h"

#include <array>
#include <cstdio>

#include "ferrow/data/dates.h"
#include "ferrow/texts/text_table.h"
#include "ferrow/texts/timesheet_text.h"

namespace ferrow::admin {
namespace {

constexpr const char* kEol = "\r\n";

// "2026-12-21 08:00", or "08:00 (date unknown)" when the journal no longer reaches back.
std::string ClockInText(const ops::ExceptionRow& row) {
  const std::string time = ClockHHMM(row.clock_in.hour, row.clock_in.hundredths);
  return row.clock_in_date ? *row.clock_in_date + " " + time : time + " (7 days or more)";
}

std::string HoursOpen(const ops::ExceptionRow& row) {
  // An unknown duration gives an empty cell, which keeps it apart from a real 0.00.
  if (!row.hours_open) return "";
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.2f", *row.hours_open);
  return text.data();
}

}  // namespace

std::string ExceptionsText(const ops::ExceptionsResult& result) {
  // Tested before the rows, because an empty list with the journal off does not mean that there
  // are no exceptions.
  if (!result.journal_on) {
    return "The journal is off: only its events tell missed clock-outs (ferrow-admin journal "
           "start turns it on).\n";
  }
  if (result.rows.empty()) return "No exceptions.\n";
  // The second list sets the alignment by position, true for right; here the zone and the hours
  // open, the two numeric columns. It has to keep step with the headings.
  TextTable table({"Id", "Kind", "Number", "Name", "Clock-in", "Zone", "Station", "Hours open"},
                  {false, false, false, false, false, true, false, true});
  for (const ops::ExceptionRow& row : result.rows) {
    table.Add({row.id, row.kind, row.number, row.name, ClockInText(row), std::to_string(row.zone),
               row.station, HoursOpen(row)});
  }
  return table.Text();
}

// Without rows the header line still comes out. The order of the fields in the loop must follow
// that header.
std::string ExceptionsCsv(const ops::ExceptionsResult& result) {
  std::string csv = std::string("id,kind,number,name,clock_in,zone,station,hours_open") + kEol;
  for (const ops::ExceptionRow& row : result.rows) {
    const std::string time = ClockHHMM(row.clock_in.hour, row.clock_in.hundredths);
    // With no date known the field is the bare time, such as 08:00, without the remark that
    // ClockInText adds for a reader.
    const std::string clock_in = row.clock_in_date ? *row.clock_in_date + " " + time : time;
    csv += CsvField(row.id) + "," + CsvField(row.kind) + "," + CsvField(row.number) + "," +
           CsvText(row.name) + "," + CsvField(clock_in) + "," + std::to_string(row.zone) + "," +
           CsvText(row.station) + "," + HoursOpen(row) + kEol;
  }
  return csv;
}

std::string DoneText(const ops::DismissResult& r) {
  return "Dismissed " + r.dismissed.id + " (" + r.dismissed.kind + " of employee " +
         r.dismissed.number + ", clock-in " + ClockInText(r.dismissed) + "); nothing filed.";
}

}  // namespace ferrow::admin
