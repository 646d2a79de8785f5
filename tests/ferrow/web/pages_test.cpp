// The pieces of the pages that decide what a supervisor sees: escaping, the forgotten clock-in
// mark, the default week, --listen.
#include "ferrow/web/pages.h"

#include <gtest/gtest.h>

#include "ferrow/web/bar_chart.h"
#include "ferrow/web/console_data.h"
#include "ferrow/web/employee_page.h"
#include "ferrow/web/html.h"
#include "ferrow/web/periods_page.h"
#include "ferrow/web/server.h"

namespace ferrow::admin::web {
namespace {

TEST(Escape, MarkupCharactersBecomeReferences) {
  // The expected text has each of the five markup characters, and each is replaced once. Turning &
  // into a reference after the others would spoil them: &lt; would come out as &amp;lt;.
  EXPECT_EQ(Escape("<script>alert('x') & \"y\"</script>"),
            "&lt;script&gt;alert(&#39;x&#39;) &amp; &quot;y&quot;&lt;/script&gt;");
  // A letter outside ASCII must keep its bytes, since it is text and not markup.
  EXPECT_EQ(Escape("Zoë 12"), "Zoë 12");
}

// Puts a different piece of markup in each kind of field, renders four outputs into one string,
// and searches that string for any piece that came through raw.
TEST(Pages, TextFromTheFilesNeverBecomesMarkup) {
  EmployeeRow e;
  e.number = "<b>";
  e.first = "<script>x</script>";
  e.last = "\"'&";
  e.clocked_in = true;
  e.zone = 1;
  ZoneNames zones;
  zones[0] = "<img src=x>";
  // The history gets one default event so that the front() calls below have something to fill in.
  EmployeeView view{e, zones, {}, std::vector<ops::HistoryEvent>(1), "01-01", "01-01"};
  view.history->front().by = "<pre>";
  view.history->front().what = "<hr>";
  PeriodsView periods{true, std::vector<PayPeriod>(1), "<b>", ""};
  periods.periods.front().approved_by = "<pre>";
  periods.periods.front().reason = "<hr>";
  periods.periods.front().approval.from = "<day>";
  const std::string html = NowRows({e}, zones) +
                           EmployeePage({"<i>", "\"><x"}, view, Notice{true, "<u>"}) +
                           PeriodsPage({"<i>", "\"><x"}, periods, Notice{true, "<u>"}) +
                           BarChartSvg({{"<day>", 100}}, "<title>");
  // The piece that begins with a quote would close an attribute it was written into. The chart's
  // title is searched for as "<title><" because a plain "<title>" could also match a real title
  // element.
  for (const char* raw :
       {"<script>", "<img", "<b>", "<i>", "\"><x", "<pre>", "<hr>", "<u>", "<day>", "<title><"}) {
    EXPECT_EQ(html.find(raw), std::string::npos) << raw;
  }
  // Shows that the first name was rendered at all; without this, a page that left it out would
  // pass the search above.
  EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
}

// The clock-in is passed as a time of day with no date, so one later than now has to be taken as
// yesterday's. 16:00 seen at 09:00 is 17 hours ago, and 08:00 seen at 07:59 is 23 hours 59 minutes
// ago.
TEST(ForgottenClockIn, OpenLongerThanSixteenHoursCountingBackOverMidnight) {
  struct Case {
    // The two times use different units: the clock-in has hundredths of an hour, now has minutes.
    // 22 and 50 mean 22:30, which is five and a half hours before 04:00.
    int in_hour, in_hundredths, now_hour, now_minute;
    bool forgotten;
  };
  const Case kCases[] = {
      {8, 0, 0, 0, false},                                               // exactly 16 hours
      {8, 0, 0, 1, true},    {8, 0, 20, 1, false}, {16, 0, 9, 0, true},  // since yesterday
      {22, 50, 4, 0, false}, {8, 0, 7, 59, true},  // 23:59 ago, not a minute ahead
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.in_hour) + ":" + std::to_string(c.in_hundredths) + " at " +
                 std::to_string(c.now_hour) + ":" + std::to_string(c.now_minute));
    EXPECT_EQ(ForgottenClockIn(c.in_hour, c.in_hundredths,
                               MakeReading(2026, 3, 10, c.now_hour, c.now_minute)),
              c.forgotten);
  }
}

TEST(SearchedRows, FindsByTheNumbersStartOrAPartOfTheNameInEitherCase) {
  const auto row = [](const char* number, const char* first, const char* last) {
    EmployeeRow r;
    r.number = number;
    r.first = first;
    r.last = last;
    return r;
  };
  // The rows start in neither order, so both sorts have work to do. "Ann" and "ann" differ in case
  // to test the search and the name order alike.
  const std::vector<EmployeeRow> rows = {row("120", "Ann", "Lee"), row("12", "Bo", "Alder"),
                                         row("9", "ann", "Ames"), row("3012", "Cy", "Lee")};
  struct Case {
    const char* search;
    EmployeeOrder order;
    // Compared as a whole list, so a case fails on a wrong order as well as on a missing or extra
    // row.
    std::vector<std::string> numbers;
  };
  // Each word may match a different field: "lee 30" finds 3012 by its last name and by the start
  // of its number. "12" leaves 3012 out because a number is matched from its start only.
  const Case kCases[] = {
      {"", EmployeeOrder::kNumber, {"9", "12", "120", "3012"}},  // numbers as numbers
      {"", EmployeeOrder::kName, {"12", "9", "120", "3012"}},    // Alder, Ames, Lee Ann, Lee Cy
      {"12", EmployeeOrder::kNumber, {"12", "120"}},             // the start, not a part
      {"ANN", EmployeeOrder::kNumber, {"9", "120"}},
      {"  ann  lee ", EmployeeOrder::kNumber, {"120"}},  // every word
      {"lee 30", EmployeeOrder::kNumber, {"3012"}},
      {"zed", EmployeeOrder::kNumber, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("\"") + c.search + "\"");
    std::vector<std::string> found;
    for (const EmployeeRow& r : SearchedRows(rows, c.search, c.order)) found.push_back(r.number);
    EXPECT_EQ(found, c.numbers);
  }
}

