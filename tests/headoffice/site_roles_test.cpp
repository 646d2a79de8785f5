// Two sites' login roles and the office's read role on a real server: each site syncs its own
// site only, every write of another site's rows (and every change of a row already stored) is
// refused by the server itself, and what the views show is the line the station wrote.
#include "ferrow/headoffice/site_roles.h"

#include <gtest/gtest.h>

#include "tests/headoffice/site_fixture.h"

namespace ferrow::testing {
namespace {

// Every test starts from a fresh database with two bound sites already synced: north holds four
// events and south three, both from a journal named front.jsonl. Tests then act through one of
// three sign-ins: a site's own role, the read role `office`, or plain `database_`, which has the
// superuser's rights and serves to inspect or alter rows behind the sites' backs.
class SiteRolesTest : public HeadOfficeTest {
 protected:
  // The base SetUp has to run first, since it sets `database_`, which add-site and As() use below.
  // A failed ASSERT here returns early, and GoogleTest then skips the test body.
  void SetUp() override {
    HeadOfficeTest::SetUp();
    LoginRole("north");
    LoginRole("south");
    LoginRole("office", "ferrow_office");
    // Each site is bound to a login role of the same name, so the roles must exist before this
    // loop. Roles belong to the server and outlive a test, while the bindings are made again in
    // each new database.
    for (const char* site : {"north", "south"}) {
      std::ostringstream out, err;
      ASSERT_EQ(admin::RunAdmin({"ferrow-admin", "headoffice", "add-site", site, "--role", site,
                                 "--database", database_},
                                clock_, out, err),
                0)
          << err.str();
    }
    north_ = NewSite("north");
    south_ = NewSite("south");
    north_file_ = Journal(north_, "front", 4);
    Journal(south_, "front", 3);
    // SyncAs rather than Sync, because Sync would first try to bind the site to `ferrow` instead
    // of leaving it with its own role.
    ASSERT_EQ(SyncAs(north_, "north", As(database_, "north")), 0) << err_.str();
    ASSERT_EQ(SyncAs(south_, "south", As(database_, "south")), 0) << err_.str();
  }

  // Reads through `database_`, so no site's row policy narrows the sum. The total comes back as
  // text and is compared exactly, without rounding.
  std::string NorthHours() {
    headoffice::PgConnection db(database_);
    return db.Exec("SELECT sum(hours)::text FROM ferrow.punch_pairs WHERE site = 'north'")
        .Text(0, 0);
  }

