#include "ferrow/headoffice/pg_event_store.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "ferrow/headoffice/schema.h"
#include "ferrow/headoffice/site_roles.h"

namespace ferrow::headoffice {
namespace {

// A batch of events is about this large: small enough that reading the next one overlaps
// storing this one, large enough that each costs few round trips.
constexpr std::size_t kCopyBatchBytes = 1 << 20;
constexpr std::size_t kBatchesWaiting = 2;

constexpr const char* kIncomingEvents =
    "CREATE TEMPORARY TABLE incoming_events (seq bigint NOT NULL, line text NOT NULL, "
    "refusal text) ON COMMIT DROP";
constexpr const char* kCopyEvents =
    "COPY incoming_events (seq, line) FROM STDIN WITH (FORMAT binary)";
// The server takes every other column from the line itself (the table's trigger).
constexpr const char* kStoreEvents = R"sql(
INSERT INTO ferrow.journal_events (site, journal, seq, line)
SELECT $1, $2, seq, line FROM incoming_events
ON CONFLICT DO NOTHING
)sql";

// The batch again, line by line: what the server cannot read is kept aside with its reason.
constexpr const char* kFindRefusals =
    "UPDATE incoming_events SET refusal = ferrow.line_refusal(line)";
constexpr const char* kSetAside = R"sql(
INSERT INTO ferrow.quarantined_lines (site, journal, seq, line)
SELECT $1, $2, seq, line FROM incoming_events WHERE refusal IS NOT NULL
ON CONFLICT DO NOTHING
RETURNING seq, reason
)sql";
constexpr const char* kStoreReadable = R"sql(
INSERT INTO ferrow.journal_events (site, journal, seq, line)
SELECT $1, $2, seq, line FROM incoming_events WHERE refusal IS NULL
ON CONFLICT DO NOTHING
)sql";

// The last line stored or kept aside, by the hash of its whole text: what the site's file must
// hold there.
constexpr const char* kLastSent = R"sql(
SELECT seq, encode(sha256(convert_to(line, 'UTF8')), 'hex') FROM (
  (SELECT seq, line FROM ferrow.journal_events WHERE site = $1 AND journal = $2
   ORDER BY seq DESC LIMIT 1)
  UNION ALL
  (SELECT seq, line FROM ferrow.quarantined_lines WHERE site = $1 AND journal = $2
   ORDER BY seq DESC LIMIT 1)) last
ORDER BY seq DESC LIMIT 1
)sql";

// The site's file names, one index probe each (not a scan of every event).
constexpr const char* kJournals = R"sql(
WITH RECURSIVE files AS (
  (SELECT journal FROM ferrow.journal_events WHERE site = $1 ORDER BY journal LIMIT 1)
  UNION ALL
  SELECT (SELECT e.journal FROM ferrow.journal_events e
          WHERE e.site = $1 AND e.journal > f.journal ORDER BY e.journal LIMIT 1)
  FROM files f WHERE f.journal IS NOT NULL)
SELECT journal FROM files WHERE journal IS NOT NULL
)sql";

constexpr const char* kReplaceSnapshot =
    "SELECT ferrow.replace_snapshot($1, $2::integer[], $3::text[], $4::text[], $5::text[], "
    "$6::text[], $7::boolean[], $8::text[], $9::integer[], $10::integer[], $11::integer[])";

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

// An array's text form, its elements given in their own text forms: each quoted, with a
// double quote or a backslash in it escaped, so that any text is one element.
class ArrayText {
 public:
  void Add(std::string_view element) {
    text_ += text_.empty() ? "{\"" : ",\"";
    for (char c : element) {
      if (c == '"' || c == '\\') text_ += '\\';
      text_ += c;
    }
    text_ += '"';
  }
  std::string Text() const { return text_.empty() ? "{}" : text_ + "}"; }

 private:
  std::string text_;
};

}  // namespace

std::string_view StoreEventsSql() { return kStoreEvents; }

