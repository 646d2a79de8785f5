// The commands of ferrow-admin on one data directory. Each command takes its arguments as the
// command line gave them (UTF-8 texts), checks them all before it touches a file, prints what
// it did on `out` and any warning or error on `err`, and returns the exit code: 0 done, 1
// failed (the files as they were), 2 bad usage. "Today" comes from the Clock.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ferrow/data/calendar.h"
#include "ferrow/data/data_files.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/journal/admin_journal.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/ops/add.h"
#include "ferrow/ops/clock_out.h"
#include "ferrow/ops/dismiss.h"
#include "ferrow/ops/edit.h"
#include "ferrow/ops/exceptions.h"
#include "ferrow/ops/init.h"
#include "ferrow/ops/operation.h"
#include "ferrow/ops/report.h"
#include "ferrow/ops/report_rules.h"
#include "ferrow/ops/shift_add.h"
#include "ferrow/ops/shift_change.h"
#include "ferrow/ops/shift_delete.h"
#include "ferrow/texts/printed.h"

namespace ferrow::admin {

using InitOptions = ops::InitArgs;
using AddOptions = ops::AddArgs;
using EditOptions = ops::EditArgs;
using ClockOutOptions = ops::ClockOutArgs;

struct ReportOptions {
  std::string from;  // MM-DD (from the employee file) or YYYY-MM-DD (from the journal)
  std::string to;
  bool csv = false;
  std::string by = "day";                               // "day" or "week" (full dates only)
  std::optional<double> overtime_after = std::nullopt;  // hours a week (with --by week)
  std::optional<std::string> totals = std::nullopt;     // a CSV file for the totals
  // Pay rules: a rules file, and settings over it (`round`, `break`, ... as the file has them).
  std::optional<std::string> rules = std::nullopt;
  std::vector<ops::RuleSetting> rule_settings = {};
};

struct HistoryOptions {
  std::optional<std::string> number;
  std::optional<std::string> from;  // YYYY-MM-DD
  std::optional<std::string> to;
  bool csv = false;
};

using ops::kDefaultLockWait;

class Admin {
 public:
  // `lock_wait`: how long a command waits for a lock another program holds.
  Admin(std::filesystem::path data_dir, const Clock& clock, std::ostream& out, std::ostream& err,
        std::chrono::milliseconds lock_wait = kDefaultLockWait);

  // The reason stored with the events of the changing commands that follow.
  void SetReason(std::optional<std::string> reason) { context_.reason = std::move(reason); }
  // Who the events of the commands that follow name as their writer (`by`), in place of
  // "admin:USER": the web console's supervisor.
  void SetBy(std::string by) { context_.by = std::move(by); }

  int Init(const InitOptions& options);
  int Zones();
  int SetZone(std::string_view zone, std::string_view name);
  int Add(const AddOptions& options);
  int Edit(const EditOptions& options);
  int Remove(std::string_view number, bool force);
  int List();
  int Show(std::string_view number);
  int ClockOut(const ClockOutOptions& options);
  int Clear(std::string_view number, bool after_approval = false);
  int ShiftAdd(const ops::ShiftAddArgs& args);
  int Exceptions(double max_shift_hours, bool csv);
  int Dismiss(const ops::DismissArgs& args);
  int ShiftChange(const ops::ShiftChangeArgs& args);
  int ShiftDelete(const ops::ShiftDeleteArgs& args);
  int Report(const ReportOptions& options);
  // period approve / list / reopen: the pay periods.
  int PeriodApprove(const ReportOptions& options);
  int PeriodList();
  int PeriodReopen(const ReportOptions& options);
  int Check(double max_shift_hours = ops::kDefaultMaxShiftHours);
  int History(const HistoryOptions& options);
  int Verify(double max_shift_hours = ops::kDefaultMaxShiftHours);
  // Writes `csv` to the --totals file.
  void WriteTotals(const std::string& file, const std::string& csv);
  int Demo(bool force);
  int Compact(bool force);
  int Repair();
  // Turns the journal on for an existing data directory.
  int JournalStart();
  // The employees' PINs: never printed, neither the PIN nor its hash.
  int PinSet(std::string_view number, const std::string& pin);
  int PinClear(std::string_view number);
  int PinList();

 private:
  // Runs what the command writes itself; a failure is said on standard error.
  template <typename Body>
  int Run(Body&& body);
  // Prints an operation's warnings, then its result (as `done` renders it) or why it was
  // refused; returns the exit code.
  template <typename Result, typename Done>
  int Print(const ops::Outcome<Result>& outcome, Done&& done);
  int Emit(const Printed& printed);
  // The report from the employee file, for a range of days, and from the journal, for a range
  // of full dates.
  int DayReport(const ReportOptions& options, const ops::DayReportResult& report);
  int HoursReport(const ReportOptions& options, const ops::HoursReportResult& report);
  void Warn(const std::string& message);

  ops::Context context_;
  DataDir data_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace ferrow::admin
