// Lines are sifted by their text before any is parsed: only a line naming the record, or one
// of the few events that renumber the records, is read as an event.
#include "ferrow/journal/last_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "ferrow/data/file_io.h"
#include "ferrow/journal/clock_in_search.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/record_event_order.h"

namespace ferrow {
namespace {

constexpr std::size_t kChunk = std::size_t{64} * 1024;
// How far back a search of kJournalsEnd reach reads: as far as the station's search for an open
// clock-in's event (see JournaledChange::Settle for why it is enough).
constexpr std::int64_t kReachMilliseconds =
    std::int64_t{kClockInSearchDays} * kSecondsPerDay * 1000;
constexpr std::string_view kAtMember = "\"at\":\"";
constexpr std::string_view kRenumbering[] = {"\"event\":\"compact\"", "\"event\":\"journal-start\"",
                                             "\"event\":\"demo\"", "\"event\":\"init\""};

// A journal file's whole lines, last first. An unfinished last line (a write cut short) is no
// event and is left out; so is a line longer than kMaxJournalLineBytes (damage), never held.
class BackwardLines {
 public:
  explicit BackwardLines(const std::filesystem::path& file) {
    fd_ = OpenRegularFile(file, O_RDONLY, error_);
    struct stat st {};
    if (fd_ < 0) return;
    if (::fstat(fd_, &st) != 0) {
      error_ = ErrnoError();
      return;
    }
    start_ = static_cast<std::uint64_t>(st.st_size);
    // Up to the file's last line end; an unfinished line longer than any event is not kept.
    bool too_long = false;
    while (true) {
      const std::size_t end = pending_.rfind('\n');
      if (end != std::string::npos) {
        pending_.resize(end);
        break;
      }
      if (too_long || pending_.size() > kMaxJournalLineBytes) {
        pending_.clear();
        too_long = true;
      }
      if (start_ == 0 || !ReadMore()) {
        pending_.clear();
        done_ = true;
        break;
      }
    }
  }
  BackwardLines(const BackwardLines&) = delete;
  BackwardLines& operator=(const BackwardLines&) = delete;
  ~BackwardLines() {
    if (fd_ >= 0) ::close(fd_);
  }

  // The line before the one last handed over; false at the file's start or on an error.
  bool Previous(std::string& line) {
    while (!done_ && !error_) {
      const std::size_t end = pending_.rfind('\n');
      if (end != std::string::npos) {
        line.assign(pending_, end + 1);
        pending_.resize(end);
        if (std::exchange(skipping_, false)) continue;  // the start of a line too long
        return true;
      }
      if (start_ == 0) {
        line = std::move(pending_);
        pending_.clear();
        done_ = true;
        return !std::exchange(skipping_, false);
      }
      // Longer than any event: damage (verify names it), skipped without holding it all.
      if (skipping_ || pending_.size() > kMaxJournalLineBytes) {
        pending_.clear();
        skipping_ = true;
      }
      ReadMore();
    }
    return false;
  }

  std::error_code Error() const { return error_; }
  std::uint64_t BytesRead() const { return bytes_read_; }

 private:
  bool ReadMore() {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, start_));
    std::string more(chunk, '\0');
    start_ -= chunk;
    const ByteRead read = PreadFully(
        fd_, start_, std::span(reinterpret_cast<std::uint8_t*>(more.data()), more.size()));
    if (read.error || read.bytes != chunk) {
      error_ = read.error ? read.error : std::make_error_code(std::errc::io_error);
      return false;
    }
    pending_.insert(0, more);
    bytes_read_ += chunk;
    return true;
  }

  int fd_ = -1;
  std::error_code error_;
  std::uint64_t start_ = 0;  // of the bytes in pending_
  std::string pending_;      // the bytes before the lines handed over, up to a line end
  bool done_ = false;
  bool skipping_ = false;  // pending_ holds the end of a line too long, to be left out
  std::uint64_t bytes_read_ = 0;
};

// When a line says it was written, from its text; the latest time for a line without one, so
// that it goes by at once.
std::int64_t AtOf(std::string_view line) {
  const std::size_t from = line.find(kAtMember);
  if (from != std::string_view::npos) {
    const std::size_t begin = from + kAtMember.size();
    const std::size_t end = line.find('"', begin);
    if (end != std::string_view::npos) {
      if (const auto at = ParseAt(line.substr(begin, end - begin))) return at->UtcMilliseconds();
    }
  }
  return std::numeric_limits<std::int64_t>::max();
}

bool Renumbers(const EventBody& body) {
  if (const auto* init = std::get_if<InitEvent>(&body)) return init->employee_dat == "created";
  return std::holds_alternative<CompactEvent>(body) ||
         std::holds_alternative<JournalStartEvent>(body) || std::holds_alternative<DemoEvent>(body);
}

