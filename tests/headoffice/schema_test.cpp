// The schema on a real server: migrations applied once, also by two machines at once, and the
// views over events stored as a sync stores them.
#include "ferrow/headoffice/schema.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "ferrow/headoffice/pg_event_store.h"
#include "ferrow/headoffice/site_roles.h"
#include "tests/headoffice/journal_maker.h"
#include "tests/headoffice/pg_server.h"

namespace ferrow::headoffice {
namespace {

// The server is set up once for the whole suite. The tests stay apart because each asks it for a
// database of its own.
class SchemaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testing::PgServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  static std::unique_ptr<testing::PgServer> server_;
};
std::unique_ptr<testing::PgServer> SchemaTest::server_;

TEST_F(SchemaTest, TwoMachinesMigratingAtOnceApplyEachMigrationOnce) {
  const std::string db = server_->NewDatabase();
  // -1 is no count of migrations, so a result that was never stored cannot pass for "nothing to
  // do".
  int applied[2] = {-1, -1};
  // Each thread opens its own connection, as two machines would; one connection must not be used
  // by two threads at the same time.
  std::thread first([&] {
    PgConnection c(db);
    applied[0] = Migrate(c);
  });
  std::thread second([&] {
    PgConnection c(db);
    applied[1] = Migrate(c);
  });
  first.join();
  second.join();
  const int all = static_cast<int>(Migrations().size());
  // The sum shows that no migration was skipped or counted twice, and the next check that one side
  // applied the whole list. With three migrations 3 + 0 passes, while 2 + 1 has the right sum but
  // fails the second check.
  EXPECT_EQ(applied[0] + applied[1], all);
  EXPECT_TRUE(applied[0] == 0 || applied[1] == 0);

  PgConnection c(db);
  EXPECT_EQ(SchemaVersion(c), Migrations().back().version);
  // The table has one row for each migration, and a further run on the finished schema finds
  // nothing to apply.
  EXPECT_EQ(c.Exec("SELECT count(*) FROM ferrow.migrations").Int(0, 0), all);
  EXPECT_EQ(Migrate(c), 0);
}

TEST_F(SchemaTest, AnEmptyDatabaseHasVersionZero) {
  PgConnection c(server_->NewDatabase());
  // Nothing has been migrated here, so the version must be readable before the schema exists.
  EXPECT_EQ(SchemaVersion(c), 0);
}

// A clock-out line as a station writes it (the hash is the sync's business, not the views').
std::string ClockOut(int seq, const std::string& at, const std::string& number,
                     const std::string& work_day, int in_hour, int in_hundredths, int out_hour,
                     int out_hundredths, int zone) {
  nlohmann::ordered_json line = {{"seq", seq},           {"at", at},         {"by", "front"},
                                 {"event", "clock-out"}, {"number", number}, {"record", 0}};
  const auto members = testing::ClockOutMembers(
      {work_day, 0, in_hour, in_hundredths, out_hour, out_hundredths, zone});
  // ordered_json keeps the order of insertion, so the shift's members come after the common ones
  // and the hash stays last.
  for (const auto& [key, value] : members.items()) line[key] = value;
  line["hash"] = "h" + std::to_string(seq);
  return line.dump();
}

std::string Failed(int seq, const std::string& at, int of) {
  return R"({"seq":)" + std::to_string(seq) + R"(,"at":")" + at +
         R"(","by":"front","event":"failed","number":"12","record":0,"of":)" + std::to_string(of) +
         R"(,"hash":"h)" + std::to_string(seq) + R"("})";
}

EventSource Lines(const std::vector<std::string>& lines) {
  // The lambda owns a copy of the lines and its place in them, hence mutable: each call hands out
  // one event, then false at the end. The number is the position counted from 1, so the lines
  // passed in must be numbered 1, 2, 3 without gaps to agree with their own "seq".
  return [lines, next = std::size_t{0}](OutgoingEvent& event) mutable {
    if (next == lines.size()) return false;
    event.seq = static_cast<std::int64_t>(next + 1);
    event.line = lines[next++];
    return true;
  };
}

