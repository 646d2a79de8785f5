#include "ferrow/headoffice/pg_event_store.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "ferrow/headoffice/schema.h"

namespace ferrow::headoffice {
namespace {

// A batch of events is about this large: small enough that reading the next one overlaps
// storing this one, large enough that each costs few round trips.
constexpr std::size_t kCopyBatchBytes = 1 << 20;
constexpr std::size_t kBatchesWaiting = 2;

// Only the same name is the same site: another one that differs only in case is a clash, which
// the index on lower(site) refuses.
constexpr const char* kAddSite =
    "INSERT INTO ferrow.sites (site) VALUES ($1) ON CONFLICT (site) DO NOTHING";
constexpr const char* kSiteLike =
    "SELECT site FROM ferrow.sites WHERE lower(site) = lower($1) AND site <> $1 LIMIT 1";

constexpr const char* kIncomingEvents =
    "CREATE TEMPORARY TABLE incoming_events (seq bigint NOT NULL, line text NOT NULL) "
    "ON COMMIT DROP";
constexpr const char* kCopyEvents =
    "COPY incoming_events (seq, line) FROM STDIN WITH (FORMAT binary)";
// Every column comes from the line itself, parsed once by the server (OFFSET 0 keeps the parse
// from being copied into each column that reads it).
constexpr const char* kStoreEvents = R"sql(
INSERT INTO ferrow.journal_events
  (site, journal, seq, at, local_at, by, event, number, record, body, line, hash)
SELECT $1, $2, i.seq, (j ->> 'at')::timestamptz, left(j ->> 'at', 19)::timestamp, j ->> 'by',
       j ->> 'event', j ->> 'number', (j ->> 'record')::integer, j, i.line, j ->> 'hash'
FROM incoming_events i CROSS JOIN LATERAL (SELECT i.line::jsonb AS j OFFSET 0) parsed
ON CONFLICT DO NOTHING
)sql";

constexpr const char* kLastSent =
    "SELECT seq, hash FROM ferrow.journal_events WHERE site = $1 AND journal = $2 "
    "ORDER BY seq DESC LIMIT 1";

// One snapshot at a time per site: the lock of the site's row (it does not hold up the events,
// whose key check takes a weaker one).
constexpr const char* kLockSite = "SELECT 1 FROM ferrow.sites WHERE site = $1 FOR NO KEY UPDATE";
constexpr const char* kIncomingEmployees =
    "CREATE TEMPORARY TABLE incoming_employees (record bigint, number text, first_name text, "
    "last_name text, zones text, clocked_in text) ON COMMIT DROP";
constexpr const char* kCopyEmployees = "COPY incoming_employees FROM STDIN WITH (FORMAT binary)";
constexpr const char* kClearEmployees = "DELETE FROM ferrow.employees WHERE site = $1";
constexpr const char* kStoreEmployees = R"sql(
INSERT INTO ferrow.employees (site, record, number, first_name, last_name, zones, clocked_in)
SELECT $1, record, number, first_name, last_name,
       coalesce(string_to_array(nullif(zones, ''), ',')::integer[], '{}'), clocked_in::boolean
FROM incoming_employees
)sql";
constexpr const char* kClearZones = "DELETE FROM ferrow.zones WHERE site = $1";
constexpr const char* kStoreZone =
    "INSERT INTO ferrow.zones (site, zone, name) VALUES ($1, $2, $3)";
constexpr const char* kSnapshotTaken =
    "UPDATE ferrow.sites SET snapshot_at = now() WHERE site = $1";

constexpr const char* kClearIncoming = "TRUNCATE incoming_events";

// The batches read, on their way to the thread that stores them; at most a few wait, so that
// memory stays small however long the journal.
class BatchQueue {
 public:
  // False when the storing side has given up (the batch is dropped).
  bool Push(CopyRows rows) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return batches_.size() < kBatchesWaiting || closed_; });
    if (closed_) return false;
    batches_.push_back(std::move(rows));
    changed_.notify_all();
    return true;
  }
  // The next batch; nullopt once the queue is closed and empty.
  std::optional<CopyRows> Pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !batches_.empty() || closed_; });
    if (batches_.empty()) return std::nullopt;
    CopyRows rows = std::move(batches_.front());
    batches_.pop_front();
    changed_.notify_all();
    return rows;
  }
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<CopyRows> batches_;
  bool closed_ = false;
};

