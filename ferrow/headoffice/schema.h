// The head office's tables and views in the schema `ferrow`, created and brought up to date by
// numbered migrations. `ferrow.migrations` records each one applied, so that a later version
// adds its own and an older database is brought forward step by step. Two machines migrating
// at once are serialised by a transaction-level advisory lock; each migration commits whole or
// not at all.
#pragma once

#include <string_view>
#include <vector>

#include "ferrow/headoffice/pg_connection.h"

namespace ferrow::headoffice {

struct Migration {
  int version = 0;
  std::string_view description;
  const char* sql = nullptr;
};

// Every migration, in order of version.
const std::vector<Migration>& Migrations();

// Applies the migrations the database lacks; returns how many were applied.
int Migrate(PgConnection& db);

// How far an event's `at` may be behind its arrival before late_events shows it (10 minutes
// unless set). Run as the head office's administrator.
void SetMaxClockSkew(PgConnection& db, int minutes);

// The highest version applied; 0 for a database without the schema.
int SchemaVersion(PgConnection& db);

}  // namespace ferrow::headoffice
