#include "ferrow/journal/journal_audit.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>

#include "ferrow/data/dates.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_log.h"

namespace ferrow::admin {
namespace {

// The five bytes of a pair and its zone, as an event files it.
struct FiledPair {
  std::array<std::uint8_t, kPunchPairSize> bytes{};
  std::uint8_t zone = 0;
  std::string source;  // "journal/front.jsonl line 3"
  bool operator==(const FiledPair& o) const { return bytes == o.bytes && zone == o.zone; }
};

// The clock-in the journal expects in a record.
struct ExpectedClockIn {
  ClockInFields in;
  std::string source;  // where it came from: an event, or the baseline
};

// The number, names and zones of a record as the journal last set them (UTF-8, as events
// carry them), each with the place that set it.
struct Identity {
  std::map<std::string, std::pair<std::string, std::string>, std::less<>>
      fields;  // field: value, source
};

// The fields Identity holds, as events name them (an edit's `field`), with how the file shows
// each and what an add event gives it.
struct IdentityField {
  std::string_view name;
  const char* words;
  std::string (*read)(const Record&);
  std::optional<std::string> (*added)(const JournalEvent&, const AddEvent&);
};
std::string FirstOf(const Record& r) { return Utf8(DecodeText(r, rec::kFirst)); }
std::string LastOf(const Record& r) { return Utf8(DecodeText(r, rec::kLast)); }
std::optional<std::string> AddedNumber(const JournalEvent& e, const AddEvent&) {
  return e.subject.number;
}
std::optional<std::string> AddedFirst(const JournalEvent&, const AddEvent& a) { return a.first; }
std::optional<std::string> AddedLast(const JournalEvent&, const AddEvent& a) { return a.last; }
std::optional<std::string> AddedZones(const JournalEvent&, const AddEvent& a) { return a.zones; }
constexpr IdentityField kIdentityFields[] = {{member::kNumber, "number", NumberText, AddedNumber},
                                             {member::kFirst, "first name", FirstOf, AddedFirst},
                                             {member::kLast, "last name", LastOf, AddedLast},
                                             {member::kZones, "zones", ZonesText, AddedZones}};

// What the journal says one record holds.
struct Expected {
  std::map<std::pair<int, int>, FiledPair> pairs;  // (day, slot) filed by events
  std::optional<Record> baseline;                  // the record when the journal began
  std::optional<ExpectedClockIn> open;             // none: clocked out
  std::optional<Identity> identity;                // none: no add, edit or baseline seen
  bool known = false;                              // the journal has seen this record begin
};

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value < 0 ? 0 : value); }

ClockInFields ClockInOf(const ClockInEvent& e) {
  return {Byte(e.zone), Byte(e.in.hour), Byte(e.in.hundredths), kStatusClockedIn};
}

std::string ClockInText(const ClockInFields& in) {
  return "clock-in " + ClockHHMM(in.hour, in.hundredths) + " zone " + std::to_string(in.zone);
}

std::string PairText(const std::array<std::uint8_t, kPunchPairSize>& b, int zone) {
  return ClockHHMM(b[rec::kPairInHour], b[rec::kPairInHundredths]) + " to " +
         ClockHHMM(b[rec::kPairOutHour], b[rec::kPairOutHundredths]) + " zone " +
         std::to_string(zone);
}

class Replay {
 public:
  Replay(const std::filesystem::path& data_dir, std::vector<std::string>& differences)
      : data_dir_(data_dir), differences_(differences) {}

  void Apply(const LoggedEvent& e) {
    const JournalEvent& event = e.event;
    const std::string source = e.file.string() + " line " + std::to_string(e.line);
    if (const auto* start = std::get_if<JournalStartEvent>(&event.body)) {
      return Start(start->baseline, start->sha256.value_or(""), source);
    }
    if (const auto* demo = std::get_if<DemoEvent>(&event.body)) {
      return Start(demo->baseline, demo->sha256, source);
    }
    if (const auto* init = std::get_if<InitEvent>(&event.body)) {
      if (init->employee_dat == "created") {
        records_.clear();
        began_ = true;
      }
      return;
    }
    if (const auto* compact = std::get_if<CompactEvent>(&event.body)) return Compact(*compact);
    if (!event.subject.record) return;
    const auto [it, is_new] = records_.try_emplace(*event.subject.record);
    Expected& x = it->second;
    if (is_new) x.known = began_;
    if (const auto* add = std::get_if<AddEvent>(&event.body)) {
      x = Expected{};
      x.known = true;
      x.identity = Identity{};
      for (const IdentityField& f : kIdentityFields) {
        if (auto value = f.added(event, *add)) {
          x.identity->fields[std::string(f.name)] = {std::move(*value), source};
        }
      }
    } else if (const auto* edit = std::get_if<EditEvent>(&event.body)) {
      Edit(x, *edit, source);
    } else if (std::holds_alternative<RemoveEvent>(event.body)) {
      if (x.identity) x.identity->fields["number"] = {std::string(kRemovedNumberText), source};
    } else if (const auto* in = std::get_if<ClockInEvent>(&event.body)) {
      x.open = ExpectedClockIn{ClockInOf(*in), source};
    } else if (const auto* out = std::get_if<ClockOutEvent>(&event.body)) {
      FiledPair pair{{rec::kPairLengthValue, Byte(out->in.hour), Byte(out->in.hundredths),
                      Byte(out->out.hour), Byte(out->out.hundredths)},
                     Byte(out->zone),
                     source};
      x.pairs[{out->day, out->slot}] = pair;
      x.open.reset();
    } else if (std::holds_alternative<ClearEvent>(event.body)) {
      x.open.reset();
    }
  }

