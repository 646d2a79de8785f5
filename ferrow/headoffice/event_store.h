// Where a site's journal events and its snapshot go: the head office's database, behind a small
// interface so that the sync's logic holds no SQL. Every call stands alone: an event already
// stored stays as it was, so a send that is repeated, or runs at once from two machines, or is
// cut off half-way (nothing of it kept), stores each event exactly once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::headoffice {

// A failure of the store (refused, or out of reach), with the store's reason.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One journal line to send: its seq and its text exactly as written.
struct OutgoingEvent {
  std::int64_t seq = 0;
  std::string line;
};

// The last event of a journal file that the store holds: its seq and the SHA-256 (lower-case
// hex) of its whole line as stored.
struct SentMark {
  std::int64_t seq = 0;
  std::string line_hash;
};

struct SnapshotEmployee {
  std::int64_t record = 0;
  std::string number;  // UTF-8, as every text here
  std::string first;
  std::string last;
  std::vector<int> zones;
  bool clocked_in = false;
  // The open clock-in as the record stores it, when clocked in: the zone and the time of day.
  int in_zone = 0;
  int in_hour = 0;
  int in_hundredths = 0;
};

struct SiteSnapshot {
  std::vector<SnapshotEmployee> employees;
  std::array<std::string, 10> zone_names;  // zone z is zone_names[z - 1]
};

// A line the store could not read as an event: kept aside as text, with the store's reason.
struct SetAsideLine {
  std::int64_t seq = 0;
  std::string reason;
};

struct SendResult {
  std::int64_t added = 0;               // new events stored
  std::vector<SetAsideLine> set_aside;  // new lines kept aside
};

// Fills `event` with the next one to send; false when there are no more.
using EventSource = std::function<bool(OutgoingEvent& event)>;

// Every call throws StoreError when the store fails.
class EventStore {
 public:
  virtual ~EventStore() = default;
  // Whether this store's credentials are those the site is bound to; a site is synced only by
  // its own role.
  virtual bool Admits(std::string_view site) = 0;
  // The name those credentials sign in as, for messages.
  virtual std::string Role() = 0;
  // The highest seq stored (or kept aside) from this journal file of this site; nullopt before
  // the first.
  virtual std::optional<SentMark> LastSent(std::string_view site, std::string_view journal) = 0;
  // Stores the events of one journal file as one transaction; a line it cannot read as an event
  // is kept aside, and the lines after it still stored.
  virtual SendResult Send(std::string_view site, std::string_view journal,
                          const EventSource& events) = 0;
  // The journal files of this site that the store holds events from, in order of name.
  virtual std::vector<std::string> Journals(std::string_view site) = 0;
  // Replaces the site's employees and zone names.
  virtual void SendSnapshot(std::string_view site, const SiteSnapshot& snapshot) = 0;
};

}  // namespace ferrow::headoffice
