// The pieces of the pages that decide what a supervisor sees: escaping, the forgotten clock-in
// mark, the default week, --listen.
#include "ferrow/web/pages.h"

#include <gtest/gtest.h>

#include "ferrow/web/bar_chart.h"
#include "ferrow/web/console_data.h"
#include "ferrow/web/html.h"
#include "ferrow/web/server.h"

namespace ferrow::admin::web {
namespace {

TEST(Escape, MarkupCharactersBecomeReferences) {
  EXPECT_EQ(Escape("<script>alert('x') & \"y\"</script>"),
            "&lt;script&gt;alert(&#39;x&#39;) &amp; &quot;y&quot;&lt;/script&gt;");
  EXPECT_EQ(Escape("Zoë 12"), "Zoë 12");
}

TEST(Pages, TextFromTheFilesNeverBecomesMarkup) {
  EmployeeRow e;
  e.number = "<b>";
  e.first = "<script>x</script>";
  e.last = "\"'&";
  e.clocked_in = true;
  e.zone = 1;
  ZoneNames zones;
  zones[0] = "<img src=x>";
  const std::string html =
      NowRows({e}, zones) +
      EmployeePage({"<i>", "\"><x"}, e, {"<pre>", "<hr>"}, zones, "01-01", Notice{true, "<u>"}) +
      BarChartSvg({{"<day>", 100}}, "<title>");
  for (const char* raw :
       {"<script>", "<img", "<b>", "<i>", "\"><x", "<pre>", "<hr>", "<u>", "<day>", "<title><"}) {
    EXPECT_EQ(html.find(raw), std::string::npos) << raw;
  }
  EXPECT_NE(html.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
}

TEST(ForgottenClockIn, OpenLongerThanTwelveHoursCountingBackOverMidnight) {
  struct Case {
    int in_hour, in_hundredths, now_hour, now_minute;
    bool forgotten;
  };
  const Case kCases[] = {
      {8, 0, 20, 0, false},                                             // exactly 12 hours
      {8, 0, 20, 1, true},   {8, 0, 9, 0, false}, {20, 0, 9, 0, true},  // since yesterday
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
  const std::vector<EmployeeRow> rows = {row("120", "Ann", "Lee"), row("12", "Bo", "Alder"),
                                         row("9", "ann", "Ames"), row("3012", "Cy", "Lee")};
  struct Case {
    const char* search;
    EmployeeOrder order;
    std::vector<std::string> numbers;
  };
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
    if (!c.ok) continue;
    EXPECT_EQ(options.host, c.host);
    EXPECT_EQ(options.port, c.port);
  }
}

}  // namespace
}  // namespace ferrow::admin::web
