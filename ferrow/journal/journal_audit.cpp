#include "ferrow/journal/journal_audit.h"

#include <algorithm>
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
#include "ferrow/journal/record_event_order.h"
#include "ferrow/journal/unfinished_change.h"

namespace ferrow::admin {
namespace {

// A line of a journal file: the file's place in the replay's list of files, and the line.
struct LineRef {
  std::uint32_t file = 0;
  std::uint32_t line = 0;
};

// The five bytes of a pair and its zone, as an event files it.
struct FiledPair {
  std::array<std::uint8_t, kPunchPairSize> bytes{};
  std::uint8_t zone = 0;
  LineRef source;  // "journal/front.jsonl line 3" when told
  bool operator==(const FiledPair& o) const { return bytes == o.bytes && zone == o.zone; }
};

// Values by (day, slot) in a sorted vector: the pairs of a whole year of each of many records
// in little memory.
template <typename T>
class SlotTable {
 public:
  const T* Find(int day, int slot) const {
    const auto it = LowerBound({day, slot});
    return it != items_.end() && it->first == std::pair{day, slot} ? &it->second : nullptr;
  }
  void Erase(int day, int slot) {
    const auto it = LowerBound({day, slot});
    if (it != items_.end() && it->first == std::pair{day, slot}) items_.erase(it);
  }
  void Set(int day, int slot, T value) {
    const auto it = LowerBound({day, slot});
    if (it != items_.end() && it->first == std::pair{day, slot}) {
      items_[static_cast<std::size_t>(it - items_.begin())].second = std::move(value);
    } else {
      items_.insert(it, {{day, slot}, std::move(value)});
    }
  }

 private:
  using Item = std::pair<std::pair<int, int>, T>;
  typename std::vector<Item>::const_iterator LowerBound(std::pair<int, int> key) const {
    return std::lower_bound(
        items_.begin(), items_.end(), key,
        [](const Item& item, const std::pair<int, int>& k) { return item.first < k; });
  }
  std::vector<Item> items_;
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
  SlotTable<FiledPair> pairs;  // filed by events
  SlotTable<LineRef> deleted;  // freed by a shift-delete, and where it is
  // The pairs of the record when the journal began: only these of the baseline, so that memory
  // holds what the file's pairs are held against, not whole records.
  SlotTable<std::array<std::uint8_t, kPunchPairSize>> baseline_pairs;
  std::optional<ExpectedClockIn> open;  // none: clocked out
  std::optional<Identity> identity;     // none: no add, edit or baseline seen
  bool known = false;                   // the journal has seen this record begin
  // The record's last change (refusals and failed events change nothing), and where it is.
  std::optional<std::pair<JournalEvent, LineRef>> last_change;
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
  Replay(const std::filesystem::path& data_dir, std::vector<std::string>& differences,
         std::vector<std::string>& interrupted)
      : data_dir_(data_dir), differences_(differences), interrupted_(interrupted) {}

  void Apply(const LoggedEvent& e) {
    const JournalEvent& event = e.event;
    const std::string source = e.file.string() + " line " + std::to_string(e.line);
    if (const auto* start = std::get_if<JournalStartEvent>(&event.body)) {
      FlushHeld();
      return Start(start->baseline, start->sha256.value_or(""), source);
    }
    if (const auto* demo = std::get_if<DemoEvent>(&event.body)) {
      FlushHeld();
      return Start(demo->baseline, demo->sha256, source);
    }
    if (const auto* init = std::get_if<InitEvent>(&event.body)) {
      if (init->employee_dat == "created") {
        FlushHeld();
        records_.clear();
        began_ = true;
      }
      return;
    }
    if (const auto* compact = std::get_if<CompactEvent>(&event.body)) {
      FlushHeld();
      return Compact(*compact);
    }
    if (!event.subject.record) return;
    const std::size_t k = *event.subject.record;
    if (std::holds_alternative<RefusedEvent>(event.body) ||
        std::holds_alternative<FailedEvent>(event.body)) {
      return ApplyInTurn(e);  // changes nothing: no turn of its own
    }
    if (const auto held = held_.find(k); held != held_.end()) {
      HeldEvent h = std::move(held->second);
      held_.erase(held);
      const LoggedEvent earlier{h.file, h.line, h.event};
      if (GoesBefore(Of(k), e.event, h.event)) {
        ApplyInTurn(e);
        return ApplyInTurn(earlier);
      }
      ApplyInTurn(earlier);
    }
    if (OutOfTurn(Of(k), event)) {
      held_.emplace(k, HeldEvent{event, e.file, e.line});
      return;
    }
    ApplyInTurn(e);
  }

