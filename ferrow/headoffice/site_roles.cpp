#include "ferrow/headoffice/site_roles.h"

namespace ferrow::headoffice {
namespace {

constexpr const char* kRole =
    "SELECT rolcanlogin, rolsuper FROM pg_catalog.pg_roles WHERE rolname = $1";
constexpr const char* kSiteRole = "SELECT login_role FROM ferrow.sites WHERE site = $1 FOR UPDATE";
// Only the same name is the same site: another that differs only in case is a clash (which the
// index on lower(site) refuses too).
constexpr const char* kSiteLike =
    "SELECT site FROM ferrow.sites WHERE lower(site) = lower($1) AND site <> $1 LIMIT 1";
constexpr const char* kNewSite = "INSERT INTO ferrow.sites (site, login_role) VALUES ($1, $2)";
constexpr const char* kBindSite = "UPDATE ferrow.sites SET login_role = $2 WHERE site = $1";
constexpr const char* kOwnSite =
    "SELECT EXISTS (SELECT 1 FROM ferrow.sites WHERE site = $1 AND login_role = session_user)";

}  // namespace

Binding BindSite(PgConnection& db, std::string_view site, std::string_view role) {
  const std::string name(role);
  PgTransaction transaction(db);
  const PgResult found = db.Exec(kRole, {name});
  if (found.Rows() == 0) return {BindOutcome::kNoSuchRole, name};
  if (found.Text(0, 0) != "t") return {BindOutcome::kNotALoginRole, name};
  const bool superuser = found.Text(0, 1) == "t";
  db.ExecScript(("GRANT ferrow_site TO " + db.Identifier(name)).c_str());
  // The sites table is the owner's, and so is the right to write it.
  db.Exec("SET LOCAL ROLE ferrow_owner");
  const std::vector<PgValue> values = {std::string(site), name};
  const PgResult like = db.Exec(kSiteLike, {std::string(site)});
  if (like.Rows() > 0) return {BindOutcome::kNameClash, like.Text(0, 0), false};
  const PgResult bound = db.Exec(kSiteRole, {std::string(site)});
  Binding binding{BindOutcome::kBound, name, superuser};
  if (bound.Rows() == 0) {
    db.Exec(kNewSite, values);
  } else if (bound.IsNull(0, 0)) {
    db.Exec(kBindSite, values);
  } else if (bound.Text(0, 0) == name) {
    binding.outcome = BindOutcome::kAlreadyBound;
  } else {
    return {BindOutcome::kBoundToAnother, bound.Text(0, 0), false};
  }
  transaction.Commit();
  return binding;
}

bool IsOwnSite(PgConnection& db, std::string_view site) {
  return db.Exec(kOwnSite, {std::string(site)}).Text(0, 0) == "t";
}

std::string SessionRole(PgConnection& db) { return db.Exec("SELECT session_user").Text(0, 0); }

}  // namespace ferrow::headoffice