  std::filesystem::path north_, south_, north_file_;
};

// South's role tries each statement in turn. Each must fail with a message about rights, and
// north's hours and stored lines must afterwards equal those taken before the first attempt.
TEST_F(SiteRolesTest, EveryWriteOfAnotherSitesRowsOrOfAStoredRowIsRefusedByTheServer) {
  // A genuine event, so the inserts below cannot be turned down merely for malformed JSON. It is
  // pasted into SQL literals unescaped and therefore must not contain a single quote.
  const std::string line = FileLines(north_file_).back();
  const std::vector<std::string> kStatements = {
      // Another site's rows.
      "INSERT INTO ferrow.journal_events (site, journal, seq, line) VALUES "
      "('north', 'fake.jsonl', 1, '" +
          line + "')",
      "UPDATE ferrow.journal_events SET line = line WHERE site = 'north'",
      "DELETE FROM ferrow.journal_events WHERE site = 'north'",
      "INSERT INTO ferrow.employees VALUES ('north', 9, '99', 'Made', 'Up', '{1}', false)",
      "DELETE FROM ferrow.employees WHERE site = 'north'",
      "UPDATE ferrow.zones SET name = 'X' WHERE site = 'north'",
      "SELECT ferrow.replace_snapshot('north', '{9}', '{99}', '{Made}', '{Up}', '{1}', '{f}', "
      "'{}')",
      "UPDATE ferrow.sites SET login_role = 'south' WHERE site = 'north'",
      "INSERT INTO ferrow.sites (site, login_role) VALUES ('east', 'south')",
      // Its own rows, once stored.
      "UPDATE ferrow.journal_events SET line = line WHERE site = 'south'",
      "DELETE FROM ferrow.journal_events WHERE site = 'south'",
      "TRUNCATE ferrow.journal_events",
      "DELETE FROM ferrow.employees WHERE site = 'south'",
      // Its own new event with a body, time or arrival of its choosing.
      "INSERT INTO ferrow.journal_events (site, journal, seq, line, body) VALUES "
      "('south', 'x.jsonl', 1, '" +
          line + "', '{}')",
      "INSERT INTO ferrow.journal_events (site, journal, seq, line, received_at) VALUES "
      "('south', 'x.jsonl', 1, '" +
          line + "', now())",
      // The schema every site reads.
      "CREATE OR REPLACE VIEW ferrow.punch_pairs AS SELECT * FROM ferrow.punch_pairs",
      "CREATE TABLE ferrow.extra (x integer)",
      "ALTER TABLE ferrow.journal_events DISABLE ROW LEVEL SECURITY",
      "DROP VIEW ferrow.hours_by_day",
  };
  const std::string hours = NorthHours();
  const auto stored = Stored("north", "front.jsonl");
  // One connection serves all the statements with no transaction opened around them. Inside one,
  // the first refusal would make PostgreSQL answer the rest with "current transaction is aborted",
  // which matches none of the accepted messages.
  headoffice::PgConnection south(As(database_, "south"));
  for (const std::string& statement : kStatements) {
    SCOPED_TRACE(statement);
    try {
      south.Exec(statement.c_str());
      // An UPDATE or DELETE whose rows a policy merely hides succeeds in PostgreSQL with zero rows
      // changed, so it would end up here too: the test asks for an error, not just for no effect.
      ADD_FAILURE() << "accepted";
    } catch (const headoffice::PgError& e) {
      // Refused for want of the right, not for a mistake in the statement.
      const std::string what = e.what();
      // The first three texts are PostgreSQL's own, for a missing grant, a row policy and
      // ownership. The fourth is not a PostgreSQL message but names the site's binding. A syntax
      // error or unknown column matches none of them.
      EXPECT_TRUE(what.find("permission denied") != std::string::npos ||
                  what.find("row-level security") != std::string::npos ||
                  what.find("must be owner") != std::string::npos ||
                  what.find("is not bound to role") != std::string::npos)
          << what;
    }
  }
  EXPECT_EQ(NorthHours(), hours);
  EXPECT_EQ(Stored("north", "front.jsonl"), stored);
  // Nor can it read them.
  EXPECT_EQ(south.Exec("SELECT count(*) FROM ferrow.journal_events WHERE site = 'north'").Int(0, 0),
            0);
  // No site filter here: a count of 1 means that south still sees its own rows through the view,
  // while north's stay hidden.
  EXPECT_EQ(south.Exec("SELECT count(DISTINCT site) FROM ferrow.punch_pairs").Int(0, 0), 1);
}

TEST_F(SiteRolesTest, ASiteSyncsOnlyTheSiteItsRoleIsBoundTo) {
  // South's credentials with a made-up directory under north's name.
  const auto fake = NewSite("fake");
  // Twenty shifts built from the same values as north's four, so events 5 to 20 would be new and
  // would raise north's hours if the server took them.
  Journal(fake, "front", 20);
  const std::string hours = NorthHours();
  EXPECT_EQ(SyncAs(fake, "north", As(database_, "south")), 1);
  EXPECT_NE(err_.str().find("site \"north\" is not bound to the database role \"south\""),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(NorthHours(), hours);
  headoffice::PgConnection db(database_);
  EXPECT_EQ(db.Exec("SELECT count(*) FROM ferrow.employees WHERE site = 'north'").Int(0, 0), 2);

  // Its own site goes on as before.
  Journal(south_, "front", 5);
  EXPECT_EQ(SyncAs(south_, "south", As(database_, "south")), 0) << err_.str();
  // South had sent three events. The rewritten file repeats those from the same values and adds
  // two, so only seq 4 and 5 go out.
  EXPECT_NE(out_.str().find("front.jsonl: 2 events sent"), std::string::npos) << out_.str();
}

TEST_F(SiteRolesTest, TheOfficeReadsEverySiteAndWritesNothing) {
  headoffice::PgConnection office(As(database_, "office"));
  EXPECT_EQ(office.Exec("SELECT string_agg(DISTINCT site, ',' ORDER BY site) FROM ferrow.events")
                .Text(0, 0),
            "north,south");
  for (const char* view : {"ferrow.punch_pairs", "ferrow.hours_by_day", "ferrow.hours_by_week",
                           "ferrow.employee_names"}) {
    SCOPED_TRACE(view);
    EXPECT_EQ(
        office.Exec((std::string("SELECT count(DISTINCT site) FROM ") + view).c_str()).Int(0, 0),
        2);
  }
  EXPECT_THROW(office.Exec("DELETE FROM ferrow.journal_events"), headoffice::PgError);
  // Its report over every site.
  std::ostringstream out, err;
  // The data directory is north's, which knows nothing of south, so "Site south" in the output can
  // only come from the database. The date range takes in the January days that Journal uses by
  // default.
  EXPECT_EQ(admin::RunAdmin({"ferrow-admin", "--data-dir", north_.string(), "report", "--database",
                             As(database_, "office"), "--all-sites", "--from", "2027-01-01", "--to",
                             "2027-01-31"},
                            clock_, out, err),
            0)
      << err.str();
  EXPECT_NE(out.str().find("Site south"), std::string::npos) << out.str();
}

// What the views read is the stored line: a body changed beside it (even by the owner) is the
// line's again, and a stored line that is not the site's any more stops the next sync.
TEST_F(SiteRolesTest, TheViewsReadTheLineAndSyncComparesTheLastStoredLine) {
  const std::string hours = NorthHours();
  headoffice::PgConnection admin(database_);
  // Only `body` is touched. Journal stamps its clock-outs at 17:00, so a view that read the
  // altered hour 23 would give a different sum.
  admin.Exec(
      "UPDATE ferrow.journal_events SET body = jsonb_set(body, '{out,hour}', '23') "
      "WHERE site = 'north'");
  EXPECT_EQ(NorthHours(), hours);

  // The file now has six events, which leaves 5 and 6 waiting to be sent. Without them the count
  // of four at the end would prove nothing.
  Journal(north_, "front", 6);
  // Seq 4 is the last line stored, the one sync compares. Journal gives only zones 1 and 2, so
  // writing 9 is sure to make the stored line differ from the file's.
  admin.Exec(
      "UPDATE ferrow.journal_events SET line = regexp_replace(line, '\"zone\":\\d', '\"zone\":9') "
      "WHERE site = 'north' AND seq = 4");
  EXPECT_EQ(SyncAs(north_, "north", As(database_, "north")), 1);
  EXPECT_NE(err_.str().find(north_file_.string() + " line 4: seq 4 is not the event the head "
                                                   "office holds"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(Stored("north", "front.jsonl").size(), 4u) << "nothing more sent";
}

TEST_F(SiteRolesTest, AddSiteRefusesWhatItCannotBind) {
  LoginRole("west");
  headoffice::PgConnection admin(database_);
  // Guarded because the role stays on the server after the test's database is done with, and
  // CREATE ROLE fails on a name that exists.
  admin.ExecScript(
      "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'no_login') THEN "
      "CREATE ROLE no_login NOLOGIN; END IF; END $$");
  struct Case {
    const char* site;
    const char* role;
    int code;
    const char* message;
  };
  // The order matters: `east` must still be unbound until the last row binds it. Exit code 1 is a
  // refusal and 2 a bad argument. Binding north to its own role again returns 0, though the text
  // is the same as for the refused role `west`.
  const Case kCases[] = {
      {"east", "nobody_here", 1, "no role \"nobody_here\""},
      {"east", "no_login", 1, "role \"no_login\" cannot sign in"},
      {"north", "west", 1, "site \"north\" is bound to role \"north\" already"},
      {"north", "north", 0, "site \"north\" is bound to role \"north\" already"},
      {"east", "west\"; DROP SCHEMA ferrow CASCADE; --", 1, "no role"},
      {"", "west", 2, "--site"},
      {"east", "west", 0, "site \"east\" bound to role \"west\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.site) + " " + c.role);
    std::ostringstream out, err;
    EXPECT_EQ(admin::RunAdmin({"ferrow-admin", "headoffice", "add-site", c.site, "--role", c.role,
                               "--database", database_},
                              clock_, out, err),
              c.code);
    // Both streams are searched together, so a case need not say whether its message goes to
    // output or error.
    EXPECT_NE((out.str() + err.str()).find(c.message), std::string::npos) << out.str() << err.str();
  }
  // Only the last case may have added a row, and north must not have moved to `west`. The query
  // also needs the `ferrow` schema, so it would fail had the DROP SCHEMA inside the role name been
  // run.
  EXPECT_EQ(admin
                .Exec("SELECT string_agg(site || ':' || login_role, ',' ORDER BY site) "
                      "FROM ferrow.sites")
                .Text(0, 0),
            "east:west,north:north,south:south");
}

}  // namespace
}  // namespace ferrow::testing
