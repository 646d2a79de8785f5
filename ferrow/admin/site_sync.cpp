#include "ferrow/admin/site_sync.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>

#include "ferrow/data/data_files.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/headoffice/pg_connection.h"
#include "ferrow/journal/journal.h"

namespace ferrow::admin {
namespace {

constexpr std::size_t kMaxSiteName = 64;

// The events of one file still to send, pulled by the store as it sends them. Reading stops at
// the first line that breaks the chain, and at a line that contradicts what the store holds.
class FileEvents {
 public:
  FileEvents(const std::filesystem::path& file, std::optional<headoffice::SentMark> mark,
             std::ostream& err)
      : file_(file), reader_(file), mark_(std::move(mark)), err_(err) {}

  bool Next(headoffice::OutgoingEvent& event) {
    JournalLine line;
    while (!stopped_ && Read(line)) {
      if (!line.intact) {
        if (Skippable(line)) continue;
        return Stop(line.number, FaultOf(line));
      }
      const auto seq = line.event.at("seq").get<std::int64_t>();
      last_seq_ = seq;
      if (mark_ && seq <= mark_->seq) {
        if (seq == mark_->seq && ChainHash("", line.text) != mark_->line_hash) {
          return Stop(line.number, "seq " + std::to_string(seq) +
                                       " is not the event the head office holds under it");
        }
        continue;
      }
      event.seq = seq;
      event.line = std::move(line.text);
      NoteLine(seq, line.number);
      return true;
    }
    return false;
  }

  // The line number of the event of `seq` sent.
  std::size_t LineOf(std::int64_t seq) const {
    auto shift = std::upper_bound(shifts_.begin(), shifts_.end(), seq,
                                  [](std::int64_t s, const LineShift& x) { return s < x.seq; });
    if (shift == shifts_.begin()) return static_cast<std::size_t>(seq);
    --shift;
    return static_cast<std::size_t>(seq + shift->offset);
  }

  // After the store took what there was: whether the file was read whole and agrees with what
  // the store held before.
  bool Finish() {
    if (reader_.Error()) {
      err_ << "ferrow-admin: " << FileMessage(file_, "cannot be read", reader_.Error()) << "\n";
      return false;
    }
    if (!stopped_ && mark_ && last_seq_ < mark_->seq) {
      err_ << "ferrow-admin: " << file_.string() << ": holds events up to seq " << last_seq_
           << ", the head office up to seq " << mark_->seq << " (was the file replaced?)\n";
      return false;
    }
    return !stopped_ && !named_;
  }

 private:
  bool Read(JournalLine& line) {
    if (!pending_) return reader_.Next(line);
    line = std::move(*pending_);
    pending_.reset();
    return true;
  }

  std::string FaultOf(const JournalLine& line) const {
    for (const JournalFault& f : reader_.Faults()) {
      if (f.line == line.number) return f.what;
    }
    return "does not continue the chain";
  }

  // A writer stopped in the middle of a line leaves it without its line end. At the end of the
  // file that may be a line being written now: it waits for the next run. The next writer ends
  // it and goes on from the chain of the last whole line, so before other lines a line that is
  // no event at all (not a JSON object) is passed over; an event removed or changed still
  // breaks the chain at the line after it. Anything else is a break.
  bool Skippable(const JournalLine& line) {
    JournalLine next;
    if (!reader_.Next(next)) return !reader_.Error() && !EndsWithLineEnd(file_);
    pending_ = std::move(next);
    if (!line.event.is_null()) return false;
    // A write cut short never got its hash and its end; a whole line that is still no event
    // (nested deeper than any event) was put there by hand.
    if (line.text.find(kHashMember) != std::string::npos && line.text.ends_with("\"}")) {
      err_ << "ferrow-admin: " << file_.string() << " line " << line.number << ": " << FaultOf(line)
           << "; not sent, the lines after it are\n";
      named_ = true;
      return true;
    }
    err_ << "ferrow-admin: " << file_.string() << " line " << line.number
         << ": not an event (a write cut short), passed over\n";
    return true;
  }

  static constexpr std::string_view kHashMember = ",\"hash\":\"";

  static bool EndsWithLineEnd(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0) return false;
    in.seekg(-1, std::ios::end);
    return in.get() == '\n';
  }

  // Line numbers run with seqs, apart by a line passed over: each change of the gap is noted.
  struct LineShift {
    std::int64_t seq = 0;
    std::int64_t offset = 0;  // line number minus seq from this seq on
  };
  void NoteLine(std::int64_t seq, std::size_t number) {
    const auto offset = static_cast<std::int64_t>(number) - seq;
    if (shifts_.empty() ? offset != 0 : shifts_.back().offset != offset) {
      shifts_.push_back({seq, offset});
    }
  }

  bool Stop(std::size_t line, const std::string& what) {
    err_ << "ferrow-admin: " << file_.string() << " line " << line << ": " << what
         << "; nothing from this line on was sent\n";
    stopped_ = true;
    return false;
  }