// An event about a record that leaves it as it was.
bool ChangesNothing(const EventBody& body) {
  return std::holds_alternative<RefusedEvent>(body) || std::holds_alternative<FailedEvent>(body);
}

struct Source {
  std::filesystem::path file;
  std::size_t order = 0;  // of the file among the journal files
  std::unique_ptr<BackwardLines> lines;
  std::string line;
  std::int64_t at = 0;
  std::set<std::uint64_t> failed;  // seqs a later `failed` line of this file names

  bool Step() {
    if (!lines->Previous(line)) return false;
    at = AtOf(line);
    return true;
  }
};

// Whether a line stamped `at` of file `order` comes after one stamped `other_at` of file
// `other_order` when the files are merged by time: of equal times the later file's, as the
// forward merge has it last.
bool Later(std::int64_t at, std::size_t order, std::int64_t other_at, std::size_t other_order) {
  return at > other_at || (at == other_at && order > other_order);
}

// One file's last change about the record, in that file's own order.
struct Candidate {
  LastChange change;
  std::int64_t at = 0;
  std::size_t order = 0;
};

// Where a file's search stopped at an event that renumbers the records.
struct Renumbering {
  std::int64_t at = 0;
  std::size_t order = 0;
};

std::optional<JournalEvent> EventOf(const std::string& line) {
  const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
  return ReadEvent(object).event;
}

// Each journal file, at its last whole line; files without one left out.
std::vector<Source> OpenSources(const std::filesystem::path& data_dir, std::error_code& error) {
  std::vector<Source> sources;
  const std::vector<std::filesystem::path> files = JournalFiles(data_dir, error);
  for (const auto& file : files) {
    if (error) break;
    Source s{file, sources.size(), std::make_unique<BackwardLines>(file), {}, 0, {}};
    const bool any = s.Step();
    error = s.lines->Error();
    if (any) sources.push_back(std::move(s));
  }
  return sources;
}

// The source whose line is the newest of all; of equal times the later file's, as the forward
// merge has it last.
std::size_t Newest(const std::vector<Source>& sources) {
  std::size_t newest = 0;
  for (std::size_t i = 1; i < sources.size(); ++i) {
    if (sources[i].at >= sources[newest].at) newest = i;
  }
  return newest;
}

// The instant of the newest line of all files (their last lines), that says when it was written.
std::int64_t JournalsEnd(const std::vector<Source>& sources) {
  std::int64_t end = std::numeric_limits<std::int64_t>::min();
  for (const Source& s : sources) {
    if (s.at != std::numeric_limits<std::int64_t>::max()) end = std::max(end, s.at);
  }
  return end;
}

// The reach's start before `at`; the earliest instant when `at` is (no line says when it was
// written, or there is no line), which the reach cannot go before.
std::int64_t ReachBefore(std::int64_t at) {
  constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min();
  return at < kEarliest + kReachMilliseconds ? kEarliest : at - kReachMilliseconds;
}

// What one line means for the search.
enum class Verdict { kGoOn, kFound, kStop };

Verdict Examine(Source& s, std::string_view about, std::size_t k, std::optional<LastChange>& out) {
  const std::string& line = s.line;
  const bool named = line.find(about) != std::string::npos;
  const bool renumbering =
      std::any_of(std::begin(kRenumbering), std::end(kRenumbering),
                  [&](std::string_view e) { return line.find(e) != std::string::npos; });
  if (!named && !renumbering) return Verdict::kGoOn;
  std::optional<JournalEvent> e = EventOf(line);
  if (!e) return Verdict::kGoOn;
  if (Renumbers(e->body)) return Verdict::kStop;
  if (e->subject.record != k) return Verdict::kGoOn;
  if (const auto* f = std::get_if<FailedEvent>(&e->body)) s.failed.insert(f->of);
  if (ChangesNothing(e->body)) return Verdict::kGoOn;
  const bool failed = s.failed.contains(e->seq);
  out = LastChange{std::move(*e), s.file, failed};
  return Verdict::kFound;
}

// A clock-in found as the last change may have been closed by a clock-out (clear, missed
// clock-out) at another station whose clock is a little behind, stamped at or before it: that
// closer, the later change of the two, is the last change then. Only another file's can be:
// one writer's lines are in the order its changes were made.
void PreferItsCloser(const std::vector<Candidate>& candidates, Candidate& last) {
  const auto* in = std::get_if<ClockInEvent>(&last.change.event.body);
  if (in == nullptr) return;
  const ClockInEvent clock_in = *in;
  const std::int64_t from = last.at - kStationClockSkewMilliseconds;
  const Candidate* closer = nullptr;
  for (const Candidate& c : candidates) {
    if (c.order == last.order || c.at < from || c.change.failed ||
        !Closes(c.change.event.body, clock_in)) {
      continue;
    }
    if (closer == nullptr || Later(c.at, c.order, closer->at, closer->order)) closer = &c;
  }
  if (closer != nullptr) last = *closer;
}

