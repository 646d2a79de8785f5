// The head office as the witness of a site's journal: each way a station account can tamper
// with its files is caught, by verify at the site or by the next sync, and named with its file
// and line; and the head office shows the events that arrived late.
#include <gtest/gtest.h>

#include "tests/headoffice/site_fixture.h"

namespace ferrow::testing {
namespace {

class TamperingTest : public HeadOfficeTest {
 protected:
  int Verify(const std::filesystem::path& dir) {
    verify_out_.str("");
    std::ostringstream err;
    return admin::RunAdmin({"ferrow-admin", "--data-dir", dir.string(), "verify"}, clock_,
                           verify_out_, err);
  }
  std::ostringstream verify_out_;
};

// A file's lines with the chain computed afresh after `edit` changed their texts.
void Rechain(const std::filesystem::path& file, void (*edit)(std::vector<std::string>& bodies)) {
  std::vector<std::string> bodies;
  for (const std::string& line : FileLines(file))
    bodies.push_back(line.substr(0, line.rfind(",\"hash\"")));
  edit(bodies);
  WriteChain(file, bodies);
}

TEST_F(TamperingTest, EachTamperingIsCaughtAndNamedWithItsFileAndLine) {
  struct Case {
    const char* name;
    void (*tamper)(const std::filesystem::path& site);
    bool caught_by_verify;  // else by the sync after it
    const char* file;
    const char* message;
  };
  const Case kCases[] = {
      {"a line edited and the chain computed afresh",
       [](const std::filesystem::path& site) {
         Rechain(JournalFile(site, "front"), [](std::vector<std::string>& bodies) {
           const auto at = bodies[2].find("\"zone\":");
           bodies[2][at + 7] = '9';
         });
       },
       false, "front.jsonl", " line 5: seq 5 is not the event the head office holds"},
      {"two stations' files swapped",
       [](const std::filesystem::path& site) {
         const auto front = JournalFile(site, "front"), back = JournalFile(site, "back");
         std::filesystem::rename(front, site / "swap");
         std::filesystem::rename(back, front);
         std::filesystem::rename(site / "swap", back);
       },
       true, "front.jsonl", " line 1: by \"back\" in the file of station \"front\""},
      {"punches backdated with the clock set back",
       [](const std::filesystem::path& site) {
         JournalWriter station(site, "front", "front");
         station.AppendLine(At(2027, 1, 2, 9, 0), journal_event::kClockOut, {"12", 0},
                            ClockOutMembers({"2027-01-02", 3, 8, 0, 9, 0, 1}));
       },
       true, "front.jsonl", " line 6: at 2027-01-02T09:00:00+01:00 is earlier than line 5's"},
      {"a file deleted",
       [](const std::filesystem::path& site) {
         std::filesystem::remove(JournalFile(site, "back"));
       },
       false, "back.jsonl", ": gone; the head office holds its events up to seq 3"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string site = "site" + std::to_string(++n);
    const auto dir = NewSite(site);
    Journal(dir, "front", 5);
    Journal(dir, "back", 3);
    ASSERT_EQ(Sync(dir, site), 0) << err_.str();
    Verify(dir);
    const std::string before = verify_out_.str();
    ASSERT_EQ(before.find(c.message), std::string::npos) << before;

    c.tamper(dir);
    const std::string named = (JournalDir(dir) / c.file).string() + c.message;
    if (c.caught_by_verify) {
      EXPECT_EQ(Verify(dir), 1);
      EXPECT_NE(verify_out_.str().find(named), std::string::npos) << verify_out_.str();
    } else {
      EXPECT_EQ(Sync(dir, site), 1);
      EXPECT_NE(err_.str().find(named), std::string::npos) << err_.str();
    }
  }
}

// Late at the head office: an event earlier than one received by an earlier sync, and one
// further behind its arrival than the head office allows.
TEST_F(TamperingTest, TheHeadOfficeShowsEventsThatArrivedLate) {
  const auto dir = NewSite("north");
  struct Punch {
    ClockReading at;
    const char* work_day;
  };
  const auto punch = [&](const std::vector<Punch>& punches) {
    JournalWriter station(dir, "front", "front");
    for (const Punch& p : punches) {
      ASSERT_EQ(station
                    .AppendLine(p.at, journal_event::kClockOut, {"12", 0},
                                ClockOutMembers({p.work_day, 0, 8, 0, p.at.hour, 0, 1}))
                    .status,
                AppendStatus::kWritten);
    }
  };
  // Days behind its arrival (a backlog, or a clock set back), then two in the future.
  punch({{At(2027, 1, 1, 11, 0), "2027-01-01"},
         {At(2099, 1, 5, 9, 0), "2099-01-05"},
         {At(2099, 1, 5, 10, 0), "2099-01-05"}});
  ASSERT_EQ(Sync(dir, "north"), 0) << err_.str();
  // Earlier than the last event the sync before sent, then on from it.
  punch({{At(2099, 1, 5, 9, 30), "2099-01-05"}, {At(2099, 1, 5, 11, 0), "2099-01-05"}});
  ASSERT_EQ(Sync(dir, "north"), 0) << err_.str();

  headoffice::PgConnection db(database_);
  const auto late = db.Exec("SELECT seq, why FROM ferrow.late_events ORDER BY seq");
  ASSERT_EQ(late.Rows(), 2);
  EXPECT_EQ(late.Text(0, 0) + " " + late.Text(0, 1).substr(0, 18), "1 behind its arrival");
  EXPECT_EQ(late.Text(1, 0) + " " + late.Text(1, 1), "4 earlier than an event received before it");

  // The report marks the hours those events touch.
  {
    std::ostringstream out, err;
    ASSERT_EQ(admin::RunAdmin(
                  {"ferrow-admin", "--data-dir", dir.string(), "report", "--database", database_,
                   "--site", "north", "--from", "2027-01-01", "--to", "2099-12-31"},
                  clock_, out, err),
              0)
        << err.str();
    const auto lines = FileLinesOf(out.str());
    const auto row = [&](const std::string& date) {
      for (const auto& line : lines) {
        if (line.starts_with("12 ") && line.find(date) != std::string::npos) return line;
      }
      return std::string();
    };
    EXPECT_EQ(row("2027-01-01").back(), '*') << out.str();
    EXPECT_EQ(row("2099-01-05").back(), '*') << out.str();
    EXPECT_NE(out.str().find("* hours with an event the head office flagged late"),
              std::string::npos)
        << out.str();
  }

  // The head office's allowance: a backlog a year old is no longer shown.
  std::ostringstream out, err;
  ASSERT_EQ(admin::RunAdmin({"ferrow-admin", "headoffice", "init", "--database", database_,
                             "--max-clock-skew", "1000000"},
                            clock_, out, err),
            0)
      << err.str();
  EXPECT_EQ(db.Exec("SELECT string_agg(seq::text, ',') FROM ferrow.late_events").Text(0, 0), "4");
}

}  // namespace
}  // namespace ferrow::testing
