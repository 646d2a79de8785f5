// The head-office commands of ferrow-admin, over PostgreSQL: `headoffice init` and `add-site`
// set the head office up; `sync` sends this site's journal and snapshot; `report --database` gives
// the journal's report (hours per employee and day or ISO week, overtime, text or CSV) from the
// head office, for one site or all. One site's report is the one its own journal gives; --all-sites
// gives each site's in turn (text: under the site's name; CSV, and the --totals file: one header,
// every row led by its site). A failure of the database is reported as "ferrow-admin: WHAT:
// SERVER'S REASON" with exit code 1; the connection string is never repeated (it may hold a
// password).
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "ferrow/admin/admin_commands.h"

namespace ferrow::admin {

struct SyncOptions {
  std::string database;  // a libpq connection string or URL
  std::string site;
};

int Sync(const std::filesystem::path& data_dir, const SyncOptions& options, std::ostream& out,
         std::ostream& err);

// `headoffice init`: the schema, its owner role and the roles `ferrow_site` and `ferrow_office`
// made, or brought forward to this version; run by the head office's administrator.
struct HeadOfficeInitOptions {
  std::string database;
  std::optional<int> max_clock_skew;  // minutes
};
int HeadOfficeInit(const HeadOfficeInitOptions& options, std::ostream& out, std::ostream& err);

// `headoffice add-site NAME --role ROLE`: the site bound to the login role that syncs it.
struct AddSiteOptions {
  std::string database;
  std::string site;
  std::string role;
};
int HeadOfficeAddSite(const AddSiteOptions& options, std::ostream& out, std::ostream& err);

struct DatabaseReportOptions {
  std::string database;  // a libpq connection string or URL
  std::optional<std::string> site;
  bool all_sites = false;
};

int DatabaseReport(const ReportOptions& report, const DatabaseReportOptions& options,
                   std::ostream& out, std::ostream& err);

}  // namespace ferrow::admin
