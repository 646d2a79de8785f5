// The operations that change a record answer with typed results and refusals: what was done,
// the warnings said on the way, and for a refusal the message and exit code ferrow-admin prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ferrow/journal/journal.h"
#include "ferrow/ops/add.h"
#include "ferrow/ops/clear.h"
#include "ferrow/ops/clock_out.h"
#include "ferrow/ops/edit.h"
#include "ferrow/ops/remove.h"
#include "ferrow/ops/zones.h"
#include "tests/ferrow/stopped_lock_holder.h"
#include "tests/support/ops_fixture.h"
#include "tests/support/record_builder.h"
#include "tests/support/zone_names.h"

namespace ferrow::ops {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::Employee;
using testing_support::OpsTest;
using testing_support::RefusalOf;

using ChangesTest = OpsTest;

// The planted employee takes record 0, so the added one is expected in record 1, the next in the
// file.
TEST_F(ChangesTest, AddAnswersWithTheEmployeeAsFiled) {
  Plant({Employee("1", {1})});
  const auto added = Add(context_, {"12", "Eve", "Berg", "1,3"});
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(added->number, "12");
  EXPECT_EQ(added->added.record, 1u);
  EXPECT_EQ(added->added.FullName(), "Eve Berg");
  EXPECT_EQ(added->added.zones_text, "1,3");
  EXPECT_TRUE(added->warnings.empty());
}

TEST_F(ChangesTest, RefusalsCarryTheMessageAndTheExitCode) {
  // Employee 1 fills record 0 and makes the number taken; employee 2 is clocked in, which is what
  // refuses its removal. All four cases run against this one file, so none may change it for the
  // next.
  Plant({Employee("1", {1}),
         RecordBuilder(Employee("2", {1})).ClockedIn({.zone = 1, .hour = 8}).Build()});
  const struct {
    const char* what;
    std::function<std::optional<Refusal>(const Context&)> run;
    int code;
    const char* message;
  } kCases[] = {
      {"taken number",
       [](const Context& c) {
         return RefusalOf(Add(c, {"1", "A", "B", "1"}));
       },
       admin::kExitFailed, "employee.dat: the number 1 is taken (record 0, Ann Lee)"},
      {"blank in a number",
       [](const Context& c) {
         // The empty optionals leave the names and zones out, so the new number "1 2" is the only
         // thing to refuse. It is a fault of the argument, not of the file's state, hence the
         // usage exit code.
         return RefusalOf(Edit(c, {"1", {}, {}, {}, "1 2"}));
       },
       admin::kExitUsage, "--number \"1 2\": an employee number holds no spaces"},
      {"clocked in",
       [](const Context& c) {
         return RefusalOf(Remove(c, {"2", false}));
       },
       admin::kExitFailed, "employee 2 is clocked in (since 08:00)"},
      {"nobody", [](const Context& c) { return RefusalOf(Clear(c, "9")); }, admin::kExitFailed,
       "employee.dat: no employee has the number 9"},
  };
  const std::string before = ReadText(dir_ / kEmployeeFileName);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto refused = c.run(context_);
    // ASSERT, not EXPECT: the lines below dereference the optional, which is empty when the
    // operation went through.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, c.code);
    EXPECT_THAT(refused->message, HasSubstr(c.message));
    EXPECT_FALSE(refused->unrecorded_failure);
  }
  // Compared once after the loop: a write by any of the cases would show here.
  EXPECT_EQ(ReadText(dir_ / kEmployeeFileName), before);
}

// Two records share the number 7. Clear works on the first and warns about record 1, then refuses
// because employee 7 is not clocked in. No result is returned to hold the warning, so the refusal
// has to carry it.
TEST_F(ChangesTest, ARefusalKeepsTheWarningsSaidBeforeIt) {
  Plant({Employee("7", {1}), Employee("7", {2})});
  const auto refused = Clear(context_, "7");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "employee 7 is not clocked in; nothing to clear");
  EXPECT_THAT(refused.error().warnings,
              ElementsAre(HasSubstr("record 1 has the number 7 too; the station never finds it")));
}

TEST_F(ChangesTest, ClockOutAnswersWithThePairItFiled) {
  Plant({RecordBuilder(Employee("5", {3}))
             .ClockedIn({.zone = 3, .hour = 8, .hundredths = 50})
             .Build()});
  // Only the number and the out time are given; the zone and the in time come from the clock-in
  // planted in the record.
  const auto filed = ClockOut(context_, {"5", "17:15", std::nullopt, std::nullopt, false});
  ASSERT_TRUE(filed) << filed.error().message;
  EXPECT_EQ(filed->day, 69);  // 03-10
  EXPECT_EQ(filed->slot, 0);
  EXPECT_EQ(filed->zone, 3);
  EXPECT_EQ(filed->in_hour, 8);
  EXPECT_EQ(filed->in_hundredths, 50);
  EXPECT_EQ(filed->out_hour, 17);
  // Minutes are filed as hundredths of an hour: 17:15 is 15/60 of an hour past 17, so 25.
  EXPECT_EQ(filed->out_hundredths, 25);
  // Worked time is in hundredths of an hour too: 17.25 - 8.50 = 8.75 hours, so 875.
  EXPECT_EQ(filed->worked, 875);
  // Zones count from 1 and the array from 0, so zone 3 has its name at index 2.
  EXPECT_EQ(filed->zone_names[2], kZoneNames[2]);
}

