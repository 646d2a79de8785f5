// ferrow-admin report --database: the same report from the head office as from the site's own
// journal, across a new year, by day and by week, as text and CSV, after a supervisor's shift
// corrections (each shift command followed by a sync); and over every site. The views' times,
// names, missed clock-outs and open clock-ins.
#include <gtest/gtest.h>

#include <cctype>

#include "ferrow/station/punch.h"
#include "tests/headoffice/site_fixture.h"
#include "tests/support/fake_panel.h"
#include "tests/support/record_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::testing {
namespace {

class DatabaseReportTest : public HeadOfficeTest {
 protected:
  // The events here are dated days or weeks before the run that sends them: within what this
  // head office allows, so that its report is the journal's (the marks of late events are the
  // tampering tests').
  void SetUp() override {
    HeadOfficeTest::SetUp();
    headoffice::PgConnection db(database_);
    headoffice::SetMaxClockSkew(db, 100'000'000);
  }

  // Clock-outs from December 28 to January 3, at the station and by the supervisor: a night
  // shift over New Year's Eve, one before 05:00 (booked the day before), a failed one, and one
  // filed days later.
  void WriteYearEnd(const std::filesystem::path& site) {
    JournalMaker station(JournalFile(site, "front"));
    const EventSubject ann{"12", 0}, jose{"7", 1};
    for (int day = 28; day <= 31; ++day) {
      station.Add(At(2026, 12, day, 16, 30), "front", journal_event::kClockOut, ann,
                  ClockOutMembers({"2026-12-" + std::to_string(day), 0, 8, 0, 16, 50, 1}));
    }
    station.Add(At(2027, 1, 1, 2, 0), "front", journal_event::kClockOut, jose,
                ClockOutMembers({"2026-12-31", 0, 22, 0, 2, 0, 2}));
    station.Add(At(2027, 1, 2, 4, 30), "front", journal_event::kClockOut, jose,
                ClockOutMembers({"2027-01-01", 0, 3, 0, 4, 50, 2}));
    // seq() is the number of the last line added, so the next Add gets one more. Six lines stand
    // before this point, so the clock-out below is number 7 and the failed event names 7 in "of".
    // An Add put between the two would make it name the wrong line.
    const std::int64_t failed = station.seq() + 1;
    station.Add(At(2027, 1, 2, 17, 0), "front", journal_event::kClockOut, ann,
                ClockOutMembers({"2027-01-02", 0, 8, 0, 17, 0, 1}));
    station.Add(At(2027, 1, 2, 17, 0), "front", journal_event::kFailed, ann, {{"of", failed}});
    for (int day = 2; day <= 3; ++day) {
      station.Add(At(2027, 1, day, 18, 0), "front", journal_event::kClockOut, ann,
                  ClockOutMembers({"2027-01-0" + std::to_string(day), 1, 9, 25, 18, 0, 2}));
    }
    // This shift falls outside the ranges that end on January 3 and inside those that end on
    // January 10.
    station.Add(At(2027, 1, 5, 16, 0), "front", journal_event::kClockOut, jose,
                ClockOutMembers({"2027-01-05", 0, 6, 0, 16, 0, 2}));
    station.Close();
    JournalMaker office(JournalFile(site, "admin-office"));
    // A second journal file of the same site, with its own numbering and hash chain. The work day
    // goes in as number 363, and a reader has to place it in December although the clock-out is
    // from January 3.
    office.Add(At(2027, 1, 3, 9, 0), "admin:root", journal_event::kClockOut, jose,
               ClockOutMembers({"2026-12-29", 1, 7, 0, 15, 0, 2}));
  }

