// ferrow-admin sync against a real server: sites, reruns, broken chains, replaced files, lines
// cut short.
#include <gtest/gtest.h>

#include <algorithm>

#include "ferrow/ops/sync.h"
#include "tests/headoffice/site_fixture.h"

namespace ferrow::testing {
namespace {

using SiteSyncTest = HeadOfficeTest;

TEST_F(SiteSyncTest, TwoSitesSendEveryEventOnceAndARerunSendsNothing) {
  const auto north = NewSite("north");
  const auto south = NewSite("south");
  // Both sites have a station called "front": the site keeps their events apart.
  const auto north_front = Journal(north, "front", 40);
  const auto north_admin = Journal(north, "admin-office", 3);
  const auto south_front = Journal(south, "front", 25);

  ASSERT_EQ(Sync(north, "North Shop"), 0) << err_.str();
  EXPECT_NE(out_.str().find("site North Shop: 43 events sent from 2 journal files"),
            std::string::npos)
      << out_.str();
  ASSERT_EQ(Sync(south, "south"), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");

  EXPECT_EQ(Stored("North Shop", "front.jsonl"), FileLines(north_front));
  EXPECT_EQ(Stored("North Shop", "admin-office.jsonl"), FileLines(north_admin));
  EXPECT_EQ(Stored("south", "front.jsonl"), FileLines(south_front));

  ASSERT_EQ(Sync(north, "North Shop"), 0) << err_.str();
  EXPECT_NE(out_.str().find("site North Shop: 0 events sent"), std::string::npos) << out_.str();
  EXPECT_EQ(Stored("North Shop", "front.jsonl"), FileLines(north_front));

  // A site that was offline for a while: its backlog goes with the next run, with its own times.
  {
    JournalWriter station(north, "front", "front");
    for (int day = 11; day <= 13; ++day) {
      ASSERT_EQ(
          station
              .AppendLine(At(2027, 1, day, 16, 30), journal_event::kClockOut, {"7", 1},
                          ClockOutMembers({"2027-01-" + std::to_string(day), 0, 8, 0, 16, 50, 2}))
              .status,
          AppendStatus::kWritten);
    }
  }
  ASSERT_EQ(Sync(north, "North Shop"), 0) << err_.str();
  EXPECT_NE(out_.str().find("front.jsonl: 3 events sent"), std::string::npos) << out_.str();
  EXPECT_EQ(Stored("North Shop", "front.jsonl"), FileLines(north_front));
  headoffice::PgConnection db(database_);
  EXPECT_EQ(db.Exec("SELECT at FROM ferrow.journal_events WHERE site = 'North Shop' AND "
                    "journal = 'front.jsonl' AND seq = 41")
                .Text(0, 0),
            "2027-01-11 15:30:00+00");
}

// Syncs, changes the employees and zone names with the admin command, and syncs again. The second
// sync has to take away what is gone at the site as well as update what changed.
TEST_F(SiteSyncTest, TheSnapshotReplacesTheSitesEmployeesAndZoneNames) {
  const auto north = NewSite("north");
  Journal(north, "front", 1);
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();
  std::ostringstream out, err;
  ASSERT_EQ(admin::RunAdmin({"ferrow-admin", "--data-dir", north.string(), "remove", "7"}, clock_,
                            out, err),
            0)
      << err.str();
  ASSERT_EQ(admin::RunAdmin({"ferrow-admin", "--data-dir", north.string(), "zone", "2", "Docks"},
                            clock_, out, err),
            0)
      << err.str();
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();

  headoffice::PgConnection db(database_);
  headoffice::PgResult employees =
      db.Exec("SELECT number, first_name, last_name, zones, clocked_in FROM ferrow.employees");
  // One row proves that number 7 was deleted from the head office's table too. It is an assertion
  // because the lines below read row 0.
  ASSERT_EQ(employees.Rows(), 1);
  // The columns are compared as PostgreSQL prints them: an array in braces, and "f" for false.
  EXPECT_EQ(employees.Text(0, 0) + " " + employees.Text(0, 1) + " " + employees.Text(0, 2) + " " +
                employees.Text(0, 3) + " " + employees.Text(0, 4),
            "12 Ann Lee {1,2} f");
  EXPECT_EQ(db.Exec("SELECT name FROM ferrow.zones WHERE zone = 2").Text(0, 0), "Docks");
  EXPECT_EQ(db.Exec("SELECT name FROM ferrow.punch_pairs").Text(0, 0), "Ann Lee");
}

// A changed line: another zone.
void ChangeZone(std::string& line) {
  // The searched text is 7 characters long, so at + 7 is the first character of the zone's value.
  // A '1' becomes '2' and anything else becomes '1', so the line always differs from before but
  // keeps its length and its form. The line must have a zone member, as the position is used as
  // found.
  const auto at = line.find("\"zone\":");
  line[at + 7] = line[at + 7] == '1' ? '2' : '1';
}

// Each way to break a chain: the head office gets the lines before the break, nothing after.
TEST_F(SiteSyncTest, ABrokenChainSendsNothingFromTheBreakOnAndNamesTheLine) {
  struct Case {
    const char* name;
    std::size_t line;  // of the break
    void (*tamper)(std::vector<std::string>& lines);
  };
  const Case kCases[] = {
      {"a line changed", 4, [](std::vector<std::string>& l) { ChangeZone(l[3]); }},
      {"a line removed", 4, [](std::vector<std::string>& l) { l.erase(l.begin() + 3); }},
      {"two lines swapped", 4, [](std::vector<std::string>& l) { std::swap(l[3], l[4]); }},
      {"the last line changed", 6, [](std::vector<std::string>& l) { ChangeZone(l[5]); }},
      {"a line that is no event, with its line end", 7,
       [](std::vector<std::string>& l) { l.emplace_back("{\"seq\":7,\"at"); }},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so each needs a site name of its own. Under a common name the
    // lines stored by one case would be compared with the file of the next.
    const std::string site = "site" + std::to_string(++n);
    const auto dir = NewSite(site);
    const auto broken = Journal(dir, "front", 6);
    const auto whole = Journal(dir, "back", 2);
    auto lines = FileLines(broken);
    const std::vector<std::string> before(lines.begin(), lines.begin() + (c.line - 1));
    c.tamper(lines);
    WriteLines(broken, lines);

    // The exit code is 1 although part of the data was sent. One broken file fails the run as a
    // whole but does not keep "back" from being stored, as checked below.
    EXPECT_EQ(Sync(dir, site), 1);
    EXPECT_NE(err_.str().find(broken.string() + " line " + std::to_string(c.line) + ": "),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(Stored(site, "front.jsonl"), before);
    EXPECT_EQ(Stored(site, "back.jsonl"), FileLines(whole)) << "the other file is sent";
    // A rerun sends nothing more and says so again.
    EXPECT_EQ(Sync(dir, site), 1);
    EXPECT_EQ(Stored(site, "front.jsonl"), before);
  }
}

// A file that no longer holds what the head office has from it: named, nothing more sent.
TEST_F(SiteSyncTest, AFileThatContradictsTheHeadOfficeIsNamed) {
  // Describes the journal written over the first one, which had five events that were all sent.
  struct Case {
    const char* name;
    int shifts_after;
    int month_after;
    const char* message;
  };
  // The replacement has 7 events, so its length gives no hint, and the mismatch is found at seq 5,
  // the last one the head office holds. The short file has only 3 events and no seq 5 to compare,
  // so it gets the message about the two ends.
  const Case kCases[] = {
      {"replaced by another journal", 7, 2, " line 5: seq 5 is not the event"},
      {"cut short", 3, 1, "holds events up to seq 3, the head office up to seq 5"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string site = "site" + std::to_string(++n);
    const auto dir = NewSite(site);
    const auto file = Journal(dir, "front", 5);
    const auto sent = FileLines(file);
    ASSERT_EQ(Sync(dir, site), 0) << err_.str();
    // Writes the file anew under the same name, so the head office still takes it for the journal
    // it knows.
    Journal(dir, "front", c.shifts_after, 2027, c.month_after);

    EXPECT_EQ(Sync(dir, site), 1);
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    // The head office keeps its five lines: the new file neither replaces nor shortens them.
    EXPECT_EQ(Stored(site, "front.jsonl"), sent);
  }
}

TEST_F(SiteSyncTest, ALineCutShortWaitsAtTheEndAndIsPassedOverOnceEnded) {
  const auto dir = NewSite("north");
  const auto file = Journal(dir, "front", 3);
  const auto whole = FileLines(file);
  std::ofstream(file, std::ios::app | std::ios::binary) << R"({"seq":4,"at":"2027-01)";

  ASSERT_EQ(Sync(dir, "north"), 0) << err_.str();
  EXPECT_EQ(Stored("north", "front.jsonl"), whole);

  // The station's next punch ends the cut line and goes on from line 3's chain.
  JournalWriter station(dir, "front", "front");
  ASSERT_EQ(station
                .AppendLine(At(2027, 1, 5, 17, 0), journal_event::kClockOut, {"12", 0},
                            ClockOutMembers({"2027-01-05", 0, 8, 0, 17, 0, 1}))
                .status,
            AppendStatus::kWritten);
  ASSERT_EQ(Sync(dir, "north"), 0) << err_.str();
  EXPECT_NE(err_.str().find(file.string() + " line 4: not an event"), std::string::npos)
      << err_.str();
  auto expected = whole;
  expected.push_back(FileLines(file).back());
  EXPECT_EQ(Stored("north", "front.jsonl"), expected);
}

TEST_F(SiteSyncTest, NamesThatDifferOnlyInCaseAreOneSiteAndTheSecondIsRefused) {
  const auto north = NewSite("north");
  ASSERT_EQ(Sync(north, "north"), 0) << err_.str();
  const auto other = NewSite("other");
  for (const char* clash : {"North", "NORTH"}) {
    SCOPED_TRACE(clash);
    std::ostringstream out, err;
    EXPECT_EQ(admin::RunAdmin({"ferrow-admin", "headoffice", "add-site", clash, "--role", "ferrow",
                               "--database", database_},
                              clock_, out, err),
              1);
    EXPECT_NE(err.str().find("the head office has the site north"), std::string::npos) << err.str();
    EXPECT_EQ(Sync(other, clash), 1);  // nor is it bound to anyone
  }
  EXPECT_EQ(Sync(north, "north"), 0) << err_.str();  // the site itself goes on
}

// A clock-out of employee 12 on January `day`, with `extra` members after its own.
std::string ClockOutBody(int seq, int day, const std::string& extra = "") {
  nlohmann::ordered_json event = {
      {"seq", seq},     {"at", "2027-01-0" + std::to_string(day) + "T17:00:00+01:00"},
      {"by", "front"},  {"event", "clock-out"},
      {"number", "12"}, {"record", 0}};
  const auto members =
      ClockOutMembers({"2027-01-0" + std::to_string(day), seq % 10, 8, 0, 17, 0, 1});
  for (const auto& [key, value] : members.items()) event[key] = value;
  std::string body = event.dump();
  body.pop_back();
  return extra.empty() ? body : body + "," + extra;
}

// A line whose chain holds but which the server cannot read as jsonb: kept aside with the
// server's reason, the lines after it and the other files stored, the file and line named.
TEST_F(SiteSyncTest, ALineTheServerCannotReadIsKeptAsideAndTheChainGoesOn) {
  struct Case {
    const char* name;
    std::string member;
    const char* reason;
  };
  const Case kCases[] = {
      {"a NUL escape", R"("reason":"a\u0000b")", "\\u0000"},
      {"a NUL escape in a nested member", R"("changes":{"first":["Ann","\u0000"]})", "\\u0000"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string site = "site" + std::to_string(++n);
    const auto dir = NewSite(site);
    const auto file = JournalFile(dir, "front");
    const auto lines =
        WriteChain(file, {ClockOutBody(1, 1), ClockOutBody(2, 2), ClockOutBody(3, 3),
                          ClockOutBody(4, 4, c.member), ClockOutBody(5, 5), ClockOutBody(6, 6)});
    const auto whole = Journal(dir, "back", 2);

    EXPECT_EQ(Sync(dir, site), 1);
    EXPECT_NE(err_.str().find(file.string() + " line 4: the head office cannot store it"),
              std::string::npos)
        << err_.str().substr(0, 2000);
    EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str().substr(0, 2000);
    EXPECT_EQ(Stored(site, "front.jsonl"),
              std::vector<std::string>({lines[0], lines[1], lines[2], lines[4], lines[5]}));
    EXPECT_EQ(Stored(site, "back.jsonl"), FileLines(whole));
    headoffice::PgConnection db(database_);
    const auto aside =
        db.Exec("SELECT seq, line = $2, reason FROM ferrow.quarantined_lines WHERE site = $1",
                {site, lines[3]});
    ASSERT_EQ(aside.Rows(), 1);
    EXPECT_EQ(aside.Text(0, 0) + " " + aside.Text(0, 1), "4 t");
    EXPECT_EQ(db.Exec("SELECT count(*) FROM ferrow.punch_pairs WHERE site = $1", {site}).Int(0, 0),
              6 - 1 + 2);

    // The next run has nothing more to send, and the line stays where it is.
    EXPECT_EQ(Sync(dir, site), 0) << err_.str().substr(0, 2000);
    EXPECT_NE(out_.str().find("front.jsonl: 0 events sent"), std::string::npos) << out_.str();
  }
}

// A line nested deeper than any event, put in by hand: the reader refuses it unread, so the
// sync names it and passes over it, the chain going on from the line before.
TEST_F(SiteSyncTest, ALineNestedDeeperThanAnyEventIsNamedAndPassedOver) {
  const auto dir = NewSite("north");
  const auto file = Journal(dir, "front", 5);
  auto lines = FileLines(file);
  const auto events = lines;
  const std::size_t kDepth = 200000;
  lines.insert(lines.begin() + 3, "{\"seq\":4,\"reason\":" + std::string(kDepth, '[') +
                                      std::string(kDepth, ']') + ",\"hash\":\"" +
                                      std::string(kHashHexLength, '0') + "\"}");
  WriteLines(file, lines);
  const auto whole = Journal(dir, "back", 2);

  EXPECT_EQ(Sync(dir, "north"), 1);
  EXPECT_NE(err_.str().find(file.string() + " line 4: not a journal event (nested deeper"),
            std::string::npos)
      << err_.str().substr(0, 2000);
  EXPECT_EQ(Stored("north", "front.jsonl"), events);
  EXPECT_EQ(Stored("north", "back.jsonl"), FileLines(whole));
}

// A site cannot hide a line that reads as an event by setting it aside.
TEST_F(SiteSyncTest, ALineThatReadsAsAnEventCannotBeKeptAside) {
  const auto dir = NewSite("north");
  const auto lines = FileLines(Journal(dir, "front", 1));
  headoffice::PgConnection admin(database_);
  headoffice::BindSite(admin, "north", "ferrow");
  EXPECT_THROW(admin.Exec("INSERT INTO ferrow.quarantined_lines (site, journal, seq, line) "
                          "VALUES ('north', 'front.jsonl', 1, $1)",
                          {lines[0]}),
               headoffice::PgError);
}

TEST_F(SiteSyncTest, RefusesWhatCannotBeSynced) {
  const auto dir = NewSite("north");
  EXPECT_EQ(Sync(dir, ""), 2);
  EXPECT_EQ(Sync(dir, "bad\nname"), 2);
  for (const char* blank : {" north", "north ", "  "}) {
    SCOPED_TRACE(blank);
    EXPECT_EQ(Sync(dir, blank), 2);
    EXPECT_NE(err_.str().find("--site: no blanks"), std::string::npos) << err_.str();
  }
  std::filesystem::remove(JournalDir(dir));
  EXPECT_EQ(Sync(dir, "north"), 1);
  EXPECT_NE(err_.str().find("no journal here"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace ferrow::testing
