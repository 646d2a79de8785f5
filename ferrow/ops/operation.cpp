/*
 * Carries the steps that operations share: finding a record, changing it, and wording the
 * refusals. Failures leave these methods as exceptions, which Run turns into a Refusal together
 * with the warnings gathered so far. A change goes through Find, FinishStoppedCompact and Modify,
 * in that order. The free functions at the end build messages, matchers and event subjects, so
 * that operations agree on them.
 */
#include "ferrow/ops/operation.h"

#include "ferrow/data/employee_fields.h"
#include "ferrow/journal/stopped_compact.h"

namespace ferrow::ops {
namespace {

admin::LockWaits WaitsOf(const Context& context) {
  return {context.lock_wait, std::chrono::seconds(1), context.lock_notices};
}

}  // namespace

// The store and the journal are built from data_, so data_ has to stay declared before them. The
// clock is kept by reference and must outlive the operation.
Operation::Operation(const Context& context)
    : data_{context.data_dir},
      employees_(data_.EmployeePath(), WaitsOf(context)),
      clock_(context.clock),
      lock_wait_(context.lock_wait),
      journal_(data_.dir, context.clock, WaitsOf(context)) {
  journal_.SetReason(context.reason);
  if (context.by) journal_.SetBy(*context.by);
}

// Moves the warnings out, so it belongs at the end of a run. ChangeFailed deals with a change that
// was announced but not done, and what it returns becomes the refusal's unrecorded_failure.
Unexpected<Refusal> Operation::Refused(int code, std::string message) {
  Refusal refusal{code, std::move(message), std::move(warnings_), journal_.ChangeFailed()};
  return Unexpected<Refusal>(std::move(refusal));
}

admin::FoundRecord Operation::Find(const std::string& number) {
  const auto found = employees_.Find(&warnings_, Matching(number), [&](std::size_t k) {
    Warn(admin::FileMessage(data_.EmployeePath(),
                            "record " + std::to_string(k) + " has the number " +
                                admin::Utf8(number) +
                                " too; the station never finds it, and this command works on "
                                "the first"));
  });
  if (!found) FailNobody(data_.EmployeePath(), number);
  return *found;
}

admin::FoundRecord Operation::Change(const std::string& number,
                                     const std::function<void(std::size_t k, Record&)>& change,
                                     admin::WriteOrder order) {
  (void)Find(number);  // for its warnings and refusal; the change finds the record afresh
  FinishStoppedCompact();
  const auto changed = admin::Retrying(data_.EmployeePath(), [&] {
    return employees_.Modify({Matching(number), change, nullptr, Settler(), order});
  });
  // Still possible after Find succeeded: another program may have removed or renumbered the record
  // in between.
  if (!changed) FailNobody(data_.EmployeePath(), number);
  return *changed;
}

// The function returned holds this operation's address, so it must not outlive the operation.
std::function<void(EmployeeFile&, std::size_t, Record&)> Operation::Settler() {
  return [this](EmployeeFile& file, std::size_t k, Record& record) {
    journal_.Settle(file, data_.EmployeePath(), k, record);
  };
}

void Operation::FinishStoppedCompact() {
  std::error_code ec;
  // The ferrow:: is needed, as the bare name would find this member function instead.
  if (ferrow::FinishStoppedCompact(data_.dir, lock_wait_, ec) == CompactFinish::kFailed) {
    admin::Fail(admin::FileMessage(data_.EmployeePath(),
                                   "cannot finish the compact stopped before its rename", ec));
  }
}

// One holder is enough to refuse, so the callback for later records with the number does nothing.
void Operation::RefuseTaken(const std::string& number) {
  if (const auto holder = employees_.Find(nullptr, Matching(number), [](std::size_t) {})) {
    FailTaken(data_.EmployeePath(), number, holder->k, holder->record);
  }
}

void FailNobody(const std::filesystem::path& file, const std::string& number) {
  admin::Fail(admin::FileMessage(file, "no employee has the number " + admin::Utf8(number)));
}

void FailTaken(const std::filesystem::path& file, const std::string& number, std::size_t k,
               const Record& holder) {
  admin::Fail(admin::FileMessage(file, "the number " + admin::Utf8(number) + " is taken (record " +
                                           std::to_string(k) + ", " + admin::FullName(holder) +
                                           ")"));
}

void FailTakenMeanwhile(const std::filesystem::path& file, const std::string& number,
                        std::size_t k) {
  admin::Fail(admin::FileMessage(file, "the number " + admin::Utf8(number) +
                                           " was taken meanwhile (record " + std::to_string(k) +
                                           ")"));
}

// The number is captured by copy, so the matcher does not depend on the caller's string staying
// alive.
admin::NumberMatch Matching(const std::string& number) {
  return
      [number](std::span<const std::uint8_t> field) { return admin::HoldsNumber(field, number); };
}

std::string Who(const std::string& cp437_number) { return "employee " + admin::Utf8(cp437_number); }

EventSubject Subject(std::size_t k, const Record& r) {
  return {admin::Utf8(admin::RecordNumber(r)), k};
}

}  // namespace ferrow::ops