  std::string Report(const std::filesystem::path& site, std::vector<std::string> options,
                     int expected_code = 0) {
    std::vector<std::string> args = {"ferrow-admin", "--data-dir", site.string(), "report"};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream out, err;
    // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. The error text is printed when the exit code differs.
    EXPECT_EQ(admin::RunAdmin(args, clock_, out, err), expected_code) << err.str();
    return out.str();
  }
};

TEST_F(DatabaseReportTest, TheHeadOfficesReportIsTheJournalsAcrossTheNewYear) {
  const auto north = NewSite("north");
  WriteYearEnd(north);
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();

  // The weekly ranges cover two whole weeks, from Monday December 28 to Sunday January 10. In the
  // first, Ann's shifts add up to 51.50 hours and José's to 13.50, so the limit of 20 lies between
  // them. The last case holds only José's shift of January 1, which he ended on January 2, so the
  // range has to go by work day and not by clock-out date.
  const std::vector<std::vector<std::string>> kCases = {
      {"--from", "2026-12-28", "--to", "2027-01-03"},
      {"--from", "2026-12-28", "--to", "2027-01-03", "--csv"},
      {"--from", "2026-12-28", "--to", "2027-01-10", "--by", "week", "--overtime-after", "20"},
      {"--from", "2026-12-28", "--to", "2027-01-10", "--by", "week", "--overtime-after", "20",
       "--csv"},
      {"--from", "2027-01-01", "--to", "2027-01-01"},
  };
  for (const auto& options : kCases) {
    std::string joined;
    for (const auto& o : options) joined += o + " ";
    SCOPED_TRACE(joined);
    const std::string from_journal = Report(north, options);
    auto database = options;
    database.insert(database.begin(), {"--database", database_, "--site", "north"});
    EXPECT_EQ(Report(north, database), from_journal);
    // Two empty reports would be equal as well. José has a shift in each of these ranges, so his
    // name shows that there was something to compare.
    EXPECT_NE(from_journal.find("Núñez"), std::string::npos) << from_journal;
  }

  const auto journal_totals = root_ / "journal-totals.csv";
  const auto database_totals = root_ / "database-totals.csv";
  // Here the files written by --totals are compared, and the returned text is dropped.
  Report(north, {"--from", "2026-12-28", "--to", "2027-01-10", "--by", "week", "--overtime-after",
                 "20", "--totals", journal_totals.string()});
  Report(north,
         {"--database", database_, "--site", "north", "--from", "2026-12-28", "--to", "2027-01-10",
          "--by", "week", "--overtime-after", "20", "--totals", database_totals.string()});
  EXPECT_NE(ReadText(journal_totals).find("7,José,Núñez,"), std::string::npos);
  EXPECT_EQ(ReadText(database_totals), ReadText(journal_totals));
}

// The station's own events, not test-made ones: a night shift over New Year's Eve and a day.
TEST_F(DatabaseReportTest, TheStationsOwnPunchesReachTheViewsAndTheReport) {
  const auto north = NewSite("north");
  FakePanel panel;
  SimulatedClock clock;
  // NewSite gives employee 7 zone 2 alone, which is why the pair below is expected under Shipping.
  Station station(panel, clock, panel.waiter(), north, "front");
  // The punches alternate between in and out: 22:00 to 02:30 is 4.50 hours and 08:00 to 16:45 is
  // 8.75. The clock is set before each punch so that the event carries that time.
  for (const ClockReading& at : {At(2026, 12, 31, 22, 0), At(2027, 1, 1, 2, 30),
                                 At(2027, 1, 1, 8, 0), At(2027, 1, 1, 16, 45)}) {
    clock.Set(at);
    panel.TypeNumber("7");
    station.PunchTypedNumber();
  }
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();

  headoffice::PgConnection db(database_);
  // No filter on the site is needed, since SetUp gives each test a new database and only north was
  // synced.
  headoffice::PgResult pairs = db.Exec(
      "SELECT work_day, clock_in, clock_out, zone_name, hours FROM ferrow.punch_pairs "
      "ORDER BY clock_in");
  ASSERT_EQ(pairs.Rows(), 2);
  // The night pair keeps December 31 as its work day although it ends on January 1.
  EXPECT_EQ(pairs.Text(0, 0) + " " + pairs.Text(0, 1) + " " + pairs.Text(0, 2) + " " +
                pairs.Text(0, 3) + " " + pairs.Text(0, 4),
            "2026-12-31 2026-12-31 22:00:00 2027-01-01 02:30:00 Shipping 4.50");
  EXPECT_EQ(pairs.Text(1, 0) + " " + pairs.Text(1, 4), "2027-01-01 8.75");

  const std::vector<std::string> range = {"--from", "2026-12-31", "--to", "2027-01-01", "--csv"};
  auto database = range;
  database.insert(database.begin(), {"--database", database_, "--site", "north"});
  EXPECT_EQ(Report(north, database), Report(north, range));
}

// The head office shows a punch at the minute the station stamped, as the site shows it: 08:19,
// not the 08:18:36 that its 31 hundredths are.
TEST_F(DatabaseReportTest, PunchTimesAreTheMinutesTheStationStamped) {
  const auto north = NewSite("north");
  FakePanel panel;
  SimulatedClock clock;
  Station station(panel, clock, panel.waiter(), north, "front");
  for (const ClockReading& at : {At(2027, 1, 4, 8, 19), At(2027, 1, 4, 16, 7),
                                 At(2027, 1, 4, 22, 13), At(2027, 1, 5, 6, 59)}) {
    clock.Set(at);
    panel.TypeNumber("7");
    station.PunchTypedNumber();
  }
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();
  headoffice::PgConnection db(database_);
  const headoffice::PgResult pairs =
      db.Exec("SELECT clock_in || ' ' || clock_out FROM ferrow.punch_pairs ORDER BY clock_in");
  ASSERT_EQ(pairs.Rows(), 2);
  EXPECT_EQ(pairs.Text(0, 0), "2027-01-04 08:19:00 2027-01-04 16:07:00");
  EXPECT_EQ(pairs.Text(1, 0), "2027-01-04 22:13:00 2027-01-05 06:59:00");

  // Every minute comes back as itself; hundredths no station stamps as the nearest minute.
  for (int minute = 0; minute < 60; ++minute) {
    const int hundredths = static_cast<int>(minute * kHundredthsPerMinute);
    EXPECT_EQ(db.Exec("SELECT ferrow.stamped_minute($1::integer)", {std::to_string(hundredths)})
                  .Int(0, 0),
              minute)
        << hundredths;
  }
  for (const auto& [hundredths, minute] : {std::pair{2, 1}, std::pair{99, 59}, std::pair{4, 2}}) {
    EXPECT_EQ(db.Exec("SELECT ferrow.stamped_minute($1::integer)", {std::to_string(hundredths)})
                  .Int(0, 0),
              minute)
        << hundredths;
  }
}

// A removed employee keeps, for its old pairs, the names the record had: in the views and in
// the report.
TEST_F(DatabaseReportTest, ARemovedEmployeeKeepsItsNamesForItsOldPairs) {
  const auto north = NewSite("north");
  WriteYearEnd(north);
  std::ostringstream out, err;
  ASSERT_EQ(admin::RunAdmin({"ferrow-admin", "--data-dir", north.string(), "remove", "7"}, clock_,
                            out, err),
            0)
      << err.str();
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();

  headoffice::PgConnection db(database_);
  const headoffice::PgResult names = db.Exec(
      "SELECT number || ' ' || name || ' ' || removed FROM ferrow.employee_names ORDER BY number");
  ASSERT_EQ(names.Rows(), 2);
  EXPECT_EQ(names.Text(0, 0), "12 Ann Lee false");
  EXPECT_EQ(names.Text(1, 0), "7 José Núñez true");
  const headoffice::PgResult week =
      db.Exec("SELECT DISTINCT name FROM ferrow.hours_by_week WHERE number = '7'");
  ASSERT_EQ(week.Rows(), 1);
  EXPECT_EQ(week.Text(0, 0), "José Núñez");
  EXPECT_NE(Report(north, {"--database", database_, "--site", "north", "--from", "2026-12-28",
                           "--to", "2027-01-03", "--csv"})
                .find("7,José,Núñez,2026-12-29,"),
            std::string::npos);
}

// Supervisors' shift corrections at the head office: after a sync, the pairs and the report are
// the journal's, and the missed clock-outs no one resolved are listed.
TEST_F(DatabaseReportTest, ShiftCorrectionsReachThePairsAndTheReport) {
  const auto north = NewSite("north");
  const EventSubject ann{"12", 0}, jose{"7", 1};
  JournalMaker station(JournalFile(north, "front"));
  station.Add(At(2027, 1, 4, 17, 0), "front", journal_event::kClockOut, ann,
              ClockOutMembers({"2027-01-04", 0, 8, 0, 16, 50, 1}));
  station.Add(At(2027, 1, 5, 17, 0), "front", journal_event::kClockOut, ann,
              ClockOutMembers({"2027-01-05", 0, 8, 0, 16, 50, 1}));
  station.Add(At(2027, 1, 5, 17, 1), "front", journal_event::kClockOut, jose,
              ClockOutMembers({"2027-01-05", 0, 6, 0, 16, 0, 2}));
  station.Add(At(2027, 1, 6, 9, 0), "front", journal_event::kClockOut, ann,
              ClockOutMembers({"2027-01-06", 0, 8, 0, 9, 0, 1}));
  // José forgot to clock out on the evening of the 6th, Ann on the morning of the 7th.
  const std::string jose_missed = "front:" + std::to_string(station.seq() + 1);
  station.Add(At(2027, 1, 7, 16, 0), "front", journal_event::kMissedClockOut, jose,
              EventMembers(MissedClockOutEvent{"2027-01-06T22:00:00+01:00", 2, {22, 0}, 18.0}));
  const std::string ann_missed = "front:" + std::to_string(station.seq() + 1);
  station.Add(At(2027, 1, 8, 8, 0), "front", journal_event::kMissedClockOut, ann,
              EventMembers(MissedClockOutEvent{"2027-01-07T08:00:00+01:00", 1, {8, 0}, 24.0}));
  const std::string undated = "front:" + std::to_string(station.seq() + 1);
  station.Add(At(2027, 1, 8, 9, 0), "front", journal_event::kMissedClockOut, jose,
              EventMembers(MissedClockOutEvent{std::nullopt, 2, {7, 50}, std::nullopt}));
  station.Close();

  JournalMaker office(JournalFile(north, "admin-office"));
  const auto at = [](int day) { return At(2027, 1, day, 12, 0); };
  const ShiftPair long_day{{8, 0}, {16, 50}, 1};
  office.Add(at(6), "admin:root", journal_event::kShiftChange, ann,
             EventMembers(ShiftChangeEvent{{5, "2027-01-05", 0}, long_day, {{8, 0}, {12, 0}, 1}}));
  office.Add(at(6), "admin:root", journal_event::kShiftDelete, jose,
             EventMembers(ShiftDeleteEvent{{5, "2027-01-05", 0}, {{6, 0}, {16, 0}, 2}}));
  // A night shift filed by hand on the day it ended, as the station files one, resolves José's
  // missed clock-out.
  office.Add(at(8), "admin:root", journal_event::kShiftAdd, jose,
             EventMembers(ShiftAddEvent{{7, "2027-01-07", 0}, {{22, 0}, {6, 0}, 2}, jose_missed}));
  office.Add(at(8), "admin:root", journal_event::kShiftChange, ann,
             EventMembers(ShiftChangeEvent{
                 {6, "2027-01-06", 0}, {{8, 0}, {9, 0}, 1}, {{8, 0}, {17, 0}, 1}}));
  // A change that failed changes nothing: the one before it stands.
  const std::int64_t failed = office.seq() + 1;
  office.Add(at(8), "admin:root", journal_event::kShiftChange, ann,
             EventMembers(ShiftChangeEvent{
                 {6, "2027-01-06", 0}, {{8, 0}, {17, 0}, 1}, {{10, 0}, {11, 0}, 1}}));
  office.Add(at(8), "admin:root", journal_event::kFailed, ann, {{"of", failed}});
  office.Add(at(9), "admin:root", journal_event::kDismiss, {}, EventMembers(DismissEvent{undated}));
  office.Close();
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();

  headoffice::PgConnection db(database_);
  const headoffice::PgResult pairs = db.Exec(
      "SELECT number, work_day, clock_in, clock_out, hours, event FROM ferrow.punch_pairs "
      "ORDER BY clock_in");
  std::vector<std::string> rows;
  for (int r = 0; r < pairs.Rows(); ++r) {
    std::string row;
    for (int c = 0; c < 6; ++c) row += (c == 0 ? "" : " ") + pairs.Text(r, c);
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "12 2027-01-04 2027-01-04 08:00:00 2027-01-04 16:30:00 8.50 clock-out",
                      "12 2027-01-05 2027-01-05 08:00:00 2027-01-05 12:00:00 4.00 shift-change",
                      "12 2027-01-06 2027-01-06 08:00:00 2027-01-06 17:00:00 9.00 shift-change",
                      "7 2027-01-07 2027-01-06 22:00:00 2027-01-07 06:00:00 8.00 shift-add",
                  }));
  const headoffice::PgResult days = db.Exec(
      "SELECT number || ' ' || work_day || ' ' || hours FROM ferrow.hours_by_day "
      "ORDER BY work_day, number");
  ASSERT_EQ(days.Rows(), 4);
  EXPECT_EQ(days.Text(1, 0), "12 2027-01-05 4.00");

  EXPECT_EQ(Report(north, {"--database", database_, "--site", "north", "--from", "2027-01-01",
                           "--to", "2027-01-10", "--csv"}),
            "number,first name,last name,date,zone,zone name,hours,clock_change,removed\r\n"
            "12,Ann,Lee,2027-01-04,1,Warehouse,8.50,,\r\n"
            "12,Ann,Lee,2027-01-05,1,Warehouse,4.00,,\r\n"
            "12,Ann,Lee,2027-01-06,1,Warehouse,9.00,,\r\n"
            "7,José,Núñez,2027-01-07,2,Shipping,8.00,,\r\n");
  // The journal's own report agrees, by day and by week.
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {"--from", "2027-01-01", "--to", "2027-01-10"},
           {"--from", "2027-01-01", "--to", "2027-01-10", "--by", "week", "--csv"}}) {
    auto database = options;
    database.insert(database.begin(), {"--database", database_, "--site", "north"});
    EXPECT_EQ(Report(north, database), Report(north, options));
  }

  const headoffice::PgResult open =
      db.Exec("SELECT id, number, name, clock_in, zone_name, station FROM ferrow.exceptions");
  ASSERT_EQ(open.Rows(), 1);
  EXPECT_EQ(open.Text(0, 0), ann_missed);
  EXPECT_EQ(open.Text(0, 1) + " " + open.Text(0, 2) + " " + open.Text(0, 3) + " " +
                open.Text(0, 4) + " " + open.Text(0, 5),
            "12 Ann Lee 2027-01-07 08:00:00 Warehouse front");
}