std::string Joined(const std::vector<int>& zones) {
  std::string text;
  for (int z : zones) text += (text.empty() ? "" : ",") + std::to_string(z);
  return text;
}

}  // namespace

std::string_view StoreEventsSql() { return kStoreEvents; }

PgEventStore::PgEventStore(const std::string& conninfo) : db_(conninfo) {
  // Room for a file's events in the temporary table without spilling it to disk; settable only
  // before the session's first temporary table.
  db_.Exec("SET temp_buffers = '256MB'");
  Migrate(db_);
}

void PgEventStore::AddSite(std::string_view site) {
  PgResult like = db_.Exec(kSiteLike, {std::string(site)});
  if (like.Rows() > 0) {
    throw PgError("--site " + std::string(site) + ": the head office has the site " +
                  like.Text(0, 0) + "; names that differ only in case name one site");
  }
  db_.Exec(kAddSite, {std::string(site)});
}

std::optional<SentMark> PgEventStore::LastSent(std::string_view site, std::string_view journal) {
  PgResult last = db_.Exec(kLastSent, {std::string(site), std::string(journal)});
  if (last.Rows() == 0) return std::nullopt;
  return SentMark{last.Int(0, 0), last.Text(0, 1)};
}

std::int64_t PgEventStore::Send(std::string_view site, std::string_view journal,
                                const EventSource& events) {
  PgTransaction transaction(db_);
  AddSite(site);
  db_.Exec(kIncomingEvents);
  const std::vector<PgValue> keys = {std::string(site), std::string(journal)};
  // This thread reads the journal; `storing` sends each batch and moves it into the table.
  BatchQueue queue;
  std::int64_t added = 0;
  std::exception_ptr store_failure;
  std::thread storing([&] {
    try {
      while (std::optional<CopyRows> batch = queue.Pop()) {
        db_.CopyIn(kCopyEvents, *batch);
        added += db_.Exec(kStoreEvents, keys).Affected();
        db_.Exec(kClearIncoming);
      }
    } catch (...) {
      store_failure = std::current_exception();
      queue.Close();
    }
  });
  std::exception_ptr read_failure;
  try {
    CopyRows rows;
    OutgoingEvent event;
    bool open = true;
    while (open && events(event)) {
      rows.StartRow(2);
      rows.AddInt(event.seq);
      rows.AddText(event.line);
      if (rows.Bytes().size() >= kCopyBatchBytes) {
        open = queue.Push(std::move(rows));
        rows = CopyRows();
      }
    }
    if (open && !rows.Empty()) queue.Push(std::move(rows));
  } catch (...) {
    read_failure = std::current_exception();
  }
  queue.Close();
  storing.join();
  if (store_failure) std::rethrow_exception(store_failure);
  if (read_failure) std::rethrow_exception(read_failure);
  transaction.Commit();
  return added;
}

void PgEventStore::SendSnapshot(std::string_view site, const SiteSnapshot& snapshot) {
  const std::string name(site);
  PgTransaction transaction(db_);
  AddSite(site);
  db_.Exec(kLockSite, {name});
  db_.Exec(kIncomingEmployees);
  CopyRows rows;
  for (const SnapshotEmployee& e : snapshot.employees) {
    rows.StartRow(6);
    rows.AddInt(e.record);
    rows.AddText(e.number);
    rows.AddText(e.first);
    rows.AddText(e.last);
    rows.AddText(Joined(e.zones));
    rows.AddText(e.clocked_in ? "true" : "false");
  }
  if (!rows.Empty()) db_.CopyIn(kCopyEmployees, rows);
  db_.Exec(kClearEmployees, {name});
  db_.Exec(kStoreEmployees, {name});
  db_.Exec(kClearZones, {name});
  for (std::size_t z = 0; z < snapshot.zone_names.size(); ++z) {
    db_.Exec(kStoreZone, {name, std::to_string(z + 1), snapshot.zone_names[z]});
  }
  db_.Exec(kSnapshotTaken, {name});
  transaction.Commit();
}

}  // namespace ferrow::headoffice