  // Holds every record of the file now against what the journal says.
  void Compare(const std::vector<Record>& now) {
    for (const auto& [k, x] : records_) {
      if (k >= now.size()) {
        Differ("record " + std::to_string(k) + ": the journal has events for it, the file has " +
               std::to_string(now.size()) + " records");
      }
    }
    for (std::size_t k = 0; k < now.size(); ++k) {
      auto it = records_.find(k);
      Expected none;
      if (it == records_.end()) none.known = began_;
      CompareRecord(k, now[k], it == records_.end() ? none : it->second);
    }
  }

  bool Began() const { return began_; }

 private:
  void Start(const std::optional<std::string>& baseline, const std::string& sha256,
             const std::string& source) {
    began_ = true;
    records_.clear();
    if (!baseline) return;
    // Only a plain name in journal/: an event must not send verify to read elsewhere.
    const std::string& name = *baseline;
    if (!IsValidWriterName(name)) {
      Differ(source + ": the baseline \"" + name + "\" is not a file name in the journal");
      return;
    }
    const std::filesystem::path file = JournalDir(data_dir_) / name;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (!in.is_open() || (!in.good() && !in.eof())) {
      Differ(file.string() + ": cannot read the baseline " + source + " names");
      return;
    }
    if (ChainHash("", bytes) != sha256) {
      Differ(file.string() + ": not the copy " + source + " made (its SHA-256 differs)");
    }
    for (std::size_t k = 0; (k + 1) * kRecordSize <= bytes.size(); ++k) {
      Record r;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(k * kRecordSize), kRecordSize,
                  r.begin());
      Expected& x = records_[k];
      x.known = true;
      x.baseline = r;
      x.identity = Identity{};
      for (const IdentityField& f : kIdentityFields) {
        x.identity->fields[std::string(f.name)] = {f.read(r), "the baseline of " + source};
      }
      if (ReadClockIn(r).IsOpen()) x.open = ExpectedClockIn{ReadClockIn(r), "the baseline"};
    }
  }

  // An edit's new values; a record the journal knows no field of yet is held only to those.
  static void Edit(Expected& x, const EditEvent& edit, const std::string& source) {
    if (!x.identity) x.identity = Identity{};
    for (const FieldChange& c : edit.changes) x.identity->fields[c.field] = {c.new_value, source};
  }

  void Compact(const CompactEvent& compact) {
    std::map<std::size_t, Expected> moved;
    std::size_t i = 0;
    for (const std::size_t old : compact.kept) {
      auto it = records_.find(old);
      if (it != records_.end()) moved[i] = std::move(it->second);
      ++i;
    }
    records_ = std::move(moved);
  }

  void CompareRecord(std::size_t k, const Record& r, const Expected& x) {
    const std::string who =
        "record " + std::to_string(k) + " (number " + Utf8(RecordNumber(r)) + ")";
    for (int day = 1; day <= kDays; ++day) {
      for (int slot = 0; slot < kSlots; ++slot) ComparePair(who, r, x, day, slot);
    }
    if (x.identity) CompareIdentity(who, r, *x.identity);
    if (x.known) CompareClockIn(who, r, x);
  }

  // A pair an event filed must be in the file as filed; a pair no event filed must have been
  // there when the journal began.
  void ComparePair(const std::string& who, const Record& r, const Expected& x, int day, int slot) {
    const auto pair = UsedPair(r, slot, day);
    const auto filed = x.pairs.find({day, slot});
    const std::string where = who + ", " + DayText(day) + " slot " + std::to_string(slot);
    if (filed != x.pairs.end()) {
      if (!pair) {
        Differ(where + ": the clock-out of " + filed->second.source +
               " is not in the file (its change never happened, and no failed event says so)");
      } else if (pair->bytes != filed->second.bytes || pair->zone != filed->second.zone) {
        Differ(where + ": the file holds " + PairText(pair->bytes, pair->zone) + ", " +
               filed->second.source + " filed " +
               PairText(filed->second.bytes, filed->second.zone));
      }
      return;
    }
    if (!pair || !x.known) return;
    const auto baseline = x.baseline ? UsedPair(*x.baseline, slot, day) : std::nullopt;
    if (!baseline || baseline->bytes != pair->bytes) {
      Differ(where + ": a pair (" + PairText(pair->bytes, pair->zone) +
             ") with no event: written by another program?");
    }
  }

  // The open clock-in the events leave, or none.
  void CompareClockIn(const std::string& who, const Record& r, const Expected& x) {
    const ClockInFields open = ReadClockIn(r);
    if (x.open) {
      if (open != x.open->in) {
        Differ(who + ": the " + ClockInText(x.open->in) + " of " + x.open->source +
               (!open.IsOpen() ? " is not in the file (its change never happened, and no failed "
                                 "event says so)"
                               : ", but the file holds an open " + ClockInText(open)));
      }
    } else if (open.IsOpen()) {
      Differ(who + ": an open " + ClockInText(open) +
             " with no event: written by another program?");
    }
  }

  void CompareIdentity(const std::string& who, const Record& r, const Identity& id) {
    for (const IdentityField& f : kIdentityFields) {
      const auto set = id.fields.find(f.name);
      if (set == id.fields.end()) continue;
      const std::string now = f.read(r);
      if (now == set->second.first) continue;
      Differ(who + ": " + f.words + " \"" + now + "\" in the file, \"" + set->second.first +
             "\" as " + set->second.second + " set it: changed by another program?");
    }
  }

  void Differ(std::string what) { differences_.push_back(std::move(what)); }

  std::filesystem::path data_dir_;
  std::vector<std::string>& differences_;
  std::map<std::size_t, Expected> records_;
  bool began_ = false;
};

