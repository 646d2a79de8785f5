// The Pay periods page: every approval the journal holds (who approved it, when, why, the
// hours, and whether it was reopened), a form that approves a range with a reason, and one
// that reopens an approved period (a reason required). Without a journal there are none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ferrow/journal/pay_periods.h"
#include "ferrow/web/pages.h"

namespace ferrow::admin::web {

struct PeriodsView {
  bool journal = true;             // false: no journal, so no pay periods
  std::vector<PayPeriod> periods;  // in the order approved
  std::string from, to;            // the approve form's dates, YYYY-MM-DD
};

std::string PeriodsPage(const Viewer& viewer, const PeriodsView& view,
                        const std::optional<Notice>& notice);

// The reopen form's choice of a period, "2026-03-02/2026-03-08", and back.
std::string PeriodChoice(const std::string& from, const std::string& to);
std::optional<std::pair<std::string, std::string>> ParsePeriodChoice(const std::string& choice);

}  // namespace ferrow::admin::web
