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
    Source s{file, std::make_unique<BackwardLines>(file), {}, 0, {}};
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

// A clock-in found as the newest change may have been closed by a clock-out (clear, missed
// clock-out) at another station whose clock is a little behind, stamped at or before it: that
// closer, the later change of the two, is the last change then. The other files are read on
// back to the clock-in's time less the clocks' skew; the clock-in's own file need not be, as
// one writer's lines are in the order its changes were made.
void PreferItsCloser(std::vector<Source>& others, std::string_view about, std::size_t k,
                     LastChange& found, std::error_code& error, std::uint64_t& counted) {
  const auto* in = std::get_if<ClockInEvent>(&found.event.body);
  if (in == nullptr) return;
  const ClockInEvent clock_in = *in;
  const std::int64_t from = found.event.at.UtcMilliseconds() - kStationClockSkewMilliseconds;
  while (!others.empty()) {
    const std::size_t newest = Newest(others);
    Source& s = others[newest];
    if (s.at < from) return;
    std::optional<LastChange> change;
    if (Examine(s, about, k, change) == Verdict::kStop) return;
    if (change && !change->failed && Closes(change->event.body, clock_in)) {
      found = std::move(*change);
      return;
    }
    // Another change of the record in this file: its lines before it are older still.
    if (!change && s.Step()) continue;
    if (s.lines->Error()) {
      error = s.lines->Error();
      return;
    }
    counted += s.lines->BytesRead();
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(newest));
  }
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
  const std::int64_t horizon = reach == ChangeSearchReach::kJournalsEnd
                                   ? JournalsEnd(sources) - kReachMilliseconds
                                   : std::numeric_limits<std::int64_t>::min();
  std::optional<LastChange> found;
  std::uint64_t counted = 0;  // of the sources closed
  const auto done = [&]() {
    if (cost != nullptr) {
      cost->bytes_read = counted;
      for (const Source& s : sources) cost->bytes_read += s.lines->BytesRead();
    }
    return found;
  };
  while (!sources.empty()) {
    const std::size_t newest = Newest(sources);
    Source& s = sources[newest];
    if (s.at < horizon) return done();  // every line left is older still
    const Verdict verdict = Examine(s, about, k, found);
    if (verdict == Verdict::kFound) {
      counted += s.lines->BytesRead();
      sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(newest));
      PreferItsCloser(sources, about, k, *found, error, counted);
      if (error) return std::nullopt;
    }
    if (verdict != Verdict::kGoOn) return done();
    if (s.Step()) continue;
    if (s.lines->Error()) {
      error = s.lines->Error();
      return std::nullopt;
    }
    counted += s.lines->BytesRead();
    sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(newest));
  }
  return done();
}

}  // namespace ferrow
