// Which login role may sync which site: the head office's administrator binds each site to one
// role (add-site), and that role is then granted `ferrow_site`, whose rights the schema's
// row-level security limits to the sites bound to the signed-in role.
#pragma once

#include <string>
#include <string_view>

#include "ferrow/headoffice/pg_connection.h"

namespace ferrow::headoffice {

enum class BindOutcome {
  kBound,           // the site is new, or was bound to no role
  kAlreadyBound,    // to this role: nothing changed
  kBoundToAnother,  // refused: `role` below names the other
  kNoSuchRole,      // refused
  kNotALoginRole,   // refused: the role cannot sign in
  kNameClash,       // refused: `role` below is the site whose name differs only in case
};

struct Binding {
  BindOutcome outcome = BindOutcome::kBound;
  std::string role;        // the role the site is bound to
  bool superuser = false;  // the role is a superuser: row-level security does not hold it
};

// Binds `site` to the login role `role` (both from outside: passed as values, the role quoted
// as an identifier in its GRANT). Run as the head office's administrator.
Binding BindSite(PgConnection& db, std::string_view site, std::string_view role);

// Whether `site` is bound to the role this connection signed in as.
bool IsOwnSite(PgConnection& db, std::string_view site);

// The role this connection signed in as.
std::string SessionRole(PgConnection& db);

}  // namespace ferrow::headoffice
