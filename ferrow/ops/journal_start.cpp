#include "ferrow/ops/journal_start.h"

#include "ferrow/journal/journal.h"

namespace ferrow::ops {

using admin::Fail;
using admin::FileMessage;

bool BeginJournal(Operation& op) {
  const auto& dir = op.Data().dir;
  if (JournalIsOn(dir)) return false;
  std::error_code ec;
  std::filesystem::create_directories(JournalDir(dir), ec);
  if (ec) Fail(FileMessage(JournalDir(dir), "cannot create the directory", ec));
  // The directory first: a station punching from now on journals its punch, and the copy that
  // follows holds everything filed before.
  std::vector<std::uint8_t> baseline;
  if (std::filesystem::exists(op.Data().EmployeePath(), ec)) {
    op.Employees().Scan(&op.Warned(), [&](std::size_t, const Record& r) {
      baseline.insert(baseline.end(), r.begin(), r.end());
    });
  }
  JournalStartEvent start{baseline.size() / kRecordSize, {}, {}};
  if (!baseline.empty()) {
    admin::WriteWholeFile(JournalBaselineFile(dir), baseline);
    start.baseline = std::string(kJournalBaselineName);
    start.sha256 = ChainHash("", {reinterpret_cast<const char*>(baseline.data()), baseline.size()});
  }
  op.Journal().Announce({}, start);
  op.Journal().ChangeDone();
  return true;
}

Outcome<JournalStartResult> JournalStart(const Context& context) {
  Operation op(context);
  return op.Run<JournalStartResult>([&] {
    const auto journal = JournalDir(op.Data().dir);
    if (!BeginJournal(op)) Fail(FileMessage(journal, "exists already: the journal is on"));
    JournalStartResult result;
    result.journal_dir = journal;
    return result;
  });
}

}  // namespace ferrow::ops