PgEventStore::PgEventStore(const std::string& conninfo) : db_(conninfo) {
  // Room for a file's events in the temporary table without spilling it to disk; settable only
  // before the session's first temporary table.
  db_.Exec("SET temp_buffers = '256MB'");
  const int version = SchemaVersion(db_);
  const int needed = Migrations().back().version;
  if (version == 0) {
    throw PgError(
        "the database holds no head-office schema (the head office's administrator makes it: "
        "ferrow-admin headoffice init)");
  }
  if (version < needed) {
    throw PgError("the head office's schema is at version " + std::to_string(version) +
                  ", this ferrow-admin needs " + std::to_string(needed) +
                  " (the head office's administrator brings it forward: ferrow-admin "
                  "headoffice init)");
  }
}

bool PgEventStore::Admits(std::string_view site) { return IsOwnSite(db_, site); }

std::string PgEventStore::Role() { return SessionRole(db_); }

std::optional<SentMark> PgEventStore::LastSent(std::string_view site, std::string_view journal) {
  PgResult last = db_.Exec(kLastSent, {std::string(site), std::string(journal)});
  if (last.Rows() == 0) return std::nullopt;
  return SentMark{last.Int(0, 0), last.Text(0, 1)};
}

SendResult PgEventStore::Send(std::string_view site, std::string_view journal,
                              const EventSource& events) {
  PgTransaction transaction(db_);
  db_.Exec(kIncomingEvents);
  const std::vector<PgValue> keys = {std::string(site), std::string(journal)};
  // This thread reads the journal; `storing` sends each batch and moves it into the table.
  BatchQueue queue;
  SendResult result;
  std::exception_ptr store_failure;
  std::thread storing([&] {
    try {
      while (std::optional<CopyRows> batch = queue.Pop()) {
        db_.CopyIn(kCopyEvents, *batch);
        StoreBatch(keys, result);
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
  return result;
}

void PgEventStore::StoreBatch(const std::vector<PgValue>& keys, SendResult& result) {
  db_.Exec("SAVEPOINT batch");
  try {
    result.added += db_.Exec(kStoreEvents, keys).Affected();
    db_.Exec("RELEASE SAVEPOINT batch");
    return;
  } catch (const PgError&) {
    db_.Exec("ROLLBACK TO SAVEPOINT batch");
  }
  db_.Exec(kFindRefusals);
  const PgResult aside = db_.Exec(kSetAside, keys);
  for (int r = 0; r < aside.Rows(); ++r)
    result.set_aside.push_back({aside.Int(r, 0), aside.Text(r, 1)});
  result.added += db_.Exec(kStoreReadable, keys).Affected();
}

std::vector<std::string> PgEventStore::Journals(std::string_view site) {
  const PgResult rows = db_.Exec(kJournals, {std::string(site)});
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(rows.Rows()));
  for (int r = 0; r < rows.Rows(); ++r) names.push_back(rows.Text(r, 0));
  return names;
}

void PgEventStore::SendSnapshot(std::string_view site, const SiteSnapshot& snapshot) {
  ArrayText records, numbers, firsts, lasts, zones, clocked_in, zone_names, in_zones, in_hours,
      in_hundredths;
  for (const SnapshotEmployee& e : snapshot.employees) {
    records.Add(std::to_string(e.record));
    numbers.Add(e.number);
    firsts.Add(e.first);
    lasts.Add(e.last);
    zones.Add(Joined(e.zones));
    clocked_in.Add(e.clocked_in ? "t" : "f");
    in_zones.Add(std::to_string(e.in_zone));
    in_hours.Add(std::to_string(e.in_hour));
    in_hundredths.Add(std::to_string(e.in_hundredths));
  }
  for (const std::string& name : snapshot.zone_names) zone_names.Add(name);
  db_.Exec(kReplaceSnapshot, {std::string(site), records.Text(), numbers.Text(), firsts.Text(),
                              lasts.Text(), zones.Text(), clocked_in.Text(), zone_names.Text(),
                              in_zones.Text(), in_hours.Text(), in_hundredths.Text()});
}

}  // namespace ferrow::headoffice
