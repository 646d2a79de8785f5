/*
 * Runs the commands that talk to the head office's PostgreSQL database. Setup, site binding and
 * reports run inside Guarded, which turns thrown errors into a message and an exit code; Sync
 * instead prints the outcome that ops::Sync hands back. A report checks its options before it
 * connects, then reads sites, pairs and names, groups them by site and sums the hours with the
 * same rules for each site. Output goes to the streams passed in, and only the optional totals go
 * to a file.
 */
#include "ferrow/admin/headoffice_commands.h"

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include "ferrow/admin/sync_text.h"
#include "ferrow/data/data_files.h"
#include "ferrow/headoffice/pg_event_store.h"
#include "ferrow/headoffice/schema.h"
#include "ferrow/headoffice/site_roles.h"
#include "ferrow/headoffice/stored_pairs.h"
#include "ferrow/ops/sync.h"
#include "ferrow/texts/report_text.h"
#include "ferrow/texts/timesheet_text.h"

namespace ferrow::admin {
namespace {

// Runs a command's body and passes on its exit code. The two exception types caught here become
// one line on `err`; other exceptions go on to the caller.
template <typename Body>
int Guarded(std::ostream& err, Body&& body) {
  try {
    return body();
  } catch (const AdminError& e) {
    err << "ferrow-admin: " << e.what() << "\n";
    return e.Code();
  } catch (const headoffice::PgError& e) {
    err << "ferrow-admin: " << e.what() << "\n";
    return kExitFailed;
  }
}

// The casts are there because std::chrono's month and day are built from unsigned values.
Date DateOf(const headoffice::StoredPair& p) {
  return Date{std::chrono::year{p.year}, std::chrono::month{static_cast<unsigned>(p.month)},
              std::chrono::day{static_cast<unsigned>(p.day)}};
}

// Every site's shifts, in the order the head office gives them (by site, then in time order).
std::map<std::string, std::vector<JournalShift>> ShiftsBySite(
    const std::vector<headoffice::StoredPair>& pairs) {
  std::map<std::string, std::vector<JournalShift>> shifts;
  for (const auto& p : pairs) {
    JournalShift shift{p.number, DateOf(p), p.hundredths, p.late};
    // The stored pair carries a single duration, so it serves both as the shift's hours and as its
    // clock time.
    shift.clock_hundredths = p.hundredths;
    shift.zone = p.zone;
    shifts[p.site].push_back(shift);
  }
  return shifts;
}

// Every site's zone names, as its pairs name them.
std::map<std::string, ZoneNames> ZoneNamesBySite(const std::vector<headoffice::StoredPair>& pairs) {
  std::map<std::string, ZoneNames> names;
  for (const auto& p : pairs) {
    // Zones count from 1 and the array from 0, so zone 3 goes to index 2. A zone outside 1 to
    // kZoneCount has no slot and is skipped; if pairs name one zone differently, the last one
    // wins.
    if (p.zone >= 1 && p.zone <= kZoneCount) names[p.site][p.zone - 1] = p.zone_name;
  }
  return names;
}

// Each site's rows, in the order of `sites`; a site without pairs or names has none.
std::vector<SiteHours> HoursOfSites(const HoursReport& report,
                                    const std::vector<std::string>& sites,
                                    const std::vector<headoffice::StoredPair>& pairs,
                                    headoffice::SiteNames names) {
  // Not const, because operator[] below adds an empty entry for a site without pairs; such a site
  // still gets its place in the result, with no shifts to sum.
  auto shifts = ShiftsBySite(pairs);
  auto zone_names = ZoneNamesBySite(pairs);
  std::vector<SiteHours> hours;
  hours.reserve(sites.size());
  for (const std::string& site : sites) {
    // The names are moved out of the map, so each site may appear only once in `sites`.
    hours.push_back({site, SumHours(shifts[site], report.by, report.rules), std::move(names[site]),
                     zone_names[site]});
  }
  return hours;
}

// The sites a report covers: the one asked for (refused when the head office has none of that
// name), or every site.
std::vector<std::string> SitesReported(headoffice::PgConnection& db,
                                       const DatabaseReportOptions& options) {
  // Asked first, so that a database without the schema gets advice instead of the server's error
  // about missing tables.
  if (headoffice::SchemaVersion(db) == 0) {
    Fail("the database holds no head-office schema yet (ferrow-admin headoffice init makes it)");
  }
  std::vector<std::string> sites = headoffice::ReadSites(db);
  if (!options.site) return sites;
  // Without this test a mistyped site name would look like a site with no hours.
  if (std::find(sites.begin(), sites.end(), *options.site) == sites.end()) {
    Fail("no site \"" + *options.site + "\" at the head office");
  }
  return {*options.site};
}

}  // namespace

int Sync(const std::filesystem::path& data_dir, const SyncOptions& options, std::ostream& out,
         std::ostream& err) {
  const SystemClock clock;  // a sync writes no event
  const ops::Context context{data_dir, clock,        ops::kDefaultLockWait,
                             nullptr,  std::nullopt, std::nullopt};
  // The store is made by a callback, so ops::Sync decides when the connection is opened. The
  // callback holds `options` by reference, which lasts for this call.
  const Printed printed = SyncPrinted(ops::Sync(context, {options.site}, [&options] {
    return std::make_unique<headoffice::PgEventStore>(options.database);
  }));
  // Warnings come before the normal output and the refusal after it, so the reason for a failure
  // is the last thing written.
  err << printed.warnings;
  out << printed.out;
  err << printed.refusal;
  return printed.code;
}

int HeadOfficeInit(const HeadOfficeInitOptions& options, std::ostream& out, std::ostream& err) {
  return Guarded(err, [&] {
    headoffice::PgConnection db(options.database);
    const int applied = headoffice::Migrate(db);
    // Runs after the migration, which makes the schema the setting is stored in; without the
    // option the stored value stays untouched.
    if (options.max_clock_skew) headoffice::SetMaxClockSkew(db, *options.max_clock_skew);
    out << "head office: schema ferrow at version " << headoffice::SchemaVersion(db) << " ("
        << applied << (applied == 1 ? " migration" : " migrations")
        << " applied); roles ferrow_owner, ferrow_site and ferrow_office\n";
    return kExitOk;
  });
}

int HeadOfficeAddSite(const AddSiteOptions& options, std::ostream& out, std::ostream& err) {
  return Guarded(err, [&] {
    // The site name and the role are checked before connecting, so a usage mistake is reported
    // even when the database cannot be reached.
    ops::CheckSiteName(options.site);
    if (options.role.empty()) BadUsage("--role: give the login role that syncs the site");
    headoffice::PgConnection db(options.database);
    if (headoffice::SchemaVersion(db) == 0) {
      Fail("the database holds no head-office schema yet (ferrow-admin headoffice init makes it)");
    }
    const headoffice::Binding b = headoffice::BindSite(db, options.site, options.role);
    const std::string site = "site \"" + options.site + "\"";
    const std::string role = "role \"" + b.role + "\"";
    // Fail throws, so the refusing cases need no break. Binding a site again to the role it
    // already has counts as success, which lets a setup script be repeated.
    switch (b.outcome) {
      case headoffice::BindOutcome::kNoSuchRole:
        Fail("no " + role + " (make it first: createuser --pwprompt " + b.role + ")");
      case headoffice::BindOutcome::kNotALoginRole:
        Fail(role + " cannot sign in (a site needs a login role)");
      case headoffice::BindOutcome::kNameClash:
        Fail("the head office has the site " + b.role +
             "; names that differ only in case name one site");
      case headoffice::BindOutcome::kBoundToAnother:
        Fail(site + " is bound to " + role + " already");
      case headoffice::BindOutcome::kAlreadyBound:
        out << site << " is bound to " << role << " already\n";
        break;
      case headoffice::BindOutcome::kBound:
        out << site << " bound to " << role << "\n";
        break;
    }
    // Only a warning, since the binding stands: a PostgreSQL superuser bypasses permission checks.
    if (b.superuser) {
      err << "ferrow-admin: warning: " << role
          << " is a superuser: the head office cannot keep it to its own site\n";
    }
    return kExitOk;
  });
}

int DatabaseReport(const ReportOptions& report_options, const DatabaseReportOptions& options,
                   std::ostream& out, std::ostream& err) {
  return Guarded(err, [&] {
    // Equal values mean that neither or both were given; exactly one of the two is required.
    if (options.site.has_value() == options.all_sites) {
      BadUsage("report --database: give --site NAME or --all-sites");
    }
    const auto from = ParseIsoDate(report_options.from);
    const auto to = ParseIsoDate(report_options.to);
    if (!from || !to) BadUsage("--from and --to: give both as YYYY-MM-DD with --database");
    const HoursReport report =
        CheckHoursReport(*from, *to, report_options.by, report_options.overtime_after);

    headoffice::PgConnection db(options.database);
    const std::vector<std::string> sites = SitesReported(db, options);
    // With --all-sites, options.site is empty and the pairs of every site are read in one go.
    const auto pairs = headoffice::ReadPairs(db, {DateText(*from), DateText(*to), options.site});
    const std::vector<SiteHours> hours =
        HoursOfSites(report, sites, pairs, headoffice::ReadNames(db, options.site));
    // Totals are collected in memory, so their file is written only after the whole report has
    // been produced.
    std::ostringstream totals;
    if (options.all_sites) {
      WriteSitesHoursReport(out, report, hours, report_options.csv);
      WriteSitesHoursTotals(totals, report, hours);
    } else {
      // SitesReported returned exactly the one site asked for, or threw, so hours[0] exists.
      WriteHoursReport(out, report, hours[0].rows, hours[0].names, report_options.csv,
                       hours[0].zone_names);
      WriteHoursTotals(totals, report, hours[0].rows, hours[0].names);
    }
    if (report_options.totals) WriteWholeFile(*report_options.totals, totals.str());
    return kExitOk;
  });
}

}  // namespace ferrow::admin