// Each file is one writer's: a station's events carry the station's name as `by`, an admin
// file's (admin-HOST) the admin tool's users ("admin:USER") and the web console's supervisors
// ("supervisor:NAME"); and within a file time never goes back. A file moved to another's name,
// or a clock set back to backdate punches, shows here.
class WriterChecks {
 public:
  explicit WriterChecks(std::vector<std::string>& differences) : differences_(differences) {}

  void Check(const LoggedEvent& e) {
    const std::string where = e.file.string() + " line " + std::to_string(e.line);
    const std::string stem = e.file.stem().string();
    const std::string& by = e.event.by;
    const bool admin_file = stem.starts_with(kAdminFilePrefix);
    const bool own =
        admin_file ? by.starts_with("admin:") || by.starts_with("supervisor:") : by == stem;
    if (!own) {
      differences_.push_back(where + ": by \"" + by + "\" in the file of " +
                             (admin_file ? "the admin tool" : "station \"" + stem + "\"") +
                             ": moved from another file?");
    }
    const auto [last, first] = last_.try_emplace(e.file.string());
    if (!first && e.event.at.utc_seconds < last->second.utc_seconds) {
      differences_.push_back(where + ": at " + e.event.at_text + " is earlier than line " +
                             std::to_string(last->second.line) + "'s " + last->second.at +
                             ": was the clock set back?");
    }
    last->second = {e.event.at.utc_seconds, e.line, e.event.at_text};
  }

 private:
  static constexpr std::string_view kAdminFilePrefix = "admin-";
  struct Last {
    std::int64_t utc_seconds = 0;
    std::size_t line = 0;
    std::string at;
  };
  std::vector<std::string>& differences_;
  std::map<std::string, Last> last_;
};

}  // namespace

AuditResult AuditJournal(const std::filesystem::path& data_dir,
                         const std::vector<Record>& records) {
  AuditResult result;
  // First the changes that did not happen, then the replay without them.
  std::set<std::pair<std::string, std::uint64_t>> failed;
  WriterChecks writers(result.differences);
  const std::vector<LogFault> faults = ForEachJournalEvent(data_dir, [&](const LoggedEvent& e) {
    writers.Check(e);
    if (const auto* f = std::get_if<FailedEvent>(&e.event.body)) {
      failed.insert({e.file.string(), f->of});
    }
  });
  for (const LogFault& f : faults) result.differences.push_back(LogFaultText(f));
  std::set<std::string> files;
  Replay replay(data_dir, result.differences);
  ForEachJournalEvent(data_dir, [&](const LoggedEvent& e) {
    ++result.events;
    files.insert(e.file.string());
    if (failed.contains({e.file.string(), e.event.seq})) return;
    replay.Apply(e);
  });
  result.files = files.size();
  if (!replay.Began()) {
    result.differences.push_back(
        JournalDir(data_dir).string() +
        ": no journal-start or init event: pairs filed before the journal cannot be told apart "
        "from pairs written without one (ferrow-admin journal start begins a journal)");
  }
  replay.Compare(records);
  return result;
}

}  // namespace ferrow::admin