// A work day's number read back as the date it was on, seen from the clock-out's local time.
TEST_F(SchemaTest, AWorkDayNumberIsTheLatestDateWithItUpToTheClockOut) {
  struct Case {
    const char* local_at;
    int day;
    const char* date;
  };
  // The numbers count a year in which February has 28 days, so March 7 is 31 + 28 + 7 = 66 in any
  // year. February 29 comes out as 31 + 29 = 60, the same as March 1, and only the clock-out's
  // time can tell them apart. Number 360 seen from January 5 2027 must be December 26 of 2026, as
  // that day of 2027 has not come yet.
  const Case kCases[] = {
      {"2027-01-01 02:00:00", 365, "2026-12-31"},  // before 05:00 on New Year's Day
      {"2027-01-01 17:00:00", 1, "2027-01-01"},
      {"2028-02-29 17:00:00", 60, "2028-02-29"},  // both leap days are number 60
      {"2028-03-01 17:00:00", 60, "2028-03-01"},
      {"2028-03-01 03:00:00", 59, "2028-02-28"},  // the station's day before March 1
      {"2027-03-10 12:00:00", 66, "2027-03-07"},  // a supervisor's clock-out days later
      {"2027-01-05 12:00:00", 360, "2026-12-26"},
  };
  PgConnection db(server_->NewDatabase());
  // The function under test is created by the migrations, so they have to run first.
  Migrate(db);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.local_at);
    EXPECT_EQ(db.Exec("SELECT ferrow.work_day_date($1::timestamp, $2::integer)",
                      {c.local_at, std::to_string(c.day)})
                  .Text(0, 0),
              c.date);
  }
}

TEST_F(SchemaTest, PunchPairsCarryRealDatesAcrossTheNewYear) {
  const std::string database = server_->NewDatabase();
  {
    PgConnection admin(database);
    Migrate(admin);
    BindSite(admin, "north", "ferrow");
  }
  PgEventStore store(database);
  SiteSnapshot snapshot;
  snapshot.employees = {{0, "12", "Ann", "Lee", {1, 2}, false},
                        {1, "12", "Second", "Record", {1}, false},
                        {2, "7", "José", "Núñez", {2}, true}};
  snapshot.zone_names = {"Warehouse", "Shipping"};
  store.SendSnapshot("north", snapshot);
  store.Send("north", "front.jsonl",
             Lines({
                 // 22:00 to 02:00, out on New Year's Day: booked on December 31.
                 ClockOut(1, "2027-01-01T02:00:00+01:00", "12", "2026-12-31", 22, 0, 2, 0, 1),
                 // 03:00 to 04:30 on January 2: before 05:00, so the work day before.
                 ClockOut(2, "2027-01-02T04:30:00+01:00", "7", "2027-01-01", 3, 0, 4, 50, 2),
                 // A clock-out whose record change failed filed nothing.
                 ClockOut(3, "2027-01-04T17:00:00+01:00", "12", "2027-01-04", 8, 0, 17, 0, 1),
                 Failed(4, "2027-01-04T17:00:01+01:00", 3),
                 ClockOut(5, "2027-01-04T17:30:00+01:00", "12", "2027-01-04", 8, 0, 17, 50, 2),
             }));

  PgConnection& db = store.Connection();
  PgResult pairs = db.Exec(
      "SELECT number, name, work_day, clock_in, clock_out, zone, zone_name, hours "
      "FROM ferrow.punch_pairs WHERE site = 'north' ORDER BY clock_in");
  const std::vector<std::vector<std::string>> expected = {
      {"12", "Ann Lee", "2026-12-31", "2026-12-31 22:00:00", "2027-01-01 02:00:00", "1",
       "Warehouse", "4.00"},
      {"7", "José Núñez", "2027-01-01", "2027-01-02 03:00:00", "2027-01-02 04:30:00", "2",
       "Shipping", "1.50"},
      {"12", "Ann Lee", "2027-01-04", "2027-01-04 08:00:00", "2027-01-04 17:30:00", "2", "Shipping",
       "9.50"},
  };
  ASSERT_EQ(pairs.Rows(), static_cast<int>(expected.size()));
  for (int r = 0; r < pairs.Rows(); ++r) {
    SCOPED_TRACE(r);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(pairs.Text(r, c), expected[r][c]) << "column " << c;
  }

  // December 31 2026 and January 1 2027 are both in ISO week 53 of 2026; January 4 opens week 1.
  PgResult weeks = db.Exec(
      "SELECT number, iso_year, iso_week, week_start, hours FROM ferrow.hours_by_week "
      "ORDER BY iso_year, iso_week, number");
  const std::vector<std::vector<std::string>> expected_weeks = {
      {"12", "2026", "53", "2026-12-28", "4.00"},
      {"7", "2026", "53", "2026-12-28", "1.50"},
      {"12", "2027", "1", "2027-01-04", "9.50"},
  };
  ASSERT_EQ(weeks.Rows(), static_cast<int>(expected_weeks.size()));
  for (int r = 0; r < weeks.Rows(); ++r) {
    SCOPED_TRACE(r);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(weeks.Text(r, c), expected_weeks[r][c]);
  }
  EXPECT_EQ(db.Exec("SELECT hours FROM ferrow.hours_by_day WHERE number = '12' AND "
                    "work_day = '2027-01-04'")
                .Text(0, 0),
            "9.50");
  EXPECT_EQ(db.Exec("SELECT count(*) FROM ferrow.events WHERE event = 'clock-out'").Int(0, 0), 3)
      << "the failed clock-out is not an event that happened";
}

