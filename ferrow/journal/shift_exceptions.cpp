/*
 * Replays the journal twice to find the shifts a supervisor must look at. The first pass collects
 * the changes that failed, and the second feeds the other events to Scan, which follows clock-ins
 * and overlong pairs by record index. Settled ids are only gathered during the replay and are
 * applied in Result, so a settlement counts wherever it stands in the order read.
 */
#include "ferrow/journal/shift_exceptions.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>
#include <variant>

namespace ferrow::admin {
namespace {

// An hour is 3600 seconds, so a hundredth of it is 36.
constexpr std::int64_t kSecondsPerHundredth = 36;

using SlotKey = std::tuple<std::size_t, int, int>;  // (record, day, slot)

// Expects events in journal order through Apply, then one call of Result, which moves the state
// out. It holds `failed` by reference, so that set must outlive it.
class Scan {
 public:
  Scan(int longest_shift, const std::set<std::pair<std::string, std::uint64_t>>& failed)
      : longest_shift_(longest_shift), failed_(failed) {}

  void Apply(const LoggedEvent& e) {
    const JournalEvent& event = e.event;
    // A seq is matched together with its file, because a `failed` event's `of` is taken as a seq
    // of the file that holds it.
    if (failed_.contains({e.file.string(), event.seq})) return;
    const std::string id = ExceptionId(e.file, event.seq);
    if (const auto* dismiss = std::get_if<DismissEvent>(&event.body)) {
      settled_.insert(dismiss->exception);
      return;
    }
    if (const auto* compact = std::get_if<CompactEvent>(&event.body)) return Compact(*compact);
    // Entries keyed by record index are dropped here, while missed clock-outs and settled ids
    // carry over.
    if (std::holds_alternative<JournalStartEvent>(event.body) ||
        std::holds_alternative<DemoEvent>(event.body)) {
      clock_ins_.clear();
      long_.clear();
      return;
    }
    if (!event.subject.record) return;
    const std::size_t k = *event.subject.record;
    if (const auto* in = std::get_if<ClockInEvent>(&event.body)) {
      // A later clock-in of the same record replaces the earlier one, so at most one is open per
      // record.
      clock_ins_[k] = {id, event.by, event.subject.number.value_or(""), event.at, *in};
    } else if (const auto* missed = std::get_if<MissedClockOutEvent>(&event.body)) {
      clock_ins_.erase(k);
      missed_.push_back({id, event.by, event.subject, event.at, *missed});
    } else if (std::holds_alternative<ClearEvent>(event.body)) {
      clock_ins_.erase(k);
    } else if (const auto* out = std::get_if<ClockOutEvent>(&event.body)) {
      ClockedOut(id, event, k, *out);
    } else if (const auto* add = std::get_if<ShiftAddEvent>(&event.body)) {
      if (add->resolves) settled_.insert(*add->resolves);
      // A correction of the slot, here or in the two branches below, replaces or removes the filed
      // pair, so its long-pair entry goes without needing a dismissal.
      long_.erase({k, add->day, add->slot});
    } else if (const auto* change = std::get_if<ShiftChangeEvent>(&event.body)) {
      long_.erase({k, change->day, change->slot});
    } else if (const auto* del = std::get_if<ShiftDeleteEvent>(&event.body)) {
      long_.erase({k, del->day, del->slot});
    }
  }

  ShiftExceptions Result() && {
    ShiftExceptions result;
    for (MissedClockOut& m : missed_) {
      if (!settled_.contains(m.id)) result.missed.push_back(std::move(m));
    }
    for (auto& [k, in] : clock_ins_) {
      if (!settled_.contains(in.id)) result.clock_ins.emplace(k, std::move(in));
    }
    for (auto& [key, pair] : long_) {
      if (!settled_.contains(pair.id)) result.long_pairs.push_back(std::move(pair));
    }
    result.settled.assign(settled_.begin(), settled_.end());
    return result;
  }

