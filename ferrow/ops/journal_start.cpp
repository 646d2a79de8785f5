#include "ferrow/ops/journal_start.h"

#include <unistd.h>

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
  // follows holds everything filed before. It is written as the file is read, a record at a
  // time, and put in place whole.
  JournalStartEvent start{0, {}, {}};
  if (std::filesystem::exists(op.Data().EmployeePath(), ec)) {
    admin::NewFile copy(JournalBaselineFile(dir), ".new-" + std::to_string(::getpid()));
    Sha256 hash;
    op.Employees().Scan(&op.Warned(), [&](std::size_t k, const Record& r) {
      copy.Write(std::uint64_t{k} * kRecordSize, r);
      hash.Update(r);
      ++start.records;
    });
    if (start.records > 0) {
      copy.Flush();
      copy.RenameOver(JournalBaselineFile(dir));
      start.baseline = std::string(kJournalBaselineName);
      start.sha256 = hash.HexDigest();
    }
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
