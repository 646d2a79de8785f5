// The head office reads the journal's lines as jsonb: every member name its SQL reads (`->>
// 'name'`, `-> 'name'`) must be one the events are written with, and every event name it
// compares with one the events have, or a renamed member silently empties a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ferrow/headoffice/pg_event_store.h"
#include "ferrow/headoffice/schema.h"
#include "ferrow/journal/events.h"

namespace ferrow {
namespace {

// Every statement of the head office that reads journal lines.
std::string HeadOfficeSql() {
  std::string sql(headoffice::StoreEventsSql());
  for (const headoffice::Migration& m : headoffice::Migrations()) sql += m.sql;
  return sql;
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.insert((*it)[1].str());
  }
  return found;
}

const std::set<std::string> kEventNames = [] {
  std::set<std::string> names;
  for (const auto name : {journal_event::kClockIn,
                          journal_event::kClockOut,
                          journal_event::kRefused,
                          journal_event::kFailed,
                          journal_event::kAdd,
                          journal_event::kEdit,
                          journal_event::kRemove,
                          journal_event::kClear,
                          journal_event::kZone,
                          journal_event::kInit,
                          journal_event::kCompact,
                          journal_event::kJournalStart,
                          journal_event::kDemo,
                          journal_event::kRepair,
                          journal_event::kMissedClockOut,
                          journal_event::kShiftAdd,
                          journal_event::kShiftChange,
                          journal_event::kShiftDelete,
                          journal_event::kDismiss,
                          journal_event::kPeriodApproved,
                          journal_event::kPeriodReopened}) {
    names.emplace(name);
  }
  return names;
}();

TEST(HeadOfficeSql, ReadsOnlyTheMemberNamesTheEventsAreWrittenWith) {
  const std::set<std::string> read = Matches(HeadOfficeSql(), std::regex(R"(->>?\s*'([^']*)')"));
  // The views read the clock-out's pair and the failed event's seq, the store the line's head.
  for (const char* expected : {"at", "by", "event", "number", "record", "hash", "reason", "of",
                               "day", "slot", "in", "out", "hour", "hundredths", "zone"}) {
    EXPECT_TRUE(read.contains(expected)) << expected;
  }
  for (const std::string& name : read) {
    SCOPED_TRACE(name);
    EXPECT_NE(std::find(kAllMemberNames.begin(), kAllMemberNames.end(), name),
              kAllMemberNames.end())
        << "the SQL reads a member no event is written with";
  }
}

TEST(HeadOfficeSql, ComparesOnlyWithTheEventNamesTheEventsHave) {
  const std::set<std::string> compared =
      Matches(HeadOfficeSql(), std::regex(R"(\bevent\s*=\s*'([^']*)')"));
  EXPECT_TRUE(compared.contains(std::string(journal_event::kClockOut)));
  EXPECT_TRUE(compared.contains(std::string(journal_event::kFailed)));
  for (const std::string& name : compared) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(kEventNames.contains(name)) << "the SQL compares with an event name none has";
  }
}

}  // namespace
}  // namespace ferrow