TEST(RecentShiftsOf, ListsTheLatestFirstAndSumsThisWeekAndMonthAcrossTheNewYear) {
  // A pair carries a day number without a year, so the year has to be worked out from the reading:
  // seen on 2027-01-02, day 2 is this year's and day 362 is last year's.
  const auto pair = [](int day, int slot, int worked) {
    ops::ShownPair p;
    p.day = day;
    p.slot = slot;
    p.worked = worked;
    return p;
  };
  // Saturday 2027-01-02: the week began on Monday 12-28, the month on 01-01.
  const std::vector<ops::ShownPair> pairs = {
      pair(1, 0, 800),    // 01-01: this week, this month
      pair(2, 0, 100),    // today
      pair(2, 1, 200),    // today, the second shift
      pair(361, 0, 400),  // 12-27, Sunday before: last week
      pair(362, 0, 300),  // 12-28, Monday: this week, last month
      pair(330, 0, 50),   // 11-26: 37 days back, not listed
      pair(366, 0, 999),  // day 366 names no date
  };
  const RecentShifts shifts = RecentShiftsOf(pairs, MakeReading(2027, 1, 2, 12, 0));
  std::vector<std::pair<int, int>> listed;
  for (const RecentShift& r : shifts.rows) listed.emplace_back(r.pair.day, r.pair.slot);
  // Days run from the latest back, while two shifts of one day stay in slot order: (2, 0) comes
  // before (2, 1).
  EXPECT_EQ(listed, (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}, {1, 0}, {362, 0}, {361, 0}}));
  // Only day 330 is counted as older. Day 366 is neither listed nor counted, and its 999 is in
  // neither sum.
  EXPECT_EQ(shifts.older, 1U);
  // The two sums differ by Monday's 300, which lies in this week but in last month: 1400 against
  // 1100.
  EXPECT_EQ(shifts.week, 100 + 200 + 800 + 300);
  EXPECT_EQ(shifts.month, 100 + 200 + 800);
  EXPECT_EQ(shifts.week_from, "12-28");
  EXPECT_EQ(shifts.month_from, "01-01");
  // Row 3 is day 362, which must be dated in the year before the reading's.
  EXPECT_EQ(DateText(shifts.rows[3].date), "2026-12-28");
}

TEST(WeekOf, MondayToSundayAcrossMonthsAndTheNewYear) {
  struct Case {
    int year, month, day;
    int from, to;  // day numbers
  };
  const Case kCases[] = {
      {2026, 12, 24, 355, 361},  // Thursday: Monday 12-21 to Sunday 12-27
      {2026, 12, 21, 355, 361},  // Monday itself
      {2026, 12, 27, 355, 361},  // Sunday itself
      {2026, 12, 31, 362, 3},    // Monday 12-28 to Sunday 01-03
      {2028, 3, 1, 59, 64},      // leap year: Monday 02-28 to Sunday 03-05 (02-29 is day 60)
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    const DayRangeChoice week = WeekOf(MakeReading(c.year, c.month, c.day, 12, 0));
    // The first day can be greater than the last: the week of 2026-12-31 runs from 362 through 365
    // and on from 1 to 3, so code using the range must let it wrap at the new year.
    EXPECT_EQ(week.from, c.from);
    EXPECT_EQ(week.to, c.to);
  }
}

TEST(ParseListen, AddressAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // Port 0 is accepted, and the brackets of an IPv6 address are dropped from the host. Refused are
  // a missing port, an empty host, a port above 65535 or below 0, characters after the port, and a
  // bracket left open.
  const Case kCases[] = {
      {"127.0.0.1:8080", true, "127.0.0.1", 8080},
      {"0.0.0.0:0", true, "0.0.0.0", 0},
      {"[::1]:9000", true, "::1", 9000},
      {"localhost:65535", true, "localhost", 65535},
      {"127.0.0.1", false, "", 0},
      {":8080", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:80x", false, "", 0},
      {"[::1:80", false, "", 0},
      {"127.0.0.1:-1", false, "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ServeOptions options;
    ASSERT_EQ(ParseListen(c.text, options), c.ok);
    // The host and port in a refused row are only fillers; what the options hold after a refusal
    // is not tested.
    if (!c.ok) continue;
    EXPECT_EQ(options.host, c.host);
    EXPECT_EQ(options.port, c.port);
  }
}

}  // namespace
}  // namespace ferrow::admin::web
