// What every operation shares: the data directory it works on (Context), its answer (a typed
// result, or a Refusal carrying the message and exit code ferrow-admin prints today), and the
// run that turns the data layer's AdminError into that refusal, recording in the journal that
// an announced change failed. Operations print nothing: what they warn about travels in the
// result (or the refusal) as texts without the program's name.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "ferrow/data/calendar.h"
#include "ferrow/data/data_files.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/journal/admin_journal.h"
#include "ferrow/ops/expected.h"

namespace ferrow::ops {

inline constexpr std::chrono::seconds kDefaultLockWait{30};

using Warnings = admin::ReadWarnings;

struct Context {
  std::filesystem::path data_dir;
  const Clock& clock;
  // How long to wait for a lock another program holds, and who hears of the wait while it
  // lasts (nobody when empty).
  std::chrono::milliseconds lock_wait = kDefaultLockWait;
  admin::LockNotice lock_notices = nullptr;
  std::optional<std::string> reason;  // stored with the journal events of a change
  std::optional<std::string> by;      // the events' writer, in place of "admin:USER"
};

// Why an operation did nothing (or, for check and verify, what it found).
struct Refusal {
  int code = admin::kExitFailed;  // kExitFailed, or kExitUsage for bad usage
  std::string message;
  Warnings warnings;  // said before it was refused
  // The change was announced in the journal and its `failed` event could not be written.
  std::optional<std::string> unrecorded_failure;
};

// Every result carries the warnings said on the way.
struct Reported {
  Warnings warnings;
};

template <typename Result>
using Outcome = Expected<Result, Refusal>;

// One run of an operation: the files, the journal and the warnings said so far.
class Operation {
 public:
  explicit Operation(const Context& context);

  const admin::DataDir& Data() const { return data_; }
  const admin::EmployeeStore& Employees() const { return employees_; }
  admin::AdminJournal& Journal() { return journal_; }
  const Clock& ClockUsed() const { return clock_; }
  Warnings& Warned() { return warnings_; }
  void Warn(std::string text) { warnings_.push_back(std::move(text)); }

  // Runs `body` (which returns the result); an AdminError or other failure it throws becomes
  // the refusal, after the `failed` event of a change it announced.
  template <typename Result, typename Body>
  Outcome<Result> Run(Body&& body) {
    try {
      Result result = body();
      journal_.ChangeDone();
      result.warnings = std::move(warnings_);
      return result;
    } catch (const admin::AdminError& e) {
      return Refused(e.Code(), e.what());
    } catch (const std::exception& e) {
      return Refused(admin::kExitFailed, e.what());
    }
  }

  // The first record with this number (the station's), warning about later ones; refused when
  // none has it.
  admin::FoundRecord Find(const std::string& number);
  // Finds the record with `number` afresh, under its lock, and changes it (the change announces
  // itself in the journal last); returns it changed.
  admin::FoundRecord Change(const std::string& number,
                            const std::function<void(std::size_t k, Record&)>& change,
                            admin::WriteOrder order = admin::WriteOrder::kPairsFirst);
  // The settling every change of a record runs first (RecordChange::settle): the journal's last
  // change about the record finished where a kill left it unmade.
  std::function<void(EmployeeFile&, std::size_t, Record&)> Settler();
  // Refuses `number` when a record holds it already.
  void RefuseTaken(const std::string& number);
  // Every change of the file runs this first: a compact stopped before its rename is finished
  // (stopped_compact.h), so that the change goes into the file the journal holds.
  void FinishStoppedCompact();

 private:
  Unexpected<Refusal> Refused(int code, std::string message);

  admin::DataDir data_;
  admin::EmployeeStore employees_;
  const Clock& clock_;
  std::chrono::milliseconds lock_wait_;
  admin::AdminJournal journal_;
  Warnings warnings_;
};

// The refusals that name the employee file.
[[noreturn]] void FailNobody(const std::filesystem::path& file, const std::string& number);
[[noreturn]] void FailTaken(const std::filesystem::path& file, const std::string& number,
                            std::size_t k, const Record& holder);
[[noreturn]] void FailTakenMeanwhile(const std::filesystem::path& file, const std::string& number,
                                     std::size_t k);

// Whether a number field is the one typed, as the station's lookup decides.
admin::NumberMatch Matching(const std::string& number);

// "employee 12", for messages.
std::string Who(const std::string& cp437_number);

// Whom a record's event is about: its number as stored and its index.
EventSubject Subject(std::size_t k, const Record& record);

}  // namespace ferrow::ops
