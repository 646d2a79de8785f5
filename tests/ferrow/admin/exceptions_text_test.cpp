// The exceptions as ferrow-admin prints them: a table with a row each, and a CSV whose header
// names its columns, a name that could run as a formula kept as text, an unknown date left out.
#include "ferrow/texts/exceptions_text.h"

#include <gtest/gtest.h>

namespace ferrow::admin {
namespace {

ops::ExceptionsResult TwoExceptions() {
  ops::ExceptionsResult result;
  result.journal_on = true;
  ops::ExceptionRow missed;
  missed.id = "front:42";
  missed.kind = ops::kMissedClockOutKind;
  missed.number = "12";
  missed.name = "=Ann Lee";
  missed.clock_in_date = "2026-12-21";
  missed.clock_in = {8, 0};
  missed.zone = 3;
  missed.station = "front";
  missed.hours_open = 24.083;
  ops::ExceptionRow open = missed;
  open.id = "back:7";
  open.kind = ops::kOpenKind;
  open.name = "Bo";
  open.clock_in_date.reset();
  open.clock_in = {22, 50};
  open.hours_open.reset();
  result.rows = {missed, open};
  return result;
}

TEST(ExceptionsText, TheCsvHasAHeaderRowAndOneRowEach) {
  EXPECT_EQ(ExceptionsCsv(TwoExceptions()),
            "id,kind,number,name,clock_in,zone,station,hours_open\r\n"
            "front:42,missed-clock-out,12,'=Ann Lee,2026-12-21 08:00,3,front,24.08\r\n"
            "back:7,open,12,Bo,22:30,3,front,\r\n");
}

TEST(ExceptionsText, TheTableSaysWhatItHasOrThatTheJournalIsOff) {
  EXPECT_EQ(ExceptionsText(TwoExceptions()),
            "Id        Kind              Number  Name      Clock-in                Zone  Station  "
            "Hours open\n"
            "front:42  missed-clock-out  12      =Ann Lee  2026-12-21 08:00           3  front    "
            "     24.08\n"
            "back:7    open              12      Bo        22:30 (7 days or more)     3  front\n");
  ops::ExceptionsResult none;
  none.journal_on = true;
  EXPECT_EQ(ExceptionsText(none), "No exceptions.\n");
  none.journal_on = false;
  EXPECT_NE(ExceptionsText(none).find("The journal is off"), std::string::npos);
}

}  // namespace
}  // namespace ferrow::admin