// The rows of show's table of punches, each as its words joined by one space.
std::vector<std::string> ShownPunches(const std::string& show) {
  std::vector<std::string> rows;
  for (const std::string& line : FileLinesOf(show)) {
    if (line.size() < 5 || !std::isdigit(static_cast<unsigned char>(line[0])) || line[2] != '-')
      continue;
    std::istringstream words(line);
    std::string row;
    for (std::string word; words >> word;) row += (row.empty() ? "" : " ") + word;
    rows.push_back(row);
  }
  return rows;
}

// The supervisor's own shift commands after the station's punches, each followed by a sync: a
// change, a delete, an added night shift, a change of the added shift, an add in a freed slot and
// a delete of a changed shift. After each, show, the MM-DD report, the journal's report and the
// head office's pairs and report hold the corrected shifts, and verify finds the journal and the
// employee file agreeing.
TEST_F(DatabaseReportTest, EachShiftCommandReachesEveryReportAndTheHeadOffice) {
  const auto north = NewSite("north");
  const auto admin = [&](std::vector<std::string> command) {
    command.insert(command.begin(), {"ferrow-admin", "--data-dir", north.string()});
    std::ostringstream out, err;
    const int code = admin::RunAdmin(command, clock_, out, err);
    EXPECT_EQ(code, 0) << out.str() << err.str();
    return out.str();
  };
  // The journal begins before the punches, so that verify accounts for every pair.
  const ClockReading today = clock_.Now();
  clock_.Set(At(2027, 1, 3, 12, 0));
  std::filesystem::remove_all(JournalDir(north));
  admin({"journal", "start"});
  clock_.Set(today);
  FakePanel panel;
  SimulatedClock clock;
  Station station(panel, clock, panel.waiter(), north, "front");
  for (const ClockReading& at :
       {At(2027, 1, 4, 8, 0), At(2027, 1, 4, 16, 0), At(2027, 1, 5, 8, 0), At(2027, 1, 5, 16, 0)}) {
    clock.Set(at);
    panel.TypeNumber("7");
    station.PunchTypedNumber();
  }
  struct Step {
    std::vector<std::string> command;  // empty: the station's punches alone
    std::vector<std::string> shown;    // show's rows of employee 7, then of 12
    std::vector<std::string> pairs;    // the head office's punch_pairs
  };
  const Step kSteps[] = {
      {{},
       {"01-04 4 0 08:00 16:00 2 Shipping 8.00", "01-05 5 0 08:00 16:00 2 Shipping 8.00"},
       {"7 2027-01-04 08:00:00 2027-01-04 16:00:00 8.00 clock-out",
        "7 2027-01-05 08:00:00 2027-01-05 16:00:00 8.00 clock-out"}},
      {{"shift", "change", "7", "--date", "2027-01-04", "--slot", "0", "--out", "12:19"},
       {"01-04 4 0 08:00 12:19 2 Shipping 4.31", "01-05 5 0 08:00 16:00 2 Shipping 8.00"},
       {"7 2027-01-04 08:00:00 2027-01-04 12:19:00 4.31 shift-change",
        "7 2027-01-05 08:00:00 2027-01-05 16:00:00 8.00 clock-out"}},
      {{"shift", "delete", "7", "--date", "01-05", "--slot", "0"},
       {"01-04 4 0 08:00 12:19 2 Shipping 4.31"},
       {"7 2027-01-04 08:00:00 2027-01-04 12:19:00 4.31 shift-change"}},
      {{"shift", "add", "12", "--date", "2027-01-06", "--in", "22:00", "--out", "06:07", "--zone",
        "2"},
       {"01-04 4 0 08:00 12:19 2 Shipping 4.31", "01-06 6 0 22:00 06:07 2 Shipping 8.11"},
       {"7 2027-01-04 08:00:00 2027-01-04 12:19:00 4.31 shift-change",
        "12 2027-01-05 22:00:00 2027-01-06 06:07:00 8.11 shift-add"}},
      {{"shift", "change", "12", "--date", "01-06", "--slot", "0", "--in", "21:30", "--zone", "1"},
       {"01-04 4 0 08:00 12:19 2 Shipping 4.31", "01-06 6 0 21:30 06:07 1 Warehouse 8.61"},
       {"7 2027-01-04 08:00:00 2027-01-04 12:19:00 4.31 shift-change",
        "12 2027-01-05 21:30:00 2027-01-06 06:07:00 8.61 shift-change"}},
      {{"shift", "add", "7", "--date", "01-05", "--in", "09:00", "--out", "17:00"},
       {"01-04 4 0 08:00 12:19 2 Shipping 4.31", "01-05 5 0 09:00 17:00 2 Shipping 8.00",
        "01-06 6 0 21:30 06:07 1 Warehouse 8.61"},
       {"7 2027-01-04 08:00:00 2027-01-04 12:19:00 4.31 shift-change",
        "7 2027-01-05 09:00:00 2027-01-05 17:00:00 8.00 shift-add",
        "12 2027-01-05 21:30:00 2027-01-06 06:07:00 8.61 shift-change"}},
      {{"shift", "delete", "12", "--date", "2027-01-06", "--slot", "0"},
       {"01-04 4 0 08:00 12:19 2 Shipping 4.31", "01-05 5 0 09:00 17:00 2 Shipping 8.00"},
       {"7 2027-01-04 08:00:00 2027-01-04 12:19:00 4.31 shift-change",
        "7 2027-01-05 09:00:00 2027-01-05 17:00:00 8.00 shift-add"}},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.command.empty() ? "the punches" : step.command[1] + " " + step.command[2]);
    if (!step.command.empty()) {
      auto command = step.command;
      command.insert(command.end(), {"--reason", "corrected"});
      admin(command);
    }
    auto shown = ShownPunches(admin({"show", "7"}));
    const auto shown_12 = ShownPunches(admin({"show", "12"}));
    shown.insert(shown.end(), shown_12.begin(), shown_12.end());
    EXPECT_EQ(shown, step.shown);
    admin({"verify"});

    // The employee file's MM-DD report is the journal's, with the dates of this year.
    std::string journal_csv =
        Report(north, {"--from", "2027-01-01", "--to", "2027-01-10", "--csv"});
    for (std::size_t at; (at = journal_csv.find(",2027-01-")) != std::string::npos;)
      journal_csv.erase(at + 1, 5);
    EXPECT_EQ(Report(north, {"--from", "01-01", "--to", "01-10", "--csv"}), journal_csv);

    ASSERT_EQ(Sync(north, "north"), 0) << err_.str();
    headoffice::PgConnection db(database_);
    const headoffice::PgResult pairs = db.Exec(
        "SELECT number || ' ' || clock_in || ' ' || clock_out || ' ' || hours || ' ' || event "
        "FROM ferrow.punch_pairs ORDER BY clock_in");
    std::vector<std::string> rows;
    for (int r = 0; r < pairs.Rows(); ++r) rows.push_back(pairs.Text(r, 0));
    EXPECT_EQ(rows, step.pairs);
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--from", "2027-01-01", "--to", "2027-01-10"},
             {"--from", "2027-01-01", "--to", "2027-01-10", "--csv"},
             {"--from", "2027-01-01", "--to", "2027-01-10", "--by", "week"}}) {
      auto database = options;
      database.insert(database.begin(), {"--database", database_, "--site", "north"});
      EXPECT_EQ(Report(north, database), Report(north, options));
    }
  }
}

