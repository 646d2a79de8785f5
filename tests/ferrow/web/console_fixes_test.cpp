/*
 * Runs supervisor fixes from the web console against a real data directory on disk and checks both
 * the message shown and what reaches the files. The fixture builds a fresh directory with one
 * employee, number 12, under a clock that stands at a set time. Each fixture test then makes its
 * own ConsoleFixes on that directory and reads the employee file or the journal back. The last
 * test needs no directory: it feeds command messages to InFormWords and compares the wording that
 * comes out.
 */
#include "ferrow/web/console_fixes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ferrow/journal/journal.h"
#include "ferrow/ops/init.h"
#include "ferrow/web/form_words.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::admin::web {
namespace {

class ConsoleFixesTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can count on employee 12,
  // Ann Lee, being on file.
  void SetUp() override {
    const ops::Context context{dir_,    clock_,       ops::kDefaultLockWait,
                               nullptr, std::nullopt, std::nullopt};
    const auto made = ops::Init(context, {});
    ASSERT_TRUE(made) << made.error().message;
    const auto added = ops::Add(context, {"12", "Ann", "Lee", "1"});
    ASSERT_TRUE(added) << added.error().message;
  }

  // The journal's lines, all files together.
  std::string Journal() const {
    std::string text;
    // The order in which a directory is listed is unspecified, so look for text within one line of
    // the result, not for lines in a certain order across files.
    for (const auto& f : std::filesystem::directory_iterator(JournalDir(dir_))) {
      text += ReadText(f.path());
    }
    return text;
  }

