/*
 * Wraps libpq so that connections, results and transactions are released by their owners and a
 * failed call becomes a PgError. Ordinary statements pass through Checked, which takes over the
 * raw result before judging its status. Bulk rows take another path: CopyRows encodes them in
 * memory as binary COPY data, and CopyIn streams those bytes, adds the end marker and collects the
 * server's verdict. PgTransaction brackets such calls on a connection that it borrows and that
 * must outlive it.
 */
#include "ferrow/headoffice/pg_connection.h"

#include <libpq-fe.h>

#include <climits>
#include <cstring>

namespace ferrow::headoffice {
namespace {

// The binary COPY header: signature, flags, header extension length.
constexpr std::string_view kCopySignature{"PGCOPY\n\377\r\n\0", 11};
// Stands where a row's field count would be and ends the data; CopyIn appends it, so Bytes() lacks
// it.
constexpr std::int16_t kCopyTrailer = -1;

std::string Trimmed(const char* message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Writes the low `bytes` bytes, highest first: 258 in 2 bytes becomes 01 02. Callers cast
// negatives to the unsigned type of the same width, so -1 in 4 bytes is FF FF FF FF.
void AppendBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

}  // namespace

void PgResult::Clear::operator()(pg_result* result) const { PQclear(result); }

PgResult::PgResult(pg_result* result) : result_(result) {}

int PgResult::Rows() const { return PQntuples(result_.get()); }

bool PgResult::IsNull(int row, int column) const {
  return PQgetisnull(result_.get(), row, column) != 0;
}

// NULL also comes back as empty text; only IsNull tells them apart.
std::string PgResult::Text(int row, int column) const {
  return {PQgetvalue(result_.get(), row, column),
          static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::int64_t PgResult::Int(int row, int column) const { return std::stoll(Text(row, column)); }

std::int64_t PgResult::Affected() const {
  const char* tuples = PQcmdTuples(result_.get());
  // The count is empty for commands that have none, such as BEGIN, and stoll would throw on it.
  return tuples[0] == '\0' ? 0 : std::stoll(tuples);
}

CopyRows::CopyRows() { Clear(); }

void CopyRows::Clear() {
  bytes_.assign(kCopySignature);
  AddInt32(0);  // flags
  AddInt32(0);  // header extension
  rows_ = 0;
}

void CopyRows::AddInt32(std::int32_t value) {
  AppendBigEndian(bytes_, static_cast<std::uint32_t>(value), 4);
}

// Exactly `fields` Add calls must follow; nothing here checks it, and a mismatch makes the server
// misread the stream.
void CopyRows::StartRow(int fields) {
  AppendBigEndian(bytes_, static_cast<std::uint16_t>(fields), 2);
  ++rows_;
}

void CopyRows::AddText(std::string_view text) {
  if (text.size() > INT32_MAX) throw PgError("a value is too long to send");
  AddInt32(static_cast<std::int32_t>(text.size()));
  bytes_.append(text);
}

void CopyRows::AddInt(std::int64_t value) {
  AddInt32(8);
  AppendBigEndian(bytes_, static_cast<std::uint64_t>(value), 8);
}

// Length -1 with no bytes after it means NULL, while empty text has length 0.
void CopyRows::AddNull() { AddInt32(-1); }

void PgConnection::Finish::operator()(pg_conn* conn) const { PQfinish(conn); }

PgConnection::PgConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
  if (!conn_) throw PgError("cannot connect to the database: out of memory");
  if (PQstatus(conn_.get()) != CONNECTION_OK) Throw("cannot connect to the database");
  // Messages the server sends while it works (NOTICE) are not the user's business here.
  PQsetNoticeProcessor(
      conn_.get(), [](void*, const char*) {}, nullptr);
  Exec("SET client_encoding = 'UTF8'");
}

void PgConnection::Throw(std::string_view what) {
  throw PgError(std::string(what) + ": " + Trimmed(PQerrorMessage(conn_.get())));
}

PgResult PgConnection::Exec(const char* sql, const std::vector<PgValue>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  // These pointers borrow from `params`, which outlives the synchronous call below.
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  return Checked(PQexecParams(conn_.get(), sql, static_cast<int>(values.size()), nullptr,
                              values.data(), nullptr, nullptr, 0));
}

PgResult PgConnection::ExecScript(const char* sql) { return Checked(PQexec(conn_.get(), sql)); }

PgResult PgConnection::Checked(pg_result* raw) {
  if (raw == nullptr) Throw("the database did not answer");
  PgResult result(raw);
  const ExecStatusType status = PQresultStatus(raw);
  // COPY's own status is refused here too, which is why CopyIn calls PQexec directly.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw PgError("the database refused a statement: " + Trimmed(PQresultErrorMessage(raw)));
  }
  return result;
}

void PgConnection::CopyIn(const char* copy_sql, const CopyRows& rows) {
  {
    PGresult* start = PQexec(conn_.get(), copy_sql);
    const bool ready = PQresultStatus(start) == PGRES_COPY_IN;
    PQclear(start);
    if (!ready) Throw("cannot start sending the events");
  }
  std::string data = rows.Bytes();
  AppendBigEndian(data, static_cast<std::uint16_t>(kCopyTrailer), 2);
  // Pieces may split a row: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
  constexpr std::size_t kChunk = 1 << 20;
  for (std::size_t at = 0; at < data.size(); at += kChunk) {
    const auto n = static_cast<int>(std::min(kChunk, data.size() - at));
    if (PQputCopyData(conn_.get(), data.data() + at, n) != 1) Throw("cannot send the events");
  }
  if (PQputCopyEnd(conn_.get(), nullptr) != 1) Throw("cannot send the events");
  std::string failure;
  // Reading on until null is required before the connection takes another command; the first error
  // is kept.
  while (PGresult* end = PQgetResult(conn_.get())) {
    if (PQresultStatus(end) != PGRES_COMMAND_OK && failure.empty()) {
      failure = Trimmed(PQresultErrorMessage(end));
    }
    PQclear(end);
  }
  if (!failure.empty()) throw PgError("the database refused the events: " + failure);
}

// The result includes its surrounding quotes: a"b becomes "a""b".
std::string PgConnection::Identifier(std::string_view name) {
  std::unique_ptr<char, decltype(&PQfreemem)> quoted(
      PQescapeIdentifier(conn_.get(), name.data(), name.size()), &PQfreemem);
  if (!quoted) Throw("cannot quote a name");
  return quoted.get();
}

PgTransaction::PgTransaction(PgConnection& db) : db_(db) { db_.Exec("BEGIN"); }

PgTransaction::~PgTransaction() {
  if (!open_) return;
  try {
    db_.Exec("ROLLBACK");
  } catch (const PgError&) {
    // The connection is gone: the server has rolled back already.
  }
}

void PgTransaction::Commit() {
  db_.Exec("COMMIT");
  // Reached only if COMMIT did not throw; otherwise the destructor still tries ROLLBACK.
  open_ = false;
}

}  // namespace ferrow::headoffice