  // An event about a record applied in its place among the record's events.
  void ApplyInTurn(const LoggedEvent& e) {
    const JournalEvent& event = e.event;
    Expected& x = Of(*event.subject.record);
    ApplyToRecord(x, e, e.file.string() + " line " + std::to_string(e.line));
    if (!std::holds_alternative<RefusedEvent>(event.body) &&
        !std::holds_alternative<FailedEvent>(event.body)) {
      x.last_change = {event, Ref(e)};
    }
  }

  // A clock-out (clear, missed clock-out) of a clock-in the record does not hold, or a
  // clock-in while it holds one: stamped out of turn by a station whose clock is a little
  // behind another's, or else a difference. It waits for the record's next event, which goes
  // first when it is the change the held one follows.
  static bool OutOfTurn(const Expected& x, const JournalEvent& e) {
    if (std::holds_alternative<ClockInEvent>(e.body)) return x.open.has_value();
    if (!ClosedClockIn(e.body)) return false;
    return !x.open || !Closes(e.body, {x.open->in.zone, {x.open->in.hour, x.open->in.hundredths}});
  }

  // Whether `next`, the record's event after the held one, is the change the held one follows:
  // the clock-in a held clock-out closes, or the clock-out of the open clock-in before a held
  // clock-in.
  static bool GoesBefore(const Expected& x, const JournalEvent& next, const JournalEvent& held) {
    if (!WithinClockSkew(next.at, held.at)) return false;
    if (const auto* in = std::get_if<ClockInEvent>(&next.body)) return Closes(held.body, *in);
    return std::holds_alternative<ClockInEvent>(held.body) && ClosedClockIn(next.body) &&
           !OutOfTurn(x, next);
  }

  // The held events applied as they came: nothing followed them to put them in another order.
  void FlushHeld() {
    std::map<std::size_t, HeldEvent> held;
    std::swap(held, held_);
    for (const auto& [k, h] : held) ApplyInTurn({h.file, h.line, h.event});
  }

  Expected& Of(std::size_t k) {
    const auto [it, is_new] = records_.try_emplace(k);
    if (is_new) it->second.known = began_;
    return it->second;
  }

  // What an event about one record does to what the record should hold.
  void ApplyToRecord(Expected& x, const LoggedEvent& e, const std::string& source) {
    const JournalEvent& event = e.event;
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
      File(x, out->day, out->slot, ShiftPair{out->in, out->out, out->zone}, Ref(e));
      x.open.reset();
    } else if (std::holds_alternative<ClearEvent>(event.body) ||
               std::holds_alternative<MissedClockOutEvent>(event.body)) {
      x.open.reset();
    } else if (const auto* added = std::get_if<ShiftAddEvent>(&event.body)) {
      File(x, added->day, added->slot, added->new_pair, Ref(e));
    } else if (const auto* change = std::get_if<ShiftChangeEvent>(&event.body)) {
      File(x, change->day, change->slot, change->new_pair, Ref(e));
    } else if (const auto* del = std::get_if<ShiftDeleteEvent>(&event.body)) {
      x.pairs.Erase(del->day, del->slot);
      x.deleted.Set(del->day, del->slot, Ref(e));
    }
  }

  // A pair filed into a slot by a clock-out or a supervisor's shift correction.
  static void File(Expected& x, int day, int slot, const ShiftPair& p, const LineRef& source) {
    x.pairs.Set(day, slot,
                FiledPair{{rec::kPairLengthValue, Byte(p.in.hour), Byte(p.in.hundredths),
                           Byte(p.out.hour), Byte(p.out.hundredths)},
                          Byte(p.zone),
                          source});
    x.deleted.Erase(day, slot);
  }