  SimulatedClock clock_{MakeReading(2026, 3, 10, 12, 0)};
  ScratchDir scratch_{"ferrow-console-fixes"};
  // Initialised from scratch_, so it must stay declared after it: members are built in declaration
  // order.
  const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(ConsoleFixesTest, AFixWithoutAUsableReasonTouchesNoFile) {
  const ConsoleFixes fixes(dir_, clock_);
  const std::string employees = ReadText(dir_ / kEmployeeFileName);
  const std::string journal = Journal();
  // Empty, blank, 501 characters long, or holding a control character. The length 10 keeps the
  // text after the zero byte, which a plain literal would lose. The last literal is split because
  // "\x85b" would be read as one hex escape; its bytes c2 85 are U+0085 in UTF-8.
  for (const std::string& reason : {std::string(), std::string(" \t\n"), std::string(501, 'r'),
                                    std::string("typo\0fixed", 10), std::string("\x1b[2Jfixed"),
                                    std::string("a\xc2\x85"
                                                "b")}) {
    // Traces the size, as some reasons hold unprintable bytes. The sizes 0, 3, 501, 10, 9 and 4
    // all differ, so the number tells which case failed.
    SCOPED_TRACE(reason.size());
    ops::EditArgs edit;
    edit.number = "12";
    edit.first = "Eve";
    // The same edit succeeds with a good reason in AFixIsJournaledUnderTheSupervisorWithItsReason,
    // so only the reason can be what is refused here.
    const FixResult result = fixes.Edit({"ann", reason}, edit);
    EXPECT_FALSE(result.done);
    EXPECT_FALSE(result.message.empty());
  }
  EXPECT_EQ(ReadText(dir_ / kEmployeeFileName), employees);
  EXPECT_EQ(Journal(), journal);
}

TEST_F(ConsoleFixesTest, ANameWithAControlCharacterIsRefusedNamingTheField) {
  const ConsoleFixes fixes(dir_, clock_);
  const std::string employees = ReadText(dir_ / kEmployeeFileName);
  ops::EditArgs edit;
  edit.number = "12";
  // Without the length 4 the string would end at the zero byte and be just "E", a name with
  // nothing to refuse.
  edit.first = std::string("E\0ve", 4);
  const FixResult result = fixes.Edit({"ann", "name was misspelt"}, edit);
  EXPECT_FALSE(result.done);
  EXPECT_THAT(result.message, testing::HasSubstr("The first name: a text cannot hold a zero byte"));
  const FixResult zone = fixes.RenameZone({"ann", "renamed"}, "1", "Dock\x07");
  EXPECT_FALSE(zone.done);
  EXPECT_THAT(zone.message, testing::HasSubstr("U+0007"));
  EXPECT_EQ(ReadText(dir_ / kEmployeeFileName), employees);
}

TEST_F(ConsoleFixesTest, AFixIsJournaledUnderTheSupervisorWithItsReason) {
  const ConsoleFixes fixes(dir_, clock_);
  ops::EditArgs edit;
  edit.number = "12";
  edit.first = "Eve";
  const FixResult result = fixes.Edit({"ann", "name was misspelt"}, edit);
  ASSERT_TRUE(result.done) << result.message;
  // Only the first name was given, so "Eve Lee" also shows that the last name was kept.
  EXPECT_NE(result.message.find("Eve Lee"), std::string::npos) << result.message;
  const std::string journal = Journal();
  // Matches the two keys side by side, so the test also depends on "by" coming directly before
  // "event" in the line.
  EXPECT_NE(journal.find(R"("by":"supervisor:ann","event":"edit")"), std::string::npos) << journal;
  EXPECT_NE(journal.find(R"("reason":"name was misspelt")"), std::string::npos) << journal;
}

TEST_F(ConsoleFixesTest, ARefusedCommandSaysWhyWithoutTheProgramsName) {
  const ConsoleFixes fixes(dir_, clock_);
  // SetUp adds the employee but files no clock-in, which is what makes this command fail.
  const FixResult result = fixes.Clear({"ann", "wrong punch"}, "12");
  EXPECT_FALSE(result.done);
  EXPECT_EQ(result.message, "Employee 12 is not clocked in; nothing to clear");
}

TEST_F(ConsoleFixesTest, ARefusalNamesTheFormsFieldsNotTheCommandsOptions) {
  const ConsoleFixes fixes(dir_, clock_);
  const FixResult result = fixes.ClockOut({"ann", "forgot"}, {"12", "25:00", "03-10", {}});
  EXPECT_FALSE(result.done);
  EXPECT_EQ(result.message,
            "The clock-out time \"25:00\": give the time as HH:MM (00:00 to 23:59)");
}

// Approving and reopening a pay period from the console are fixes like the others: refused
// without a reason, said in the form's words, journaled under the supervisor.
TEST_F(ConsoleFixesTest, APayPeriodIsApprovedAndReopenedWithAReason) {
  const ConsoleFixes fixes(dir_, clock_);
  const ops::PeriodArgs week{"2026-03-02", "2026-03-08"};
  // The blank reason must leave nothing behind: if it had approved the week, the next call would
  // meet an approved period over the same days.
  EXPECT_EQ(fixes.ApprovePeriod({"ann", " "}, week).message, "Give a reason for the change.");
  const FixResult approved = fixes.ApprovePeriod({"ann", "checked with the leads"}, week);
  ASSERT_TRUE(approved.done) << approved.message;
  EXPECT_EQ(approved.message, "Approved the pay period 2026-03-02 to 2026-03-08: 1 employee.");
  // Shares just one day, 2026-03-08, with the approved week, which is enough for a refusal.
  const FixResult again = fixes.ApprovePeriod({"ann", "twice"}, {"2026-03-08", "2026-03-14"});
  EXPECT_FALSE(again.done);
  // The message goes on with details of the approval, so only its start and end are compared.
  EXPECT_THAT(again.message, testing::StartsWith("A day of it is in the pay period 2026-03-02 to "
                                                 "2026-03-08 (approved "));
  EXPECT_THAT(again.message, testing::EndsWith("; reopen that pay period first"));
  // Has the approved period's first day but ends a day later: both days must match for a period to
  // be reopened.
  const FixResult unknown = fixes.ReopenPeriod({"ann", "late fix"}, {"2026-03-02", "2026-03-09"});
  EXPECT_EQ(unknown.message, "No approved pay period 2026-03-02 to 2026-03-09 open to reopen");
  const FixResult reopened = fixes.ReopenPeriod({"ann", "late fix"}, week);
  ASSERT_TRUE(reopened.done) << reopened.message;
  EXPECT_EQ(reopened.message, "Reopened the pay period 2026-03-02 to 2026-03-08.");
  const std::string journal = Journal();
  EXPECT_NE(journal.find(R"("by":"supervisor:ann","event":"period-approved")"), std::string::npos)
      << journal;
  EXPECT_NE(journal.find(R"("by":"supervisor:ann","event":"period-reopened")"), std::string::npos)
      << journal;
  EXPECT_NE(journal.find(R"("reason":"late fix")"), std::string::npos) << journal;
}

TEST(InFormWords, EachOptionBecomesItsFieldAndEachLineBeginsWithACapital) {
  struct Case {
    const char* message;
    const char* shown;
  };
  // Besides swapping an option for its field, some cases reword or drop a whole phrase: "or give
  // --force" disappears, and "give the zone with --zone Z" becomes "choose the zone". A field's
  // name takes a capital only where it begins a line, so --at gives "The clock-out time" at the
  // start and "the clock-out time" further on.
  const Case kCases[] = {
      {"--at 21:00 is later than now (10:01): a clock-out is filed only once it has happened",
       "The clock-out time 21:00 is later than now (10:01): a clock-out is filed only once it "
       "has happened"},
      {"employee 12: a shift from 08:00 to 07:00 would be 23.00 hours, more than 16; check --at "
       "and --date, or give --force",
       "Employee 12: a shift from 08:00 to 07:00 would be 23.00 hours, more than 16; check the "
       "clock-out time and the date"},
      {"employee 12: the open clock-in has zone 0, which would leave the slot free; give the zone "
       "with --zone Z",
       "Employee 12: the open clock-in has zone 0, which would leave the slot free; choose the "
       "zone"},
      {"--zones \"11\": no such zone", "The zones \"11\": no such zone"},  // not --zone + s
      {"warning: two records hold 12\n--date \"13-01\": give the date as MM-DD",
       "Warning: two records hold 12\nThe date \"13-01\": give the date as MM-DD"},
      {"a --force-free text", "A --force-free text"},  // no option of the forms
      {"the work day 2026-03-09 is in the pay period 2026-03-02 to 2026-03-08 (approved "
       "2026-03-09T09:00:00+00:00 by admin:root); give --after-approval with --reason to change "
       "it after all",
       "The work day 2026-03-09 is in the pay period 2026-03-02 to 2026-03-08 (approved "
       "2026-03-09T09:00:00+00:00 by admin:root); tick \"after approval\" to change it after "
       "all"},
      {"--from 2026-03-09 comes after --to 2026-03-02",
       "The first day 2026-03-09 comes after the last day 2026-03-02"},
      {"a day of it is in the pay period 2026-03-02 to 2026-03-08; period reopen --from "
       "2026-03-02 --to 2026-03-08 --reason ... opens it\nwarning: x --to",
       "A day of it is in the pay period 2026-03-02 to 2026-03-08; reopen that pay period "
       "first\nWarning: x the last day"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(InFormWords(c.message), c.shown);
  }
}

}  // namespace
}  // namespace ferrow::admin::web
