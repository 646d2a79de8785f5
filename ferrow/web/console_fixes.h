// The fixes a supervisor makes from the console. Each one is the operation ferrow-admin runs
// (the same checks, the same record locks, the same messages, the same journal events), its
// events naming the supervisor as their writer and carrying the reason the console asks for; a
// fix without a reason is refused before any file is read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ferrow/data/calendar.h"
#include "ferrow/ops/add.h"
#include "ferrow/ops/clock_out.h"
#include "ferrow/ops/dismiss.h"
#include "ferrow/ops/edit.h"
#include "ferrow/ops/period.h"
#include "ferrow/ops/shift_add.h"
#include "ferrow/ops/shift_change.h"
#include "ferrow/ops/shift_delete.h"

namespace ferrow::admin::web {

inline constexpr std::size_t kMaxReasonLength = 500;
// The journal's `by` of a fix: this and the supervisor's name.
inline constexpr std::string_view kSupervisorWriter = "supervisor:";

struct FixAuthor {
  std::string supervisor;
  std::string reason;
};

struct FixResult {
  bool done = false;
  std::string message;  // what ferrow-admin says: what was done, or why it was refused
};

class ConsoleFixes {
 public:
  ConsoleFixes(std::filesystem::path data_dir, const Clock& clock)
      : data_dir_(std::move(data_dir)), clock_(clock) {}

  FixResult ClockOut(const FixAuthor& author, const ops::ClockOutArgs& args) const;
  FixResult Clear(const FixAuthor& author, const std::string& number,
                  bool after_approval = false) const;
  FixResult Edit(const FixAuthor& author, const ops::EditArgs& args) const;
  FixResult Add(const FixAuthor& author, const ops::AddArgs& args) const;
  FixResult Remove(const FixAuthor& author, const std::string& number, bool force) const;
  FixResult RenameZone(const FixAuthor& author, const std::string& zone,
                       const std::string& name) const;
  FixResult ApprovePeriod(const FixAuthor& author, const ops::PeriodArgs& args) const;
  FixResult ReopenPeriod(const FixAuthor& author, const ops::PeriodArgs& args) const;
  FixResult ShiftAdd(const FixAuthor& author, const ops::ShiftAddArgs& args) const;
  FixResult ShiftChange(const FixAuthor& author, const ops::ShiftChangeArgs& args) const;
  FixResult ShiftDelete(const FixAuthor& author, const ops::ShiftDeleteArgs& args) const;
  FixResult Dismiss(const FixAuthor& author, const ops::DismissArgs& args) const;

 private:
  template <typename Operation>
  FixResult Run(const FixAuthor& author, Operation&& operation) const;

  std::filesystem::path data_dir_;
  const Clock& clock_;
};

}  // namespace ferrow::admin::web
