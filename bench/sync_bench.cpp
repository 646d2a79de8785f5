// The head office's bulk load: `ferrow-admin sync` of every site's journal into a fresh
// database, against psql's \copy of the same rows from a CSV file into the same table of
// another fresh database, on one server started for the run (fsync on, as in use). By default
// 100 sites of 10,000 events each (1,000,000; --sites=N --events=N per site). One timed run of
// each, since each needs an empty database; the figure is events per second and the ratio of
// the sync's rate to psql's (target: at least 0.5). Then the month's report over every site
// from the head office (report --database --all-sites, best of three) against the same report
// from one site's journal, times the number of sites.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ferrow/admin/admin_cli.h"
#include "ferrow/admin/headoffice_commands.h"
#include "ferrow/headoffice/pg_connection.h"
#include "ferrow/headoffice/schema.h"
#include "ferrow/headoffice/site_roles.h"
#include "ferrow/journal/journal.h"
#include "ferrow/station/punch.h"
#include "ferrow/texts/timesheet_text.h"
#include "tests/headoffice/journal_maker.h"
#include "tests/headoffice/pg_server.h"
#include "tests/support/scratch_dir.h"

namespace ferrow {
namespace {

constexpr double kTarget = 0.5;

struct Setup {
  std::filesystem::path dir;
  int sites = 100;
  int events = 10000;  // per site
};

std::string SiteName(int s) { return "site-" + std::to_string(s); }

// Every site's data directory: an employee file, zone names and one station's journal of a
// month's clock-outs by 50 employees; the same rows go into the CSV for psql.
void WriteSites(const Setup& s, const std::filesystem::path& csv_file) {
  std::ofstream csv(csv_file, std::ios::binary | std::ios::trunc);
  for (int site = 0; site < s.sites; ++site) {
    const auto dir = s.dir / SiteName(site);
    std::filesystem::create_directories(JournalDir(dir));
    std::ofstream(dir / kEmployeeFileName, std::ios::binary);
    std::ofstream(dir / kZoneFileName, std::ios::binary);
    testing::JournalMaker maker(JournalFile(dir, "front"));
    for (int i = 0; i < s.events; ++i) {
      const int day = 1 + (i * 31 / s.events);
      ClockReading at = MakeReading(2026, 12, day, 17, (i / 50) % 60);
      at.utc_offset_seconds = 3600;
      char work_day[32];
      std::snprintf(work_day, sizeof work_day, "2026-12-%02d", day);
      const std::string number = std::to_string(i % 50);
      const std::string line = maker.Add(
          at, "front", journal_event::kClockOut, {number, static_cast<std::size_t>(i % 50)},
          testing::ClockOutMembers({work_day, (i / 50) % 10, 8, i % 99, 16, 50, 1 + i % 3}));
      const std::string at_text = FormatAt(at);
      const auto hash_at = line.rfind("\"hash\":\"") + 8;
      csv << SiteName(site) << ",front.jsonl," << maker.seq() << ',' << at_text << ','
          << at_text.substr(0, 19) << ",front,clock-out," << number << ',' << (i % 50) << ','
          << admin::CsvField(line) << ',' << admin::CsvField(line) << ','
          << line.substr(hash_at, kHashHexLength) << '\n';
    }
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// An empty database with the schema, and the server's dirty pages written out, so that neither
// run pays for the other's writes.
std::string FreshSchema(testing::PgServer& server, int sites) {
  const std::string db = server.NewDatabase();
  headoffice::PgConnection c(db);
  headoffice::Migrate(c);
  for (int site = 0; site < sites; ++site) headoffice::BindSite(c, SiteName(site), "ferrow");
  c.Exec("CHECKPOINT");
  return db;
}

double PsqlCopy(testing::PgServer& server, const std::filesystem::path& csv) {
  const std::string db = FreshSchema(server, 0);
  const std::string copy =
      "\\copy ferrow.journal_events (site, journal, seq, at, local_at, by, event, number, record, "
      "body, line, hash) FROM '" +
      csv.string() + "' WITH (FORMAT csv)";
  const std::string command = std::string(FERROW_PG_BINDIR) + "/psql -q -v ON_ERROR_STOP=1 \"" +
                              db + "\" -c \"" + copy + "\"";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("psql \\copy failed");
  return Seconds(start);
}

double Sync(const std::string& db, const Setup& s) {
  const auto start = std::chrono::steady_clock::now();
  for (int site = 0; site < s.sites; ++site) {
    std::ostringstream out, err;
    if (admin::Sync(s.dir / SiteName(site), {db, SiteName(site)}, out, err) != 0) {
      throw std::runtime_error("sync failed: " + err.str());
    }
  }
  return Seconds(start);
}

// The best of three runs of a December report, by week with overtime, as CSV.
double Report(const std::filesystem::path& site_dir, const std::vector<std::string>& source) {
  std::vector<std::string> args = {"ferrow-admin", "--data-dir", site_dir.string(), "report"};
  args.insert(args.end(), source.begin(), source.end());
  for (const char* a : {"--from", "2026-12-01", "--to", "2026-12-31", "--by", "week",
                        "--overtime-after", "40", "--csv"}) {
    args.emplace_back(a);
  }
  const SystemClock clock;
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    std::ostringstream out, err;
    const auto start = std::chrono::steady_clock::now();
    if (admin::RunAdmin(args, clock, out, err) != 0) {
      throw std::runtime_error("report failed: " + err.str());
    }
    best = std::min(best, Seconds(start));
  }
  return best;
}

void ParseOptions(int argc, char** argv, Setup& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    for (auto [name, value] :
         {std::pair{"--sites=", &s.sites}, std::pair{"--events=", &s.events}}) {
      if (arg.starts_with(name)) {
        const auto n = arg.substr(std::strlen(name));
        std::from_chars(n.data(), n.data() + n.size(), *value);
      }
    }
  }
}

}  // namespace
}  // namespace ferrow

int main(int argc, char** argv) {
  using namespace ferrow;
  Setup s;
  ParseOptions(argc, argv, s);
  const ScratchDir scratch("ferrow-sync-bench");
  s.dir = scratch.path();
  int code = 0;
  try {
    const auto csv = s.dir / "events.csv";
    WriteSites(s, csv);
    testing::PgServer server("-c fsync=on -c max_wal_size=8GB -c autovacuum=off");
    const double events = static_cast<double>(s.sites) * s.events;
    const double psql = PsqlCopy(server, csv);
    const std::string db = FreshSchema(server, s.sites);
    const double sync = Sync(db, s);
    const double ratio = psql / sync;
    std::printf("%d sites, %.0f events\n", s.sites, events);
    std::printf("psql \\copy of the CSV: %.2f s, %.0f events/s\n", psql, events / psql);
    std::printf("ferrow-admin sync:     %.2f s, %.0f events/s\n", sync, events / sync);
    std::printf("ratio %.2f of psql's rate (target at least %.1f) %s\n", ratio, kTarget,
                ratio >= kTarget ? "met" : "MISSED");
    const double all_sites = Report(s.dir / SiteName(0), {"--database", db, "--all-sites"});
    const double one_site = Report(s.dir / SiteName(0), {});
    std::printf("December report, all %d sites from the head office: %.3f s\n", s.sites, all_sites);
    std::printf("December report of one site from its journal: %.3f s, times %d: %.3f s\n",
                one_site, s.sites, one_site * s.sites);
    std::printf("ratio %.2f of the scaled journal report's time\n",
                all_sites / (one_site * s.sites));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_sync: %s\n", e.what());
    code = 1;
  }
  return code;
}
