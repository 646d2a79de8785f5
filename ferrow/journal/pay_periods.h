// Pay periods: the approvals and reopenings the journal holds, and the digest that proves what
// an approval saw. The digest of an employee's shifts in a period is SHA-256 over one line per
// filed pair, "YYYY-MM-DD HH.hh HH.hh Z" (work date, stored in and out times, zone), the lines
// sorted: the punched shifts, whatever rules a report applies to them.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ferrow/data/record_layout.h"
#include "ferrow/journal/events.h"
#include "ferrow/journal/journal_log.h"

namespace ferrow::admin {

struct PayPeriod {
  Date from, to;
  std::string approved_by, approved_at;  // as the event has them
  std::optional<std::string> reason;
  std::int64_t approved_utc = 0;
  PeriodApprovedEvent approval;
  std::optional<std::string> reopened_by, reopened_at;  // set when reopened since
};

// Every approval in the order made, each marked reopened by a later period-reopened of its
// range. An approval that cannot be read as dates is left out (verify names the line).
std::vector<PayPeriod> ReadPayPeriods(const std::filesystem::path& data_dir);

// The approved periods, not reopened, that share a day with from..to.
std::vector<const PayPeriod*> OpenApprovals(const std::vector<PayPeriod>& periods, const Date& from,
                                            const Date& to);

// Each employee's punched hours and digest over the records' pairs of from..to, the work dates
// taken as the latest with their day number on or before `today` (a period more than a year
// back is no longer in the records). Removed records count under the number they had.
std::map<std::string, ApprovedEmployee> DigestRecords(const std::vector<Record>& records,
                                                      const Date& from, const Date& to,
                                                      const Date& today);

}  // namespace ferrow::admin
