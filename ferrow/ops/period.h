// Pay-period approval: `approve` writes a period-approved event with each employee's punched
// hours and the digest of their shifts in the period (journal/pay_periods.h) and the rules it
// was approved under; `list` shows every approval; `reopen` (a reason required) writes
// period-reopened. Verify holds every open approval against the employee file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ferrow/journal/journal_report.h"
#include "ferrow/journal/pay_periods.h"
#include "ferrow/ops/operation.h"
#include "ferrow/ops/report_rules.h"

namespace ferrow::ops {

struct PeriodArgs {
  std::string from;  // YYYY-MM-DD
  std::string to;
  std::optional<std::filesystem::path> rules_file = std::nullopt;  // approve only
  std::vector<RuleSetting> rule_settings = {};
};

struct PeriodApproveResult : Reported {
  PeriodApprovedEvent approval;
};
// Refused without a journal, for dates out of order, and over a day of an approved period not
// reopened.
Outcome<PeriodApproveResult> ApprovePeriod(const Context& context, const PeriodArgs& args);

struct PeriodListResult : Reported {
  std::vector<admin::PayPeriod> periods;
};
Outcome<PeriodListResult> ListPeriods(const Context& context);

struct PeriodReopenResult : Reported {
  std::string from, to;
};
// Refused without a reason, and unless an approved period not reopened has exactly this range.
Outcome<PeriodReopenResult> ReopenPeriod(const Context& context, const PeriodArgs& args);

// Marks the report's rows of a day (or week) in an approved pay period not reopened that hold
// a shift journaled after the approval, and names the approvals in the report's heading.
void MarkApprovals(const std::filesystem::path& data_dir, admin::HoursReport& report,
                   std::vector<admin::HoursRow>& rows);

// The approved pay periods not reopened that hold one of `dates`, in words, for a report's
// heading; none without the journal.
std::vector<std::string> ApprovedPeriodsOn(const std::filesystem::path& data_dir,
                                           const std::vector<admin::Date>& dates);

// Refuses a change of a shift of `work_date` inside an approved pay period not reopened unless
// `after_approval` (then a reason is required): the change is then made, its event carrying
// the reason, and the report marks it.
void RefuseInApprovedPeriod(const std::filesystem::path& data_dir, const admin::Date& work_date,
                            bool after_approval, const std::optional<std::string>& reason);

// Each employee whose shifts in an approved period not reopened differ from what was approved
// with no journaled change of theirs in it since, in words; `records` as the file holds them.
std::vector<std::string> ApprovalDifferences(const std::filesystem::path& data_dir,
                                             const std::vector<Record>& records,
                                             const admin::Date& today);

}  // namespace ferrow::ops
