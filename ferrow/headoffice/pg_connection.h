// A thin owner of one libpq connection: statements with their values passed as parameters (never
// spliced into the SQL text), transactions, and COPY FROM STDIN in binary form so that no value
// needs escaping. Failures are thrown as PgError with the server's message; libpq's messages
// never hold the password.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ferrow/headoffice/event_store.h"

struct pg_conn;
struct pg_result;

namespace ferrow::headoffice {

class PgError : public StoreError {
 public:
  using StoreError::StoreError;
};

// One statement's rows; values as text, as the server sent them.
class PgResult {
 public:
  explicit PgResult(pg_result* result);
  int Rows() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;
  std::int64_t Int(int row, int column) const;
  // Rows changed by an INSERT, UPDATE or DELETE.
  std::int64_t Affected() const;

 private:
  struct Clear {
    void operator()(pg_result* result) const;
  };
  std::unique_ptr<pg_result, Clear> result_;
};

// A parameter value; nullopt is SQL NULL.
using PgValue = std::optional<std::string>;

// The rows of one binary COPY, built a row at a time; every field is sent as the server's
// binary form of text (raw UTF-8 bytes) or of bigint.
class CopyRows {
 public:
  CopyRows();
  void StartRow(int fields);
  void AddText(std::string_view text);
  void AddInt(std::int64_t value);
  void AddNull();
  const std::string& Bytes() const { return bytes_; }
  bool Empty() const { return rows_ == 0; }
  void Clear();

 private:
  void AddInt32(std::int32_t value);
  std::string bytes_;
  std::size_t rows_ = 0;
};

class PgConnection {
 public:
  // conninfo: a libpq connection string or URL; the password comes from PGPASSWORD or
  // PGPASSFILE as libpq reads them.
  explicit PgConnection(const std::string& conninfo);
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PgResult Exec(const char* sql, const std::vector<PgValue>& params = {});
  // Several statements of fixed text, no parameters (the schema's migrations).
  PgResult ExecScript(const char* sql);
  // Runs `copy_sql` (a COPY ... FROM STDIN WITH (FORMAT binary)) with these rows.
  void CopyIn(const char* copy_sql, const CopyRows& rows);
  // `name` quoted as an SQL identifier (a role's name from outside), for the statements that
  // take no parameter in its place (GRANT).
  std::string Identifier(std::string_view name);

 private:
  struct Finish {
    void operator()(pg_conn* conn) const;
  };
  [[noreturn]] void Throw(std::string_view what);
  PgResult Checked(pg_result* raw);
  std::unique_ptr<pg_conn, Finish> conn_;
};

// A transaction that rolls back unless committed (a thrown error, a return before Commit).
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection& db);
  ~PgTransaction();
  PgTransaction(const PgTransaction&) = delete;
  PgTransaction& operator=(const PgTransaction&) = delete;
  void Commit();

 private:
  PgConnection& db_;
  bool open_ = true;
};

}  // namespace ferrow::headoffice