// An open clock-in at the head office with the date and time of the event that opened it, as
// the site's list gives it: the latest clock-in at the record's time (not one a day before at the
// same time), none where no event holds it, and gone once clocked out.
TEST_F(DatabaseReportTest, OpenClockInsCarryTheDateOfTheEventThatOpenedThem) {
  const auto north = NewSite("north");
  FakePanel panel;
  SimulatedClock clock;
  Station station(panel, clock, panel.waiter(), north, "front");
  const auto punch = [&](const ClockReading& at) {
    clock.Set(at);
    panel.TypeNumber("7");
    station.PunchTypedNumber();
  };
  for (const ClockReading& at :
       {At(2027, 1, 7, 17, 30), At(2027, 1, 7, 23, 0), At(2027, 1, 8, 17, 30)}) {
    punch(at);
  }
  // Ann's clock-in was written by another program: no event holds it.
  const auto employees = north / kEmployeeFileName;
  ReplaceRecordInFile(employees, 0,
                      RecordBuilder(RecordInFile(employees, 0)).ClockedIn({1, 9, 25}).Build());
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();

  const auto open = [this] {
    headoffice::PgConnection db(database_);
    const headoffice::PgResult rows = db.Exec(
        "SELECT number, name, clock_in, in_time, zone_name, station, journal, seq "
        "FROM ferrow.open_clock_ins ORDER BY number");
    std::vector<std::string> texts;
    for (int r = 0; r < rows.Rows(); ++r) {
      std::string row;
      for (int c = 0; c < 8; ++c) row += (c == 0 ? "" : "|") + rows.Text(r, c);
      texts.push_back(row);
    }
    return texts;
  };
  EXPECT_EQ(open(), (std::vector<std::string>{
                        "12|Ann Lee||09:15:00|Warehouse|||",
                        "7|José Núñez|2027-01-08 17:30:00|17:30:00|Shipping|front|front.jsonl|3",
                    }));

  punch(At(2027, 1, 9, 1, 0));
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();
  EXPECT_EQ(open(), (std::vector<std::string>{"12|Ann Lee||09:15:00|Warehouse|||"}));
}

