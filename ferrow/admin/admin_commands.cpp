// Every command runs its operation (ferrow/ops) and prints the answer as text. What the command
// itself writes (a --totals file) runs inside Run, which turns an AdminError into its message
// on standard error and its exit code.
#include "ferrow/admin/admin_commands.h"

#include <variant>

#include "ferrow/admin/file_texts.h"
#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/data/employee_file.h"
#include "ferrow/data/offset_changes.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal_log.h"
#include "ferrow/journal/journal_report.h"
#include "ferrow/ops/period.h"
#include "ferrow/ops/pin.h"
#include "ferrow/texts/change_texts.h"
#include "ferrow/texts/check_texts.h"
#include "ferrow/texts/employee_texts.h"
#include "ferrow/texts/exceptions_text.h"
#include "ferrow/texts/history_text.h"
#include "ferrow/texts/printed.h"
#include "ferrow/texts/report_text.h"
#include "ferrow/texts/text_table.h"
#include "ferrow/texts/timesheet_text.h"

namespace ferrow::admin {
namespace {

using Names = std::array<std::string, kZoneCount>;

// The rules file given, as a path.
std::optional<std::filesystem::path> RulesFileOf(const ReportOptions& options) {
  // With no value the operation receives no rules file at all. The separate rule settings still
  // reach it, since callers pass options.rule_settings beside this result.
  if (!options.rules) return std::nullopt;
  return std::filesystem::path(*options.rules);
}

}  // namespace

// Members are initialised in the order the class declares them, so context_ reads data_dir before
// data_ moves from it. Swapping the two declarations would give the context a moved-from path. The
// notice callback captures the caller's stream itself, and out_ and err_ are references too, so
// both streams and the clock must outlive this object.
Admin::Admin(std::filesystem::path data_dir, const Clock& clock, std::ostream& out,
             std::ostream& err, std::chrono::milliseconds lock_wait)
    : context_{data_dir,
               clock,
               lock_wait,
               [&err](const std::string& notice) { err << "ferrow-admin: " << notice << "\n"; },
               std::nullopt,
               std::nullopt},
      data_{std::move(data_dir)},
      out_(out),
      err_(err) {}

// The body stands in this source file, not in the header, so the template can only be instantiated
// by the members defined here.
template <typename Result, typename Done>
int Admin::Print(const ops::Outcome<Result>& outcome, Done&& done) {
  return Emit(PrintedOf(outcome, done));
}

// Writes the three texts exactly as they come and adds no line ends, so whoever builds a Printed
// must end its lines. Warnings go out before the answer, and a refusal comes last. The code is
// passed on unchanged as the exit code.
int Admin::Emit(const Printed& printed) {
  err_ << printed.warnings;
  out_ << printed.out;
  err_ << printed.refusal;
  return printed.code;
}

int Admin::Zones() {
  return Print(ops::Zones(context_), [](const ops::ZonesResult& r) {
    TextTable table({"Zone", "Name"}, {true, false});
    // Zones are numbered from 1 but the array starts at 0, so the row for zone 1 reads names[0]. A
    // zone without a name still gets its row, with the placeholder as its text.
    for (int z = 1; z <= kZoneCount; ++z) {
      table.Add({std::to_string(z), r.names[z - 1].value_or("(missing: the file ends)")});
    }
    return table.Text();
  });
}

int Admin::Init(const InitOptions& options) {
  // The renderer adds the line end here because neither Print nor Emit does. ListText and
  // ShowText, by contrast, are passed through as they are.
  return Print(ops::Init(context_, options),
               [](const ops::InitResult& r) { return DoneText(r) + "\n"; });
}

int Admin::JournalStart() {
  return Print(ops::JournalStart(context_),
               [](const ops::JournalStartResult& r) { return DoneText(r) + "\n"; });
}

int Admin::Demo(bool force) {
  return Print(ops::Demo(context_, force),
               [](const ops::DemoResult& r) { return DoneText(r) + "\n"; });
}

int Admin::PinSet(std::string_view number, const std::string& pin) {
  // The message is built from the result's number and its replaced flag alone, which keeps the PIN
  // out of the output.
  return Print(ops::SetPin(context_, {std::string(number), pin}), [](const ops::SetPinResult& r) {
    return std::string(r.replaced ? "Replaced" : "Set") + " the PIN of employee " + r.number +
           ".\n";
  });
}

int Admin::PinClear(std::string_view number) {
  return Print(ops::ClearPin(context_, std::string(number)), [](const ops::ClearPinResult& r) {
    return "Cleared the PIN of employee " + r.number + ".\n";
  });
}

int Admin::PinList() {
  return Print(ops::ListPins(context_), [](const ops::ListPinsResult& r) {
    // An empty list gets a sentence instead of no output, so it can't be mistaken for a command
    // that did nothing.
    if (r.numbers.empty()) return std::string("No employee has a PIN.\n");
    std::string text;
    for (const std::string& number : r.numbers) text += number + "\n";
    return text;
  });
}

int Admin::Compact(bool force) {
  return Print(ops::Compact(context_, force),
               [](const ops::CompactResult& r) { return DoneText(r) + "\n"; });
}

int Admin::Repair() {
  return Print(ops::Repair(context_),
               [](const ops::RepairResult& r) { return DoneText(r) + "\n"; });
}

int Admin::Check(double max_shift_hours) {
  // Goes round Print: CheckPrinted turns the whole outcome into texts and an exit code, so the
  // code depends on what it makes of the findings. Verify works the same way with VerifyPrinted.
  return Emit(CheckPrinted(ops::Check(context_, max_shift_hours)));
}

int Admin::List() {
  return Print(ops::List(context_), [](const ops::ListResult& r) { return ListText(r); });
}

int Admin::Show(std::string_view number) {
  return Print(ops::Show(context_, std::string(number)),
               [](const ops::ShowResult& r) { return ShowText(r); });
}

int Admin::History(const HistoryOptions& options) {
  // The csv option is not part of the operation's arguments. It only picks the renderer, so both
  // forms show the same result.
  return Print(
      ops::History(context_, {options.number, options.from, options.to}),
      [&](const ops::HistoryResult& r) { return options.csv ? HistoryCsv(r) : HistoryText(r); });
}

int Admin::SetZone(std::string_view zone, std::string_view name) {
  return Print(ops::SetZone(context_, zone, name),
               [](const ops::SetZoneResult& r) { return DoneText(r) + "\n"; });
}

int Admin::Add(const AddOptions& options) {
  return Print(ops::Add(context_, options),
               [](const ops::AddResult& r) { return DoneText(r) + "\n"; });
}

int Admin::Edit(const EditOptions& options) {
  return Print(ops::Edit(context_, options),
               [](const ops::EditResult& r) { return DoneText(r) + "\n"; });
}

int Admin::Remove(std::string_view number, bool force) {
  return Print(ops::Remove(context_, {std::string(number), force}),
               [](const ops::RemoveResult& r) { return DoneText(r) + "\n"; });
}

int Admin::ClockOut(const ClockOutOptions& options) {
  return Print(ops::ClockOut(context_, options),
               [](const ops::ClockOutResult& r) { return DoneText(r) + "\n"; });
}

int Admin::Clear(std::string_view number, bool after_approval) {
  return Print(ops::Clear(context_, std::string(number), after_approval),
               [](const ops::ClearResult& r) { return DoneText(r) + "\n"; });
}

int Admin::ShiftAdd(const ops::ShiftAddArgs& args) {
  return Print(ops::ShiftAdd(context_, args),
               [](const ops::ShiftResult& r) { return DoneText(r) + "\n"; });
}

int Admin::Exceptions(double max_shift_hours, bool csv) {
  return Print(
      ops::ListExceptions(context_, max_shift_hours),
      [csv](const ops::ExceptionsResult& r) { return csv ? ExceptionsCsv(r) : ExceptionsText(r); });
}

int Admin::Dismiss(const ops::DismissArgs& args) {
  return Print(ops::Dismiss(context_, args),
               [](const ops::DismissResult& r) { return DoneText(r) + "\n"; });
}

int Admin::ShiftChange(const ops::ShiftChangeArgs& args) {
  return Print(ops::ShiftChange(context_, args),
               [](const ops::ShiftResult& r) { return DoneText(r) + "\n"; });
}

int Admin::ShiftDelete(const ops::ShiftDeleteArgs& args) {
  return Print(ops::ShiftDelete(context_, args),
               [](const ops::ShiftResult& r) { return DoneText(r) + "\n"; });
}

// Handlers are tried in order, so AdminError comes first to keep the exit code it carries, while
// other standard exceptions end as kExitFailed. Something thrown that is not a std::exception
// passes through. Whatever the body printed before it threw stays printed.
template <typename Body>
int Admin::Run(Body&& body) {
  try {
    body();
    return kExitOk;
  } catch (const AdminError& e) {
    err_ << "ferrow-admin: " << e.what() << "\n";
    return e.Code();
  } catch (const std::exception& e) {
    err_ << "ferrow-admin: " << e.what() << "\n";
    return kExitFailed;
  }
}

// Adds the prefix and the line end, so messages are passed without either.
void Admin::Warn(const std::string& message) {
  err_ << "ferrow-admin: warning: " << message << "\n";
}

// Catches nothing itself: a failed write leaves as an exception, and the flush is then skipped.
// Both report methods therefore call it through Run.
void Admin::WriteTotals(const std::string& file, const std::string& csv) {
  WriteWholeFile(file, csv);
  out_.flush();
}

// Order matters here: the report is printed first and the totals file is written last. If that
// write fails, the report is already on the output and only the exit code and the error message
// tell of it. DayReport does it the other way round.
int Admin::HoursReport(const ReportOptions& options, const ops::HoursReportResult& r) {
  for (const LogFault& f : r.faults) Warn(LogFaultText(f) + " (ferrow-admin verify)");
  for (const std::string& w : r.warnings) Warn(w);
  WriteHoursReport(out_, r.report, r.rows, r.names, options.csv, r.zone_names);
  // A count above zero requires journal_began to be set, because the note dereferences it
  // unchecked.
  if (r.filed_before_journal > 0) {
    const std::size_t n = r.filed_before_journal;
    const std::string note = std::to_string(n) + (n == 1 ? " pair" : " pairs") +
                             " of these days filed before the journal began on " +
                             DateText(*r.journal_began) +
                             " count nothing here; a report by MM-DD counts the employee file";
    // In CSV form the note goes to standard error, so that the output holds only rows a program
    // can parse.
    if (options.csv) {
      Warn(note);
    } else {
      out_ << note << ".\n";
    }
  }
  // Warnings don't change the exit code. Without a totals file the command ends as done, even if
  // faults were listed above.
  if (!options.totals) return kExitOk;
  return Run([&] { WriteTotals(*options.totals, HoursTotalsCsv(r.report, r.rows, r.names)); });
}

int Admin::PeriodApprove(const ReportOptions& options) {
  return Print(ops::ApprovePeriod(context_, {options.from, options.to, RulesFileOf(options),
                                             options.rule_settings}),
               [](const ops::PeriodApproveResult& r) { return DoneText(r) + "\n"; });
}

int Admin::PeriodList() {
  return Print(ops::ListPeriods(context_), [](const ops::PeriodListResult& r) {
    if (r.periods.empty()) return std::string("No pay period approved.\n");
    TextTable table({"From", "To", "Approved", "By", "Employees", "Hours", "Reopened"},
                    {false, false, false, false, true, true, false});
    for (const PayPeriod& p : r.periods) {
      // Adds up whole hundredths of an hour, so no rounding creeps into the total: employees with
      // 4000 and 3750 give 7750, which is 77.5 hours.
      int hundredths = 0;
      for (const ApprovedEmployee& e : p.approval.employees) hundredths += e.hundredths;
      // reopened_at and reopened_by must be set together, as the second is read whenever the first
      // is there. A period that was not reopened leaves the last column empty.
      table.Add({p.approval.from, p.approval.to, p.approved_at, p.approved_by,
                 std::to_string(p.approval.employees.size()), HoursText(hundredths),
                 p.reopened_at ? *p.reopened_at + " by " + *p.reopened_by : ""});
    }
    return table.Text();
  });
}

int Admin::PeriodReopen(const ReportOptions& options) {
  // Only the two dates are passed on; rules and settings in the options have no effect on
  // reopening.
  return Print(ops::ReopenPeriod(context_, {options.from, options.to}),
               [](const ops::PeriodReopenResult& r) { return DoneText(r) + "\n"; });
}

int Admin::Report(const ReportOptions& options) {
  const auto report =
      ops::Report(context_, {options.from, options.to, options.by, options.overtime_after,
                             RulesFileOf(options), options.rule_settings});
  // Print isn't used because the two kinds of report need the options and write to both streams
  // themselves. The refusal is therefore put into a Printed by hand, with an empty answer, and
  // keeps its own exit code.
  if (!report) {
    const ops::Refusal& refusal = report.error();
    return Emit({WarningLines(refusal.warnings), "", RefusalLines(refusal), refusal.code});
  }
  // get_if gives null when the result holds the other kind, which then goes to DayReport. The
  // pointer refers into the local report, which lives until HoursReport returns.
  if (const auto* hours = std::get_if<ops::HoursReportResult>(&*report)) {
    return HoursReport(options, *hours);
  }
  return DayReport(options, std::get<ops::DayReportResult>(*report));
}

int Admin::DayReport(const ReportOptions& options, const ops::DayReportResult& report) {
  const bool rules = report.range.rules.Any();
  for (const ops::LeftOutPair& p : report.left_out) {
    Warn(FileMessage(data_.EmployeePath(), "record " + std::to_string(p.record) + " (number " +
                                               p.number + "), " + DayText(p.day) + " slot " +
                                               std::to_string(p.slot) + ": punch pair " + p.defect +
                                               "; left out (ferrow-admin check)"));
  }
  for (const std::string& w : report.warnings) Warn(w);
  // The totals are written before any of the report is printed. A failure returns here with
  // nothing on the output, though the warnings above have already been shown.
  if (options.totals) {
    const int written =
        Run([&] { WriteTotals(*options.totals, TimesheetTotalsCsv(report.sheets, rules)); });
    if (written != kExitOk) return written;
  }
  const int from = report.range.from;
  const int to = report.range.to;
  // The file holds clock times: a shift across a change of the clock counts its difference.
  const int offset_change = FirstOffsetChange(SystemClock{}.Now().year, DayRange(from, to));
  // Starts in lower case without an article, so the CSV warning and the text line can each put
  // their own in front. For example, if clocks go forward one hour during a shift from 22:00 to
  // 06:00, this report counts 8 hours although 7 passed.
  const std::string clock_change_note =
      "clock changed in work day " + DayText(offset_change) +
      ": the file holds clock times, so a shift across the change counts their difference; "
      "a report by full dates (YYYY-MM-DD) counts the time worked";
  // The CSV form leaves out the heading, the rules and the approved periods, and sends the clock
  // note to standard error. An offset_change of 0 means that no day in the range has one.
  if (options.csv) {
    if (offset_change != 0) Warn("the " + clock_change_note);
    out_ << TimesheetCsv(report.sheets, report.zone_names, rules);
    return kExitOk;
  }
  // A start later than the end is a valid range that wraps, such as 12-28 to 01-03, and the
  // heading says so.
  out_ << "Hours worked from " << DayText(from) << " to " << DayText(to)
       << (from > to ? " (across the new year)" : "") << "\n";
  if (rules) out_ << "Paid under the rules: " << RulesText(report.range.rules) << ".\n";
  for (const std::string& period : report.approved_periods) out_ << "Approved: " << period << ".\n";
  if (offset_change != 0) out_ << "The " << clock_change_note << ".\n";
  out_ << "\n" << TimesheetTable(report.sheets, report.zone_names, rules);
  return kExitOk;
}

int Admin::Verify(double max_shift_hours) {
  return Emit(VerifyPrinted(ops::Verify(context_, max_shift_hours)));
}

}  // namespace ferrow::admin
