// The event store in PostgreSQL, as a site's role sees it. A journal file's events go by binary
// COPY into a temporary table and from there, in the same
// transaction, into ferrow.journal_events with ON CONFLICT DO NOTHING, so that the rows already
// there (an earlier run, another machine) are kept and the rest are added once. A batch the
// server refuses is tried again line by line: a line it cannot read as an event goes to
// ferrow.quarantined_lines with its reason, the others as before.
#pragma once

#include <string>
#include <string_view>

#include "ferrow/headoffice/event_store.h"
#include "ferrow/headoffice/pg_connection.h"

namespace ferrow::headoffice {

// The statement that files a journal's lines, reading its columns out of each line's JSON (the
// journal's member names, which a test holds against the events').
std::string_view StoreEventsSql();

class PgEventStore : public EventStore {
 public:
  // Connects; the schema must be the one this version writes (headoffice init makes it, as the
  // head office's administrator). Throws PgError.
  explicit PgEventStore(const std::string& conninfo);

  bool Admits(std::string_view site) override;
  std::string Role() override;
  std::optional<SentMark> LastSent(std::string_view site, std::string_view journal) override;
  SendResult Send(std::string_view site, std::string_view journal,
                  const EventSource& events) override;
  std::vector<std::string> Journals(std::string_view site) override;
  void SendSnapshot(std::string_view site, const SiteSnapshot& snapshot) override;

  PgConnection& Connection() { return db_; }

 private:
  // Stores the batch in incoming_events: whole, or line by line when the server refuses it.
  void StoreBatch(const std::vector<PgValue>& keys, SendResult& result);
  PgConnection db_;
};

}  // namespace ferrow::headoffice