// Pay periods at the head office: each approval with who and when, reopened when a reopening of
// its dates came after it; a day's hours are approved while a period of its site holds it.
TEST_F(DatabaseReportTest, ApprovedPeriodsAndTheDaysTheyHold) {
  const auto north = NewSite("north");
  WriteYearEnd(north);
  JournalMaker office(JournalFile(north, "admin-payroll"));
  const auto approve = [&](int day, const std::string& from, const std::string& to) {
    office.Add(At(2027, 1, day, 9, 0), "admin:root", journal_event::kPeriodApproved, {},
               EventMembers(PeriodApprovedEvent{from, to, "", {}}));
  };
  approve(4, "2026-12-28", "2027-01-03");
  office.Add(At(2027, 1, 5, 9, 0), "admin:root", journal_event::kPeriodReopened, {},
             EventMembers(PeriodReopenedEvent{"2026-12-28", "2027-01-03"}));
  approve(6, "2026-12-28", "2026-12-31");
  office.Close();
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();

  headoffice::PgConnection db(database_);
  const headoffice::PgResult periods = db.Exec(
      "SELECT from_date || ' ' || to_date || ' ' || approved_by || ' ' || reopened "
      "FROM ferrow.approved_periods ORDER BY approved_at");
  ASSERT_EQ(periods.Rows(), 2);
  EXPECT_EQ(periods.Text(0, 0), "2026-12-28 2027-01-03 admin:root true");
  EXPECT_EQ(periods.Text(1, 0), "2026-12-28 2026-12-31 admin:root false");
  const headoffice::PgResult days = db.Exec(
      "SELECT DISTINCT work_day || ' ' || approved FROM ferrow.hours_by_day "
      "WHERE work_day IN ('2026-12-31', '2027-01-01') ORDER BY 1");
  ASSERT_EQ(days.Rows(), 2);
  EXPECT_EQ(days.Text(0, 0), "2026-12-31 true");
  EXPECT_EQ(days.Text(1, 0), "2027-01-01 false");
}

