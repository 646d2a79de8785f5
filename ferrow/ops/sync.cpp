#include "ferrow/ops/sync.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <set>

#include "ferrow/data/employee_fields.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal.h"

namespace ferrow::ops {
namespace {

constexpr std::size_t kMaxSiteName = 64;

using Kind = SyncFault::Kind;

// The events of one file still to send, pulled by the store as it sends them. Reading stops at
// the first line that breaks the chain, and at a line that contradicts what the store holds.
class FileEvents {
 public:
  FileEvents(const std::filesystem::path& file, std::optional<headoffice::SentMark> mark,
             std::vector<SyncFault>& faults)
      : file_(file), reader_(file), mark_(std::move(mark)), faults_(faults) {}

  bool Next(headoffice::OutgoingEvent& event) {
    JournalLine line;
    while (!stopped_ && Read(line)) {
      if (!line.intact) {
        if (Skippable(line)) continue;
        return Stop({Kind::kChainBroken, file_, line.number, FaultOf(line), 0, 0});
      }
      const auto seq = line.event.at("seq").get<std::int64_t>();
      last_seq_ = seq;
      if (mark_ && seq <= mark_->seq) {
        if (seq == mark_->seq && ChainHash("", line.text) != mark_->line_hash) {
          return Stop({Kind::kOtherEventHeld, file_, line.number, "", seq, 0});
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
      faults_.push_back({Kind::kUnreadable, file_, 0, reader_.Error().message(), 0, 0});
      return false;
    }
    if (!stopped_ && mark_ && last_seq_ < mark_->seq) {
      faults_.push_back({Kind::kFewerEvents, file_, 0, "", last_seq_, mark_->seq});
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
      faults_.push_back({Kind::kLineHeldBack, file_, line.number, FaultOf(line), 0, 0});
      named_ = true;
      return true;
    }
    faults_.push_back({Kind::kLinePassedOver, file_, line.number, "", 0, 0});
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

  bool Stop(SyncFault fault) {
    faults_.push_back(std::move(fault));
    stopped_ = true;
    return false;
  }

  std::filesystem::path file_;
  JournalReader reader_;
  std::optional<headoffice::SentMark> mark_;
  std::vector<SyncFault>& faults_;
  std::optional<JournalLine> pending_;
  std::vector<LineShift> shifts_;
  std::int64_t last_seq_ = 0;
  bool stopped_ = false;
  bool named_ = false;  // a line not sent was named
};

headoffice::SnapshotEmployee SnapshotOf(std::size_t k, const Record& r) {
  headoffice::SnapshotEmployee e;
  e.record = static_cast<std::int64_t>(k);
  e.number = admin::Utf8(admin::RecordNumber(r));
  e.first = admin::Utf8(DecodeText(r, rec::kFirst));
  e.last = admin::Utf8(DecodeText(r, rec::kLast));
  for (int z = 1; z <= kZoneCount; ++z) {
    if (r[rec::kFlag.offset + z - 1] == 1) e.zones.push_back(z);
  }
  e.clocked_in = r[rec::kStatus.offset] != 0;
  e.in_zone = r[rec::kZone.offset];
  e.in_hour = r[rec::kTimeinHour.offset];
  e.in_hundredths = r[rec::kTimeinHundredths.offset];
  return e;
}

// The employees and zone names of the data directory, as the head office keeps them.
headoffice::SiteSnapshot ReadSnapshot(Operation& op) {
  headoffice::SiteSnapshot snapshot;
  op.Employees().Scan(&op.Warned(), [&](std::size_t k, const Record& r) {
    if (!IsRemoved(r)) snapshot.employees.push_back(SnapshotOf(k, r));
  });
  const DecodedZoneNames names = DecodeZoneNames(admin::ReadTcinitFile(op.Data().TcinitPath()));
  for (int z = 1; z <= kZoneCount; ++z) {
    snapshot.zone_names[z - 1] = admin::Utf8(names.zone[z - 1]);
  }
  return snapshot;
}

// Sends one file; false when it failed.
bool SendFile(const std::filesystem::path& file, std::string_view site,
              headoffice::EventStore& store, SyncResult& result) {
  const std::string journal = file.filename().string();
  FileEvents events(file, store.LastSent(site, journal), result.faults);
  headoffice::SendResult sent;
  // A file the head office refuses stops there; the other files still go.
  try {
    sent = store.Send(site, journal,
                      [&events](headoffice::OutgoingEvent& e) { return events.Next(e); });
  } catch (const headoffice::StoreError& e) {
    result.faults.push_back({Kind::kStoreRefused, file, 0, e.what(), 0, 0});
    return false;
  }
  for (const headoffice::SetAsideLine& aside : sent.set_aside) {
    result.faults.push_back({Kind::kSetAside, file, events.LineOf(aside.seq), aside.reason, 0, 0});
  }
  const bool finished = events.Finish();
  result.files.push_back({journal, sent.added});
  return finished && sent.set_aside.empty();
}

// A file the head office has events from must still be here: a station's file removed or
// renamed takes its punches with it.
void NameGoneFiles(const std::filesystem::path& data_dir,
                   const std::vector<std::filesystem::path>& files, std::string_view site,
                   headoffice::EventStore& store, SyncResult& result) {
  std::set<std::string> here;
  for (const auto& file : files) here.insert(file.filename().string());
  for (const std::string& journal : store.Journals(site)) {
    if (here.contains(journal)) continue;
    const auto mark = store.LastSent(site, journal);
    result.faults.push_back(
        {Kind::kGone, JournalDir(data_dir) / journal, 0, "", 0, mark ? mark->seq : 0});
  }
}

void SendAll(Operation& op, const std::vector<std::filesystem::path>& files, std::string_view site,
             headoffice::EventStore& store, SyncResult& result) {
  for (const auto& file : files) SendFile(file, site, store, result);
  NameGoneFiles(op.Data().dir, files, site, store, result);
  const headoffice::SiteSnapshot snapshot = ReadSnapshot(op);
  store.SendSnapshot(site, snapshot);
  result.employees = snapshot.employees.size();
}

}  // namespace

void CheckSiteName(std::string_view site) {
  if (site.empty() || site.size() > kMaxSiteName) {
    admin::BadUsage("--site: 1 to " + std::to_string(kMaxSiteName) + " characters");
  }
  for (unsigned char c : site) {
    if (c < 0x20 || c == 0x7F) admin::BadUsage("--site: no control characters");
  }
  if (site.front() == ' ' || site.back() == ' ') {
    admin::BadUsage("--site: no blanks at the beginning or the end");
  }
}

bool FailsSync(const SyncFault& fault) { return fault.kind != Kind::kLinePassedOver; }

std::int64_t SyncResult::Added() const {
  return std::accumulate(files.begin(), files.end(), std::int64_t{0},
                         [](std::int64_t sum, const SyncedFile& f) { return sum + f.added; });
}

bool SyncResult::Complete() const {
  return !stopped && std::none_of(faults.begin(), faults.end(), FailsSync);
}

Outcome<SyncResult> Sync(const Context& context, const SyncArgs& args, const StoreOpener& open) {
  Operation op(context);
  return op.Run<SyncResult>([&] {
    CheckSiteName(args.site);
    const std::unique_ptr<headoffice::EventStore> store = open();
    const std::filesystem::path& dir = op.Data().dir;
    if (!JournalIsOn(dir)) {
      admin::Fail(admin::FileMessage(JournalDir(dir),
                                     "no journal here (ferrow-admin journal start begins one)"));
    }
    std::error_code listing;
    const auto files = JournalFiles(dir, listing);
    if (listing) admin::Fail(admin::FileMessage(JournalDir(dir), "cannot be listed", listing));
    if (!store->Admits(args.site)) {
      admin::Fail("site \"" + args.site + "\" is not bound to the database role \"" +
                  store->Role() +
                  "\" (the head office binds it: ferrow-admin headoffice add-site)");
    }
    SyncResult result;
    result.site = args.site;
    result.journal_files = files.size();
    // Once sending began, what was sent stays sent: a failure is part of the result.
    try {
      SendAll(op, files, args.site, *store, result);
    } catch (const std::exception& e) {
      result.stopped = e.what();
    }
    return result;
  });
}

}  // namespace ferrow::ops