  // Holds every record of the file now, as `records` hands them over, against what the journal
  // says; the records the journal knows and the file no longer has are named first.
  void Compare(const RecordSource& records) {
    FlushHeld();
    std::vector<std::string> per_record;
    std::swap(per_record, differences_);
    const std::size_t count = records([&](std::size_t k, const Record& r) {
      auto it = records_.find(k);
      Expected none;
      if (it == records_.end()) none.known = began_;
      const Expected& x = it == records_.end() ? none : it->second;
      if (x.last_change) {
        const Finishing f = FinishChange(x.last_change->first, r);
        if (f.state == ChangeState::kUnfinished) {
          interrupted_.push_back("record " + std::to_string(k) + " (number " +
                                 Utf8(RecordNumber(r)) + "): the " +
                                 std::string(EventName(x.last_change->first.body)) + " of " +
                                 Text(x.last_change->second) +
                                 " was journaled and its program stopped before the record was "
                                 "written; the next change of the record finishes it");
          return CompareRecord(k, f.finished, x);
        }
      }
      CompareRecord(k, r, x);
    });
    std::swap(per_record, differences_);
    for (const auto& [k, x] : records_) {
      if (k < count) continue;
      // An add whose record never reached the file (its program stopped, or the disk was full
      // for the record and its failed event): the next add takes the index again.
      if (k == count && x.last_change &&
          std::holds_alternative<AddEvent>(x.last_change->first.body)) {
        interrupted_.push_back("record " + std::to_string(k) + ": the add of " +
                               Text(x.last_change->second) +
                               " was journaled and its record never written (its program stopped, "
                               "or the disk was full); the next add takes its place");
        continue;
      }
      Differ("record " + std::to_string(k) + ": the journal has events for it, the file has " +
             std::to_string(count) + " records");
    }
    differences_.insert(differences_.end(), std::make_move_iterator(per_record.begin()),
                        std::make_move_iterator(per_record.end()));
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
    // A record at a time: memory holds one record of the copy, however many it has.
    std::ifstream in(file, std::ios::binary);
    Sha256 hash;
    Record r;
    std::size_t k = 0;
    while (in.read(reinterpret_cast<char*>(r.data()), static_cast<std::streamsize>(r.size()))) {
      hash.Update(r);
      Baseline(records_[k++], r, source);
    }
    hash.Update(std::string_view(reinterpret_cast<const char*>(r.data()),
                                 static_cast<std::size_t>(in.gcount())));
    if (!in.is_open() || !in.eof()) {
      Differ(file.string() + ": cannot read the baseline " + source + " names");
      return;
    }
    if (hash.HexDigest() != sha256) {
      Differ(file.string() + ": not the copy " + source + " made (its SHA-256 differs)");
    }
  }

  // What the journal expects of a record it began with.
  static void Baseline(Expected& x, const Record& r, const std::string& source) {
    x.known = true;
    for (int day = 1; day <= kDays; ++day) {
      for (int slot = 0; slot < kSlots; ++slot) {
        if (const auto pair = UsedPair(r, slot, day)) x.baseline_pairs.Set(day, slot, pair->bytes);
      }
    }
    x.identity = Identity{};
    for (const IdentityField& f : kIdentityFields) {
      x.identity->fields[std::string(f.name)] = {f.read(r), "the baseline of " + source};
    }
    if (ReadClockIn(r).IsOpen()) x.open = ExpectedClockIn{ReadClockIn(r), "the baseline"};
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
    const FiledPair* filed = x.pairs.Find(day, slot);
    if (filed == nullptr && (!pair || !x.known)) return;  // the common case, said nothing of
    const std::string where = who + ", " + DayText(day) + " slot " + std::to_string(slot);
    if (filed != nullptr) {
      if (!pair) {
        Differ(where + ": the clock-out of " + Text(filed->source) +
               " is not in the file (its change never happened, and no failed event says so)");
      } else if (pair->bytes != filed->bytes || pair->zone != filed->zone) {
        Differ(where + ": the file holds " + PairText(pair->bytes, pair->zone) + ", " +
               Text(filed->source) + " filed " + PairText(filed->bytes, filed->zone));
      }
      return;
    }
    if (const LineRef* freed = x.deleted.Find(day, slot)) {
      Differ(where + ": holds " + PairText(pair->bytes, pair->zone) + ", which " + Text(*freed) +
             " deleted (its change never happened, and no failed event says so)");
      return;
    }
    const auto* baseline = x.baseline_pairs.Find(day, slot);
    if (baseline == nullptr || *baseline != pair->bytes) {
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

  LineRef Ref(const LoggedEvent& e) {
    const std::string name = e.file.string();
    auto it = std::find(files_.begin(), files_.end(), name);
    if (it == files_.end()) it = files_.insert(files_.end(), name);
    return {static_cast<std::uint32_t>(it - files_.begin()), static_cast<std::uint32_t>(e.line)};
  }
  std::string Text(const LineRef& ref) const {
    return files_[ref.file] + " line " + std::to_string(ref.line);
  }

  std::filesystem::path data_dir_;
  std::vector<std::string>& differences_;
  std::vector<std::string>& interrupted_;
  std::vector<std::string> files_;  // the journal files LineRefs name
  std::map<std::size_t, Expected> records_;
  // Per record, an event out of turn waiting for the record's next one.
  struct HeldEvent {
    JournalEvent event;
    std::filesystem::path file;
    std::size_t line = 0;
  };
  std::map<std::size_t, HeldEvent> held_;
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
  return AuditJournal(data_dir, [&](const std::function<void(std::size_t, const Record&)>& visit) {
    for (std::size_t k = 0; k < records.size(); ++k) visit(k, records[k]);
    return records.size();
  });
}

AuditResult AuditJournal(const std::filesystem::path& data_dir, const RecordSource& records) {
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
  Replay replay(data_dir, result.differences, result.interrupted);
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