TEST_F(DatabaseReportTest, AllSitesReportEverySitesEmployees) {
  const auto north = NewSite("north");
  // A site name that the CSV must quote.
  const std::string kSouth = "south, \"B\"";
  const auto south = NewSite("south");
  WriteYearEnd(north);
  WriteYearEnd(south);
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();
  ASSERT_EQ(Sync(south, kSouth), 0) << err_.str();
  const std::vector<std::string> range = {"--from", "2026-12-28", "--to", "2027-01-03", "--csv"};

  auto one = range;
  one.insert(one.begin(), {"--database", database_, "--site", "north"});
  auto all = range;
  all.insert(all.begin(), {"--database", database_, "--all-sites"});
  const auto north_lines = FileLinesOf(Report(north, one));
  const auto all_lines = FileLinesOf(Report(north, all));
  ASSERT_GT(north_lines.size(), 1u);
  // The header once, then every site's rows, each beginning with its site.
  EXPECT_EQ(all_lines.size(), 2 * north_lines.size() - 1);
  EXPECT_EQ(all_lines[0], "site," + north_lines[0]);
  EXPECT_EQ(all_lines[1], "north," + north_lines[1]);
  EXPECT_EQ(all_lines.back(), "\"south, \"\"B\"\"\"," + north_lines.back());

  auto all_text = all;
  all_text.pop_back();
  const std::string text = Report(north, all_text);
  EXPECT_LT(text.find("Site north\nHours worked"), text.find("\nSite south, \"B\"\nHours worked"))
      << text;

  // One of the two, or bad usage.
  auto both = all;
  both.insert(both.begin(), {"--site", "north"});
  Report(north, both, 2);
  Report(north, {"--site", "north", "--from", "2026-12-28", "--to", "2027-01-03"}, 2);
}

}  // namespace
}  // namespace ferrow::testing
