// The timesheet report. The one choice of where it reads is the form of its dates: full dates
// (YYYY-MM-DD) read the journal (ops/hours_report), which knows the year and the real time
// worked; MM-DD read the slot tables of the employee file: the hours per employee, day and
// zone, and the punch pairs left out as damaged.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ferrow/data/pay_rules.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/ops/hours_report.h"
#include "ferrow/ops/operation.h"
#include "ferrow/ops/report_filter.h"
#include "ferrow/ops/report_rules.h"

namespace ferrow::ops {

struct DayReportArgs {
  int from = 1;  // work days, 1..365; a `to` before `from` runs across the new year
  int to = 1;
  admin::PayRules rules = {};  // applied on the way out, each day taken as its latest date till now
};

// A pair the report left out: it cannot be a station's.
struct LeftOutPair {
  std::size_t record = 0;
  std::string number;         // UTF-8, as stored
  std::string listed_number;  // as the tables show it: "(removed)" for a removed employee
  int day = 0;
  int slot = 0;
  std::string defect;
};

struct DayReportResult : Reported {
  DayReportArgs range;
  std::vector<int> days;  // in range order
  std::vector<admin::EmployeeTimesheet> sheets;
  std::vector<int> day_totals;  // hundredths of all employees per day, in the order of `days`
  std::vector<LeftOutPair> left_out;
  admin::ZoneNames zone_names;
  // With the journal on, the approved pay periods (not reopened) holding a date of the range.
  std::vector<std::string> approved_periods = {};
};

Outcome<DayReportResult> DayReport(const Context& context, const DayReportArgs& args,
                                   const ReportFilter& filter = {});

// A report as asked for: both dates in one form.
struct ReportArgs {
  std::string from;  // YYYY-MM-DD or MM-DD
  std::string to;
  std::string by = "day";                // "day" or "week" (full dates only)
  std::optional<double> overtime_after;  // hours a week
  // Pay rules: a rules file, and settings over it (`round`, `break`, ... as the file has them).
  std::optional<std::filesystem::path> rules_file = std::nullopt;
  std::vector<RuleSetting> rule_settings = {};
};

using ReportResult = std::variant<DayReportResult, HoursReportResult>;

// The report the dates' form names; bad usage when the dates or options fit neither.
Outcome<ReportResult> Report(const Context& context, const ReportArgs& args,
                             const ReportFilter& filter = {});

// The form a report of this directory is best asked in: full dates when it has a journal.
enum class ReportForm { kDays, kFullDates };
ReportForm BestReportForm(const Context& context);

}  // namespace ferrow::ops