// The last change among the files' own last ones: the newest by time of those no renumbering
// of another file stamped after them voids (each file's own renumbering comes before its
// change, in its order), or its closer.
std::optional<LastChange> Resolve(std::vector<Candidate> candidates,
                                  const std::vector<Renumbering>& renumberings) {
  std::erase_if(candidates, [&](const Candidate& c) {
    return std::any_of(renumberings.begin(), renumberings.end(), [&](const Renumbering& r) {
      return r.order != c.order && Later(r.at, r.order, c.at, c.order);
    });
  });
  if (candidates.empty()) return std::nullopt;
  Candidate last = *std::max_element(
      candidates.begin(), candidates.end(),
      [](const Candidate& a, const Candidate& b) { return Later(b.at, b.order, a.at, a.order); });
  PreferItsCloser(candidates, last);
  return std::move(last.change);
}

// The reach's horizon raised by a change or renumbering stamped `at`: what another file stamped
// longer than the reach before it cannot be the last change (it is older than this one, or a
// renumbering voids it), unless that file's clock was set back by more than the reach.
std::int64_t RaisedHorizon(std::int64_t horizon, std::int64_t at) {
  if (at == std::numeric_limits<std::int64_t>::max()) return horizon;
  return std::max(horizon, ReachBefore(at));
}

}  // namespace

std::optional<LastChange> LastCompactIn(const std::filesystem::path& journal_file,
                                        std::error_code& error) {
  error.clear();
  if (!std::filesystem::exists(journal_file, error)) return std::nullopt;
  BackwardLines lines(journal_file);
  std::set<std::uint64_t> failed;
  for (std::string line; lines.Previous(line);) {
    const bool compact = line.find(kRenumbering[0]) != std::string::npos;
    if (!compact && line.find("\"event\":\"failed\"") == std::string::npos) continue;
    std::optional<JournalEvent> e = EventOf(line);
    if (!e) continue;
    if (const auto* f = std::get_if<FailedEvent>(&e->body)) failed.insert(f->of);
    if (!std::holds_alternative<CompactEvent>(e->body)) continue;
    const bool did_fail = failed.contains(e->seq);
    return LastChange{std::move(*e), journal_file, did_fail};
  }
  error = lines.Error();
  return std::nullopt;
}

std::optional<LastChange> LastChangeAbout(const std::filesystem::path& data_dir, std::size_t k,
                                          std::error_code& error, ChangeSearchReach reach,
                                          ChangeSearchCost* cost) {
  error.clear();
  std::vector<Source> sources = OpenSources(data_dir, error);
  if (error) return std::nullopt;
  const std::string about = ",\"record\":" + std::to_string(k) + ",";
  std::int64_t horizon = reach == ChangeSearchReach::kJournalsEnd
                             ? ReachBefore(JournalsEnd(sources))
                             : std::numeric_limits<std::int64_t>::min();
  std::vector<Candidate> candidates;
  std::vector<Renumbering> renumberings;
  std::uint64_t counted = 0;  // of the sources closed
  // The files are read merged newest first, so that the horizon rises early; each file is read
  // on to its own last change about the record, a renumbering, or the horizon.
  while (!sources.empty()) {
    const std::size_t newest = Newest(sources);
    Source& s = sources[newest];
    if (s.at < horizon) break;  // every file's line left is older still, in the reach's terms
    std::optional<LastChange> change;
    const Verdict verdict = Examine(s, about, k, change);
    if (verdict == Verdict::kFound) {
      candidates.push_back({std::move(*change), s.at, s.order});
      horizon = RaisedHorizon(horizon, s.at);
    } else if (verdict == Verdict::kStop) {
      renumberings.push_back({s.at, s.order});
      horizon = RaisedHorizon(horizon, s.at);
    } else if (s.Step()) {
      continue;
    } else if (s.lines->Error()) {
      error = s.lines->Error();
      return std::nullopt;
    }
    counted += s.lines->BytesRead();
    sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(newest));
  }
  if (cost != nullptr) {
    cost->bytes_read = counted;
    for (const Source& s : sources) cost->bytes_read += s.lines->BytesRead();
  }
  return Resolve(std::move(candidates), renumberings);
}

}  // namespace ferrow
