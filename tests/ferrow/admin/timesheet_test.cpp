/*
 * Checks how clock-in and clock-out pairs in an employee record become worked hours, and how those
 * hours are written as CSV and as a table. The summing tests put raw pairs into a record in memory
 * with File and run SumTimesheet over a day range; the CSV and table tests start from ready-made
 * sheets, so a wrong sum does not show there. Hours are whole hundredths: 850 is eight and a half
 * hours.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/texts/timesheet_text.h"

namespace ferrow::admin {
namespace {

// Stores the bytes unchecked, so a test can also file damaged values such as hour 24. The length
// byte 4 counts the four time bytes after it; the zone has an offset of its own.
void File(Record& r, int slot, int day, int zone, int in_h, int in_c, int out_h, int out_c) {
  const std::size_t at = PunchPairOffset(slot, day);
  r[at] = 4;
  r[at + 1] = static_cast<std::uint8_t>(in_h);
  r[at + 2] = static_cast<std::uint8_t>(in_c);
  r[at + 3] = static_cast<std::uint8_t>(out_h);
  r[at + 4] = static_cast<std::uint8_t>(out_c);
  r[PairZoneOffset(slot, day)] = static_cast<std::uint8_t>(zone);
}

// An out time earlier than the in time belongs to the next day: 22.00 to 2.00 is 200 - 2200 + 2400
// = 400, and 13.75 to 13.03 is 1303 - 1375 + 2400 = 2328.
TEST(Timesheet, HoursOfAPair) {
  const struct {
    int in_h, in_c, out_h, out_c;
    int worked;
  } kCases[] = {
      {8, 0, 16, 50, 850},                       // 08:00 to 16:30
      {22, 0, 2, 0, 400},                        // a night shift past midnight
      {22, 0, 6, 0, 800},    {7, 50, 7, 50, 0},  // same time: nothing worked, not a whole day
      {23, 98, 0, 0, 2},     {0, 0, 23, 98, 2398},
      {13, 75, 13, 3, 2328},  // out a little earlier than in: the next day
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.in_h << ":" << c.in_c << "-" << c.out_h << ":" << c.out_c);
    EXPECT_EQ(WorkedHundredths(c.in_h, c.in_c, c.out_h, c.out_c), c.worked);
  }
}

// The fraction is padded to two digits, so 5 gives 0.05 and not 0.5.
TEST(Timesheet, HoursText) {
  EXPECT_EQ(HoursText(0), "0.00");
  EXPECT_EQ(HoursText(5), "0.05");
  EXPECT_EQ(HoursText(850), "8.50");
  EXPECT_EQ(HoursText(2398), "23.98");
  EXPECT_EQ(HoursText(123456), "1234.56");
}

class SumTest : public testing::Test {
 protected:
  Record record_ = NewRecord("12", "Ann", "Lee", ZoneSet{true});
  std::vector<std::string> defects_;
  // Passes 3 as the record's index so that a test can find it again in the sheet, and collects
  // defects as day/slot: text.
  EmployeeTimesheet Sum(int from, int to) {
    return SumTimesheet(3, record_, DayRange(from, to), [&](const Pair& p, const std::string& d) {
      defects_.push_back(std::to_string(p.day) + "/" + std::to_string(p.slot) + ": " + d);
    });
  }
};

// Rows follow the range from its first day, not the day number, so 354 comes before 5. Within a
// day they go by zone: zone 1 leads although its pair is in slot 2.
TEST_F(SumTest, RowsPerDayAndZoneInCalendarOrderAcrossTheNewYear) {
  File(record_, 0, 5, 1, 8, 0, 12, 0);     // 01-05
  File(record_, 0, 354, 2, 22, 0, 6, 0);   // 12-20, a night shift: 8 hours
  File(record_, 1, 354, 2, 7, 0, 9, 50);   // 12-20 again, same zone: summed
  File(record_, 2, 354, 1, 10, 0, 11, 0);  // 12-20, another zone: its own row
  File(record_, 0, 353, 1, 8, 0, 9, 0);    // 12-19: outside the range
  File(record_, 0, 366, 1, 8, 0, 9, 0);    // day 366: never in a range
  File(record_, 0, 6, 1, 8, 0, 9, 0);      // 01-06: outside
  const EmployeeTimesheet sheet = Sum(354, 5);
  ASSERT_EQ(sheet.rows.size(), 3u);
  EXPECT_EQ(sheet.rows[0].day, 354);
  EXPECT_EQ(sheet.rows[0].zone, 1);
  EXPECT_EQ(sheet.rows[0].hundredths, 100);
  EXPECT_EQ(sheet.rows[1].day, 354);
  EXPECT_EQ(sheet.rows[1].zone, 2);
  EXPECT_EQ(sheet.rows[1].hundredths, 800 + 250);
  EXPECT_EQ(sheet.rows[2].day, 5);
  EXPECT_EQ(sheet.rows[2].hundredths, 400);
  EXPECT_EQ(sheet.total, 100 + 1050 + 400);
  EXPECT_EQ(sheet.record, 3u);
  EXPECT_EQ(sheet.number, "12");
  EXPECT_TRUE(defects_.empty());
}

// Both dates parse to day 60, so asking for either returns the pairs of both: 800 + 400 = 1200.
// Starting at 02-28 adds the 100 of day 59.
TEST_F(SumTest, Day60HoldsFebruary29AndMarch1) {
  File(record_, 0, 60, 1, 8, 0, 16, 0);
  File(record_, 1, 60, 1, 8, 0, 12, 0);
  File(record_, 0, 59, 1, 8, 0, 9, 0);
  EXPECT_EQ(Sum(*ParseMonthDay("02-29"), *ParseMonthDay("02-29")).total, 1200);
  EXPECT_EQ(Sum(*ParseMonthDay("03-01"), *ParseMonthDay("03-01")).total, 1200);
  EXPECT_EQ(Sum(*ParseMonthDay("02-28"), *ParseMonthDay("03-01")).total, 1300);
}

TEST_F(SumTest, FreeSlotsAreSkippedAndDamagedPairsReported) {
  File(record_, 0, 100, 255, 8, 0, 16, 0);  // 255: free, whatever the pair holds
  File(record_, 1, 100, 1, 8, 0, 9, 0);
  // A damaged pair adds nothing and the sum goes on, so slot 1 alone makes up the total of 100.
  // Minute 59 gives 98 hundredths, so 99 cannot come from a clock.
  File(record_, 2, 100, 1, 24, 0, 9, 0);  // hour 24
  File(record_, 3, 100, 1, 8, 99, 9, 0);  // hundredths 99
  File(record_, 4, 100, 1, 8, 0, 9, 0);
  record_[PunchPairOffset(4, 100)] = 5;  // length byte
  const EmployeeTimesheet sheet = Sum(100, 100);
  EXPECT_EQ(sheet.total, 100);
  EXPECT_EQ(defects_, (std::vector<std::string>{"100/2: in hour 24 is over 23",
                                                "100/3: in hundredths 99 are over 98",
                                                "100/4: length byte 5 is not 4"}));
}

// The apostrophe goes in before the quoting and so lands inside the quotes. An equals sign later
// in the text, as in Ann=Lee, needs none.
TEST(Csv, TypedTextThatBeginsAsAFormulaIsWrittenAsText) {
  const std::pair<const char*, const char*> kCases[] = {
      {"=1+2", "'=1+2"},
      {"+Dock", "'+Dock"},
      {"-5", "'-5"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTab", "'\tTab"},
      {"\rReturn", "\"'\rReturn\""},
      {"=HYPERLINK(\"x\",1)", "\"'=HYPERLINK(\"\"x\"\",1)\""},
      {"Ann", "Ann"},
      {"Ann=Lee", "Ann=Lee"},
      {"", ""},
      {"'quoted", "'quoted"},
  };
  for (const auto& [text, field] : kCases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CsvText(text), field);
  }
  EXPECT_EQ(CsvField("-5"), "-5");  // numbers are not typed text
}

TEST(Csv, FieldsAreQuotedOnlyWhenNeeded) {
  EXPECT_EQ(CsvField("Ann"), "Ann");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("Lee, Jr."), "\"Lee, Jr.\"");
  EXPECT_EQ(CsvField("O\"Neil"), "\"O\"\"Neil\"");
  EXPECT_EQ(CsvField("a\nb"), "\"a\nb\"");
  EXPECT_EQ(CsvField("a\rb"), "\"a\rb\"");
}

// An employee without rows is absent from the detailed CSV but keeps a 0.00 line in the totals.
TEST(Csv, HeaderRowsAndTotalsWithCrLf) {
  std::vector<EmployeeTimesheet> sheets = {
      {0, "12", "Ann", "Lee, Jr.", {{354, 2, 800}, {60, 1, 25}}, 825},
      {1, "7", "Bo \"B\"", "Ek", {}, 0},
  };
  ZoneNames names;
  names[0] = "Warehouse";
  names[1] = "Shipping, Air";
  EXPECT_EQ(TimesheetCsv(sheets, names),
            "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n"
            "12,Ann,\"Lee, Jr.\",12-20,2,\"Shipping, Air\",8.00,,\r\n"
            "12,Ann,\"Lee, Jr.\",02-29/03-01,1,Warehouse,0.25,,\r\n");
  EXPECT_EQ(TimesheetTotalsCsv(sheets),
            "number,first name,last name,hours,removed\r\n"
            "12,Ann,\"Lee, Jr.\",8.25,\r\n"
            "7,\"Bo \"\"B\"\"\",Ek,0.00,\r\n");
}

// José Muñoz is 10 characters but 12 bytes in UTF-8; padding by bytes would pull the later columns
// two places left. Zone 10 has no name here and shows as its number alone.
TEST(Table, ColumnsLineUpInCharactersNotBytes) {
  std::vector<EmployeeTimesheet> sheets = {
      {0, "12", "José", "Muñoz", {{5, 1, 850}}, 850},
      {1, "345", "Al", "Bo", {{6, 10, 1000}}, 1000},
  };
  ZoneNames names;
  names[0] = "Warehouse";
  EXPECT_EQ(TimesheetTable(sheets, names),
            "Number  Name        Date   Zone         Hours\n"
            "12      José Muñoz  01-05  1 Warehouse   8.50\n"
            "12      José Muñoz  Total                8.50\n"
            "345     Al Bo       01-06  10           10.00\n"
            "345     Al Bo       Total               10.00\n");
}

}  // namespace
}  // namespace ferrow::admin