  std::filesystem::path file_;
  JournalReader reader_;
  std::optional<headoffice::SentMark> mark_;
  std::ostream& err_;
  std::optional<JournalLine> pending_;
  std::vector<LineShift> shifts_;
  std::int64_t last_seq_ = 0;
  bool stopped_ = false;
  bool named_ = false;  // a line not sent was named
};

}  // namespace

void CheckSiteName(std::string_view site) {
  if (site.empty() || site.size() > kMaxSiteName) {
    BadUsage("--site: 1 to " + std::to_string(kMaxSiteName) + " characters");
  }
  for (unsigned char c : site) {
    if (c < 0x20 || c == 0x7F) BadUsage("--site: no control characters");
  }
  if (site.front() == ' ' || site.back() == ' ') {
    BadUsage("--site: no blanks at the beginning or the end");
  }
}

headoffice::SiteSnapshot ReadSnapshot(const std::filesystem::path& data_dir, std::ostream& warn) {
  const DataDir data{data_dir};
  headoffice::SiteSnapshot snapshot;
  ReadWarnings warnings;
  EmployeeStore(data.EmployeePath(), LockWaits{})
      .Scan(&warnings, [&](std::size_t k, const Record& r) {
        if (IsRemoved(r)) return;
        headoffice::SnapshotEmployee e;
        e.record = static_cast<std::int64_t>(k);
        e.number = Utf8(RecordNumber(r));
        e.first = Utf8(DecodeText(r, rec::kFirst));
        e.last = Utf8(DecodeText(r, rec::kLast));
        for (int z = 1; z <= kZoneCount; ++z) {
          if (r[rec::kFlag.offset + z - 1] == 1) e.zones.push_back(z);
        }
        e.clocked_in = r[rec::kStatus.offset] != 0;
        snapshot.employees.push_back(std::move(e));
      });
  for (const std::string& w : warnings) warn << "ferrow-admin: warning: " << w << "\n";
  const DecodedZoneNames names = DecodeZoneNames(ReadTcinitFile(data.TcinitPath()));
  for (int z = 1; z <= kZoneCount; ++z) snapshot.zone_names[z - 1] = Utf8(names.zone[z - 1]);
  return snapshot;
}

int SyncSite(const std::filesystem::path& data_dir, std::string_view site,
             headoffice::EventStore& store, std::ostream& out, std::ostream& err) {
  CheckSiteName(site);
  if (!JournalIsOn(data_dir)) {
    Fail(FileMessage(JournalDir(data_dir),
                     "no journal here (ferrow-admin journal start begins one)"));
  }
  std::error_code listing;
  const auto files = JournalFiles(data_dir, listing);
  if (listing) Fail(FileMessage(JournalDir(data_dir), "cannot be listed", listing));

  if (!store.Admits(site)) {
    Fail("site \"" + std::string(site) + "\" is not bound to the database role \"" + store.Role() +
         "\" (the head office binds it: ferrow-admin headoffice add-site)");
  }

  int code = kExitOk;
  std::int64_t total = 0;
  for (const auto& file : files) {
    const std::string journal = file.filename().string();
    FileEvents events(file, store.LastSent(site, journal), err);
    headoffice::SendResult sent;
    // A file the head office refuses stops there; the other files still go.
    try {
      sent = store.Send(site, journal,
                        [&events](headoffice::OutgoingEvent& e) { return events.Next(e); });
    } catch (const headoffice::PgError& e) {
      err << "ferrow-admin: " << file.string() << ": " << e.what()
          << "; nothing more of this file was sent\n";
      code = kExitFailed;
      continue;
    }
    for (const headoffice::SetAsideLine& aside : sent.set_aside) {
      err << "ferrow-admin: " << file.string() << " line " << events.LineOf(aside.seq)
          << ": the head office cannot store it as an event (" << aside.reason
          << "); kept as text in ferrow.quarantined_lines, the lines after it sent\n";
      code = kExitFailed;
    }
    if (!events.Finish()) code = kExitFailed;
    out << journal << ": " << sent.added << (sent.added == 1 ? " event" : " events") << " sent\n";
    total += sent.added;
  }
  // A file the head office has events from must still be here: a station's file removed or
  // renamed takes its punches with it.
  std::set<std::string> here;
  for (const auto& file : files) here.insert(file.filename().string());
  for (const std::string& journal : store.Journals(site)) {
    if (here.contains(journal)) continue;
    const auto mark = store.LastSent(site, journal);
    err << "ferrow-admin: " << (JournalDir(data_dir) / journal).string()
        << ": gone; the head office holds its events up to seq " << (mark ? mark->seq : 0)
        << " (was the file removed or renamed?)\n";
    code = kExitFailed;
  }

  const headoffice::SiteSnapshot snapshot = ReadSnapshot(data_dir, err);
  store.SendSnapshot(site, snapshot);
  out << "site " << site << ": " << total << (total == 1 ? " event" : " events") << " sent from "
      << files.size() << (files.size() == 1 ? " journal file" : " journal files") << ", "
      << snapshot.employees.size() << " employees and the zone names\n";
  return code;
}

}  // namespace ferrow::admin