TEST_F(ChangesTest, TheJournalNamesTheWriterAndReasonTheContextGives) {
  Plant({Employee("1", {1})});
  // The directory has to exist by the time it is listed below, since directory_iterator throws on
  // a missing path.
  std::filesystem::create_directories(JournalDir(dir_));
  Context by_supervisor = context_;
  by_supervisor.reason = "typo";
  by_supervisor.by = "supervisor:ann";
  const auto named = SetZone(by_supervisor, "2", "Dock");
  ASSERT_TRUE(named) << named.error().message;
  EXPECT_EQ(named->zone, 2);
  EXPECT_EQ(named->name, "Dock");
  std::string journal;
  // Every file is read, so the test does not depend on what the journal file is called.
  for (const auto& f : std::filesystem::directory_iterator(JournalDir(dir_))) {
    journal += ReadText(f.path());
  }
  // This matches raw text, so it also pins "by" directly before "event", with no spaces between
  // them.
  EXPECT_THAT(journal, HasSubstr(R"("by":"supervisor:ann","event":"zone")"));
  EXPECT_THAT(journal, HasSubstr(R"("reason":"typo")"));
}

// The last argument of Edit decides how fields are taken: with true they are a whole form,
// compared with the record; with false each given field counts as a change, even when its value is
// the same.
TEST_F(ChangesTest, AWholeFormChangesWhatDiffersAndWritesNothingWhenItIsAsTheRecord) {
  Plant({Employee("1", {1, 3})});
  std::filesystem::create_directories(JournalDir(dir_));
  const std::string file_before = ReadText(dir_ / kEmployeeFileName);
  const auto same = Edit(context_, {"1", "Ann", "Lee", "1,3", "1", true});
  ASSERT_TRUE(same) << same.error().message;
  EXPECT_TRUE(same->unchanged);
  EXPECT_EQ(same->changed.last, "Lee");
  EXPECT_EQ(ReadText(dir_ / kEmployeeFileName), file_before);
  // An empty journal here also means that the text read after the next edit comes from that edit
  // alone.
  EXPECT_TRUE(std::filesystem::is_empty(JournalDir(dir_)));

  const auto married = Edit(context_, {"1", "Ann", "Berg", "1,3", "1", true});
  ASSERT_TRUE(married) << married.error().message;
  EXPECT_FALSE(married->unchanged);
  EXPECT_EQ(married->changed.FullName(), "Ann Berg");
  std::string journal;
  for (const auto& f : std::filesystem::directory_iterator(JournalDir(dir_))) {
    journal += ReadText(f.path());
  }
  EXPECT_THAT(journal, HasSubstr(R"("field":"last")"));
  // The form gave the first name and zones again, but they equal the record's, so only the last
  // name may be journaled.
  EXPECT_THAT(journal, Not(HasSubstr(R"("field":"first")")));
  EXPECT_THAT(journal, Not(HasSubstr(R"("field":"zones")")));

  // The same fields given on the command line are changes asked for.
  const auto asked = Edit(context_, {"1", "Ann", std::nullopt, std::nullopt, std::nullopt, false});
  ASSERT_TRUE(asked) << asked.error().message;
  EXPECT_FALSE(asked->unchanged);
}

TEST_F(ChangesTest, AWaitForALockIsToldToTheContextsListenerInWordsWithoutTheProgram) {
  Plant({Employee("1", {1})});
  // The holder has to stay in scope until Edit has returned, so that the lock is held for the
  // whole wait.
  const StoppedLockHolder holder(dir_ / kEmployeeFileName, 0, 0);
  ASSERT_TRUE(holder.stopped());
  std::vector<std::string> notices;
  Context waiting = context_;
  // This bounds the wait, so the edit ends in a refusal instead of blocking; both messages below
  // show the 1200 ms as 1.2 s.
  waiting.lock_wait = std::chrono::milliseconds(1200);
  waiting.lock_notices = [&](const std::string& notice) { notices.push_back(notice); };
  const auto refused = Edit(waiting, {"1", "X", std::nullopt, std::nullopt, std::nullopt, false});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, HasSubstr("still holds its lock after 1.2 s"));
  // ElementsAre with a whole string demands exactly one notice, starting with the file's path and
  // with no program name before it.
  EXPECT_THAT(notices, ElementsAre((dir_ / kEmployeeFileName).string() +
                                   ": another program holds its lock; waiting up to 1.2 s"));
}

}  // namespace
}  // namespace ferrow::ops
