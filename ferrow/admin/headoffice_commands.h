// The head-office commands of ferrow-admin, over PostgreSQL: `sync` sends this site's journal
// and snapshot. A failure of the database is reported as "ferrow-admin: WHAT: SERVER'S REASON"
// with exit code 1; the connection string is never repeated (it may hold a password).
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace ferrow::admin {

struct SyncOptions {
  std::string database;  // a libpq connection string or URL
  std::string site;
};

int Sync(const std::filesystem::path& data_dir, const SyncOptions& options, std::ostream& out,
         std::ostream& err);

}  // namespace ferrow::admin
