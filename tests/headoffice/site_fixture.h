// A head office (a fresh database on the tests' own server) and sites to sync into it: data
// directories with an employee file, zone names and the journal on, in private temp dirs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ferrow/admin/admin_cli.h"
#include "ferrow/admin/headoffice_commands.h"
#include "ferrow/headoffice/pg_connection.h"
#include "ferrow/headoffice/schema.h"
#include "ferrow/headoffice/site_roles.h"
#include "ferrow/journal/journal.h"
#include "tests/headoffice/journal_maker.h"
#include "tests/headoffice/pg_server.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::testing {

inline std::vector<std::string> FileLines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> FileLinesOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline void WriteLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << '\n';
}

// A journal file written line by line as the writer does (seq, chain), from each line's text
// before its hash; built by hand so that a line may be one no writer would make.
inline std::vector<std::string> WriteChain(const std::filesystem::path& file,
                                           const std::vector<std::string>& bodies) {
  std::vector<std::string> lines;
  std::string hash(kGenesisHash);
  for (const std::string& body : bodies) {
    hash = ChainHash(hash, body);
    lines.push_back(body + ",\"hash\":\"" + hash + "\"}");
  }
  WriteLines(file, lines);
  return lines;
}

// A reading in a zone one hour east of UTC.
inline ClockReading At(int year, int month, int day, int hour, int minute) {
  ClockReading r = MakeReading(year, month, day, hour, minute);
  r.utc_offset_seconds = 3600;
  return r;
}

class HeadOfficeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<PgServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override { database_ = NewHeadOffice(); }

  // A fresh database set up as the head office's administrator does it.
  static std::string NewHeadOffice() {
    const std::string database = server_->NewDatabase();
    headoffice::PgConnection db(database);
    headoffice::Migrate(db);
    return database;
  }

  // `database` signed in as `role`: a later keyword of a connection string wins.
  static std::string As(const std::string& database, const std::string& role) {
    return database + " user=" + role;
  }

  // A login role of the tests' server (made once per server), member of `member_of` if given.
  static void LoginRole(const std::string& role, const std::string& member_of = "") {
    headoffice::PgConnection db(server_->ConnInfo());
    db.ExecScript(("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + role +
                   "') THEN CREATE ROLE " + role + " LOGIN; END IF; END $$")
                      .c_str());
    if (!member_of.empty()) db.ExecScript(("GRANT " + member_of + " TO " + role).c_str());
  }

  // A data directory with employees 12 (Ann Lee) and 7 (José Núñez), two zone names and the
  // journal on.
  std::filesystem::path NewSite(const std::string& name) {
    const auto dir = root_ / name;
    std::filesystem::create_directories(dir);
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"init", "--zone", "Warehouse", "--zone", "Shipping"},
             {"add", "12", "--first", "Ann", "--last", "Lee", "--zones", "1,2"},
             {"add", "7", "--first", "José", "--last", "Núñez", "--zones", "2"}}) {
      std::vector<std::string> args = {"ferrow-admin", "--data-dir", dir.string()};
      args.insert(args.end(), command.begin(), command.end());
      std::ostringstream out, err;
      EXPECT_EQ(admin::RunAdmin(args, clock_, out, err), 0) << err.str();
    }
    // init starts a journal with the set-up's own events; each test writes the journal it needs.
    std::filesystem::remove_all(JournalDir(dir));
    std::filesystem::create_directories(JournalDir(dir));
    return dir;
  }

  // A journal file of `shifts` clock-outs of employee 12, one a day from the given date on.
  std::filesystem::path Journal(const std::filesystem::path& site, const std::string& writer,
                                int shifts, int year = 2027, int month = 1) {
    const auto file = JournalFile(site, writer);
    JournalMaker maker(file);
    for (int i = 0; i < shifts; ++i) {
      const int day = 1 + i % 28;
      char work_day[16];
      std::snprintf(work_day, sizeof work_day, "%04d-%02d-%02d", year, month, day);
      maker.Add(At(year, month, day, 17, 0), writer, journal_event::kClockOut, {"12", 0},
                ClockOutMembers({work_day, i % 10, 8, i % 99, 17, 0, 1 + i % 2}));
    }
    return file;
  }

  // A sync as the server's superuser, to whom the site is bound first.
  int Sync(const std::filesystem::path& site_dir, const std::string& site) {
    {
      headoffice::PgConnection db(database_);
      headoffice::BindSite(db, site, "ferrow");
    }
    return SyncAs(site_dir, site, database_);
  }

  int SyncAs(const std::filesystem::path& site_dir, const std::string& site,
             const std::string& database) {
    out_.str("");
    err_.str("");
    return admin::Sync(site_dir, {database, site}, out_, err_);
  }

  // The lines the head office holds from one journal file, in seq order.
  std::vector<std::string> Stored(const std::string& site, const std::string& journal) {
    headoffice::PgConnection db(database_);
    // A sync killed while it created the tables leaves none.
    if (db.Exec("SELECT to_regclass('ferrow.journal_events') IS NULL").Text(0, 0) == "t") return {};
    headoffice::PgResult rows = db.Exec(
        "SELECT line FROM ferrow.journal_events WHERE site = $1 AND journal = $2 ORDER BY seq",
        {site, journal});
    std::vector<std::string> lines;
    for (int r = 0; r < rows.Rows(); ++r) lines.push_back(rows.Text(r, 0));
    return lines;
  }

  static std::unique_ptr<PgServer> server_;
  SimulatedClock clock_{MakeReading(2027, 1, 10, 12, 0)};
  ScratchDir sites_{"ferrow-sites"};
  const std::filesystem::path root_ = sites_.path();
  std::string database_;
  std::ostringstream out_, err_;
};

inline std::unique_ptr<PgServer> HeadOfficeTest::server_;

}  // namespace ferrow::testing