// A clock-in line as a station writes it.
std::string ClockIn(int seq, const std::string& at, int hour, int hundredths) {
  nlohmann::ordered_json line = {
      {"seq", seq},     {"at", at},    {"by", "front"}, {"event", "clock-in"},
      {"number", "12"}, {"record", 0}, {"zone", 1}};
  line["in"] = {{"hour", hour}, {"hundredths", hundredths}};
  line["hash"] = "h" + std::to_string(seq);
  return line.dump();
}

// Shifts at a station in Berlin, each a clock-in and a clock-out event: the hours are the time
// between the two instants, the clock times' difference only where no clock change lies between.
TEST_F(SchemaTest, PunchPairsCountRealHoursAcrossAClockChange) {
  const std::string database = server_->NewDatabase();
  {
    PgConnection admin(database);
    Migrate(admin);
    BindSite(admin, "north", "ferrow");
  }
  PgEventStore store(database);
  SiteSnapshot snapshot;
  snapshot.employees = {{0, "12", "Ann", "Lee", {1}, false}};
  snapshot.zone_names = {"Warehouse"};
  store.SendSnapshot("north", snapshot);
  store.Send(
      "north", "front.jsonl",
      Lines({
          // The end of summer time: 01:30 CEST to 02:30 CET is 2 hours, 02:40 CEST to 02:10 CET
          // half an hour (both filed under October 24, the clock-out being before 05:00).
          ClockIn(1, "2026-10-25T01:30:00+02:00", 1, 50),
          ClockOut(2, "2026-10-25T02:30:00+01:00", "12", "2026-10-24", 1, 50, 2, 50, 1),
          ClockIn(3, "2026-10-25T02:40:00+02:00", 2, 66),
          ClockOut(4, "2026-10-25T02:10:00+01:00", "12", "2026-10-24", 2, 66, 2, 16, 1),
          // The start of summer time: 01:30 CET to 03:30 CEST is 1 hour.
          ClockIn(5, "2026-03-29T01:30:00+01:00", 1, 50),
          ClockOut(6, "2026-03-29T03:30:00+02:00", "12", "2026-03-28", 1, 50, 3, 50, 1),
          // No change between: the clock difference.
          ClockIn(7, "2026-10-26T07:00:00+01:00", 7, 0),
          ClockOut(8, "2026-10-26T15:30:00+01:00", "12", "2026-10-26", 7, 0, 15, 50, 1),
      }));
  PgConnection& db = store.Connection();
  PgResult pairs =
      db.Exec("SELECT work_day, hours, clock_change FROM ferrow.punch_pairs ORDER BY journal, seq");
  const std::vector<std::vector<std::string>> expected = {
      {"2026-10-24", "2.00", "t"},
      {"2026-10-24", "0.50", "t"},
      {"2026-03-28", "1.00", "t"},
      {"2026-10-26", "8.50", "f"},
  };
  ASSERT_EQ(pairs.Rows(), static_cast<int>(expected.size()));
  for (int r = 0; r < pairs.Rows(); ++r) {
    SCOPED_TRACE(r);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pairs.Text(r, c), expected[r][c]) << "column " << c;
  }
  EXPECT_EQ(
      db.Exec("SELECT hours FROM ferrow.hours_by_day WHERE work_day = '2026-10-24'").Text(0, 0),
      "2.50");
  EXPECT_EQ(
      db.Exec("SELECT hours FROM ferrow.hours_by_week WHERE week_start = '2026-10-19'").Text(0, 0),
      "2.50");
}

}  // namespace
}  // namespace ferrow::headoffice