 private:
  void ClockedOut(const std::string& id, const JournalEvent& event, std::size_t k,
                  const ClockOutEvent& out) {
    const SlotKey key{k, out.day, out.slot};
    // The slot has a newly filed pair now, so an older finding about it goes even when the checks
    // below return early.
    long_.erase(key);
    const auto in = clock_ins_.find(k);
    if (in == clock_ins_.end()) return;
    // Copied first, since erasing the entry invalidates the iterator.
    const JournaledClockIn opened = in->second;
    clock_ins_.erase(in);
    // Only the clock-in this pair closes, and only a punch stamped as it happened: a
    // supervisor's clock-out of a typed time is journaled when it is filed, not when it was.
    if (longest_shift_ <= 0 || opened.event.in != out.in ||
        ClockValueOf(event.at.local) != ClockValue(out.out.hour, out.out.hundredths)) {
      return;
    }
    // With a longest shift of 1600, a clock-in on Monday at 08.00 closed on Tuesday at 08.50 is
    // filed as half an hour, but the instants are 88200 seconds apart: 2450 hundredths, so the
    // pair is long.
    const int hundredths = HundredthsBetween(opened.at, event.at.utc_seconds);
    if (hundredths <= longest_shift_) return;
    long_[key] = {id,        opened.number, k,
                  out.day,   out.slot,      {out.in, out.out, out.zone},
                  opened.at, event.at,      hundredths};
  }

  // Moves the entries to the records' new indexes. With `kept` of 0, 2, 3, old record 2 becomes 1
  // and old 3 becomes 2, while entries of old record 1 are dropped. New maps are filled so that a
  // moved entry cannot overwrite one still to be moved.
  void Compact(const CompactEvent& compact) {
    std::map<std::size_t, JournaledClockIn> ins;
    std::map<SlotKey, LongPair> pairs;
    for (std::size_t now = 0; now < compact.kept.size(); ++now) {
      const std::size_t old = compact.kept[now];
      if (auto it = clock_ins_.find(old); it != clock_ins_.end()) ins[now] = it->second;
      // Keys sort by record first, so the entries of one record lie together from this point on.
      for (auto it = long_.lower_bound({old, 0, 0});
           it != long_.end() && std::get<0>(it->first) == old; ++it) {
        LongPair moved = it->second;
        moved.record = now;
        pairs[{now, std::get<1>(it->first), std::get<2>(it->first)}] = moved;
      }
    }
    clock_ins_ = std::move(ins);
    long_ = std::move(pairs);
  }

  int longest_shift_;
  const std::set<std::pair<std::string, std::uint64_t>>& failed_;
  std::vector<MissedClockOut> missed_;
  std::map<std::size_t, JournaledClockIn> clock_ins_;
  std::map<SlotKey, LongPair> long_;
  std::set<std::string> settled_;
};

}  // namespace

std::string ExceptionId(const std::filesystem::path& file, std::uint64_t seq) {
  return file.stem().string() + ":" + std::to_string(seq);
}

int HundredthsBetween(const EventTime& from, std::int64_t to_utc_seconds) {
  return static_cast<int>((to_utc_seconds - from.utc_seconds) / kSecondsPerHundredth);
}

ShiftExceptions ScanShiftExceptions(const std::filesystem::path& data_dir, int longest_shift) {
  // First the changes that did not happen, then the scan without them.
  std::set<std::pair<std::string, std::uint64_t>> failed;
  // A `failed` event comes after the change it names, so one pass would already have counted that
  // change. The faults are kept from this pass alone, so the second does not list them twice.
  std::vector<LogFault> faults = ForEachJournalEvent(data_dir, [&](const LoggedEvent& e) {
    if (const auto* f = std::get_if<FailedEvent>(&e.event.body)) {
      failed.insert({e.file.string(), f->of});
    }
  });
  Scan scan(longest_shift, failed);
  ForEachJournalEvent(data_dir, [&](const LoggedEvent& e) { scan.Apply(e); });
  ShiftExceptions result = std::move(scan).Result();
  result.faults = std::move(faults);
  return result;
}

}  // namespace ferrow::admin
