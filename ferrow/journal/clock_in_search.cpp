// Lines are read backwards and looked at cheaply first: the `at` text decides whether to read on,
// and only a line that names a clock-in is parsed as JSON. The hash chain is not checked here:
// a search that reads a file's end cannot check it, and verify does.
#include "ferrow/journal/clock_in_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <variant>

#include "ferrow/data/file_io.h"
#include "ferrow/journal/journal.h"

namespace ferrow {
namespace {

constexpr std::size_t kFirstChunk = std::size_t{16} << 10;
constexpr std::size_t kLargestChunk = std::size_t{256} << 10;
// A line longer than this is no event of ours; the file is not read further back.
constexpr std::size_t kLongestLine = kMaxJournalLineBytes;
constexpr std::string_view kAtMember = "\"at\":\"";
constexpr std::string_view kClockInMember = "\"event\":\"clock-in\"";
constexpr std::string_view kCompactMember = "\"event\":\"compact\"";
constexpr std::string_view kFailedMember = "\"event\":\"failed\"";

// The instant of a line's `at`, read without parsing the line.
std::optional<std::int64_t> LineInstant(std::string_view line) {
  const std::size_t from = line.find(kAtMember);
  if (from == std::string_view::npos) return std::nullopt;
  const std::size_t begin = from + kAtMember.size();
  const std::size_t end = line.find('"', begin);
  if (end == std::string_view::npos) return std::nullopt;
  const std::optional<EventTime> at = ParseAt(line.substr(begin, end - begin));
  if (!at) return std::nullopt;
  return at->utc_seconds;
}

// The clock-in event a line holds, when it holds one.
std::optional<JournalEvent> ClockInOf(const std::string& line) {
  if (line.find(kClockInMember) == std::string::npos) return std::nullopt;
  const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  EventRead read = ReadEvent(object);
  if (!read.event || !std::holds_alternative<ClockInEvent>(read.event->body)) return std::nullopt;
  return std::move(read.event);
}

bool Opened(const JournalEvent& event, const OpenClockIn& open) {
  const auto& in = std::get<ClockInEvent>(event.body);
  return event.subject.number == open.number && event.subject.record == open.record &&
         in.zone == open.zone && in.in == open.in;
}

// The search's state for one open clock-in.
struct Looking {
  const OpenClockIn* open = nullptr;
  ClockInSearchResult best;
  bool found_in_this_file = false;
};

// Whether a file holds a compact since the horizon that was not abandoned (its `failed` event,
// in the same file, names it).
bool HoldsCompactSince(const std::filesystem::path& file, const ClockInSearchOptions& options,
                       std::error_code& error, ClockInSearchCost& cost) {
  BackwardLineReader reader(file);
  std::vector<std::uint64_t> failed;
  bool found = false;
  for (std::string line; !found && reader.Previous(line);) {
    const std::optional<std::int64_t> instant = LineInstant(line);
    if (!instant) continue;
    if (options.horizon_utc && *instant < *options.horizon_utc) break;
    if (line.find(kCompactMember) == std::string::npos &&
        line.find(kFailedMember) == std::string::npos) {
      continue;
    }
    const EventRead read = ReadEvent(nlohmann::json::parse(line, nullptr, false));
    if (!read.event) continue;
    if (const auto* f = std::get_if<FailedEvent>(&read.event->body)) failed.push_back(f->of);
    found = std::holds_alternative<CompactEvent>(read.event->body) &&
            std::find(failed.begin(), failed.end(), read.event->seq) == failed.end();
  }
  if (reader.Error() && !error) error = reader.Error();
  ++cost.files;
  cost.bytes_read += reader.BytesRead();
  return found;
}

bool RenumberedSince(const std::vector<std::filesystem::path>& files,
                     const ClockInSearchOptions& options, std::error_code& error,
                     ClockInSearchCost& cost) {
  return std::any_of(files.begin(), files.end(), [&](const std::filesystem::path& file) {
    return HoldsCompactSince(file, options, error, cost);
  });
}

// Whether lines at `instant` and older in the file being read can change no answer.
bool Settled(const std::vector<Looking>& looking, std::int64_t instant) {
  return std::all_of(looking.begin(), looking.end(), [instant](const Looking& l) {
    return l.found_in_this_file ||
           (l.best.found == ClockInFound::kFound && l.best.at.utc_seconds >= instant);
  });
}

// Reads one file from its end; true when it reached back past the horizon.
bool SearchFile(const std::filesystem::path& file, std::vector<Looking>& looking,
                const ClockInSearchOptions& options, std::error_code& error,
                ClockInSearchCost& cost) {
  for (Looking& l : looking) l.found_in_this_file = false;
  BackwardLineReader reader(file);
  bool past_horizon = false;
  for (std::string line; reader.Previous(line);) {
    const std::optional<std::int64_t> instant = LineInstant(line);
    if (!instant) continue;  // not an event: the lines before it still are
    if (options.horizon_utc && *instant < *options.horizon_utc) {
      past_horizon = true;
      break;
    }
    if (Settled(looking, *instant)) break;
    const std::optional<JournalEvent> event = ClockInOf(line);
    if (!event) continue;
    for (Looking& l : looking) {
      if (l.found_in_this_file || !Opened(*event, *l.open)) continue;
      l.found_in_this_file = true;
      if (l.best.found != ClockInFound::kFound || event->at.utc_seconds > l.best.at.utc_seconds)
        l.best = {ClockInFound::kFound, event->at};
    }
  }
  if (reader.Error() && !error) error = reader.Error();
  ++cost.files;
  cost.bytes_read += reader.BytesRead();
  return past_horizon;
}

}  // namespace

std::int64_t UtcSeconds(const ClockReading& reading) {
  const std::chrono::year_month_day ymd{std::chrono::year{reading.year},
                                        std::chrono::month{static_cast<unsigned>(reading.month)},
                                        std::chrono::day{static_cast<unsigned>(reading.day)}};
  const std::int64_t days = std::chrono::sys_days{ymd}.time_since_epoch().count();
  return days * kSecondsPerDay + std::int64_t{reading.hour} * 3600 +
         std::int64_t{reading.minute} * 60 + reading.second - reading.utc_offset_seconds;
}

BackwardLineReader::BackwardLineReader(const std::filesystem::path& file)
    : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), chunk_(kFirstChunk) {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    error_ = ErrnoError();
    return;
  }
  start_ = static_cast<std::uint64_t>(st.st_size);
}

BackwardLineReader::~BackwardLineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool BackwardLineReader::ReadChunk() {
  if (buffer_.size() > kLongestLine) {
    error_ = std::make_error_code(std::errc::file_too_large);
    return false;
  }
  const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, start_));
  std::string chunk(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n =
        ::pread(fd_, chunk.data() + got, size - got, static_cast<off_t>(start_ - size + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n == 0 ? std::make_error_code(std::errc::io_error) : ErrnoError();
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  bytes_read_ += size;
  start_ -= size;
  buffer_.insert(0, chunk);
  chunk_ = std::min(chunk_ * 2, kLargestChunk);
  return true;
}

bool BackwardLineReader::Previous(std::string& line) {
  if (error_) return false;
  while (!dropped_tail_) {
    const std::size_t last_end = buffer_.rfind('\n');
    if (last_end != std::string::npos) {
      buffer_.resize(last_end + 1);
      dropped_tail_ = true;
    } else if (start_ == 0) {
      buffer_.clear();  // no whole line at all
      dropped_tail_ = true;
    } else if (!ReadChunk()) {
      return false;
    }
  }
  // buffer_ is empty or ends with the line end of the line to hand out.
  while (!buffer_.empty()) {
    const std::size_t end = buffer_.size() - 1;
    const std::size_t before = end == 0 ? std::string::npos : buffer_.rfind('\n', end - 1);
    if (before != std::string::npos || start_ == 0) {
      const std::size_t from = before == std::string::npos ? 0 : before + 1;
      line.assign(buffer_, from, end - from);
      buffer_.resize(from);
      return true;
    }
    if (!ReadChunk()) return false;
  }
  return false;
}

std::vector<ClockInSearchResult> FindClockInEvents(const std::filesystem::path& data_dir,
                                                   std::span<const OpenClockIn> open,
                                                   const ClockInSearchOptions& options,
                                                   std::error_code& error,
                                                   ClockInSearchCost* cost) {
  ClockInSearchCost ignored;
  ClockInSearchCost& counted = cost != nullptr ? *cost : ignored;
  std::vector<Looking> looking(open.size());
  for (std::size_t i = 0; i < open.size(); ++i) looking[i].open = &open[i];
  std::vector<std::filesystem::path> files = JournalFiles(data_dir, error);
  if (options.first_file) {
    const auto own = std::find(files.begin(), files.end(), *options.first_file);
    if (own != files.end()) std::rotate(files.begin(), own, own + 1);
  }
  bool past_horizon = false;
  if (!open.empty()) {
    for (const std::filesystem::path& file : files) {
      past_horizon = SearchFile(file, looking, options, error, counted) || past_horizon;
    }
  }
  // A clock-in not found under its record's index may have been made before a compact moved
  // the record (its event holds the index of then): with a compact since the horizon, not
  // finding it says nothing of its age. Only then are the compacts looked for.
  const bool any_missing = std::any_of(looking.begin(), looking.end(), [](const Looking& l) {
    return l.best.found != ClockInFound::kFound;
  });
  if (past_horizon && any_missing && RenumberedSince(files, options, error, counted)) {
    past_horizon = false;
  }
  std::vector<ClockInSearchResult> results;
  results.reserve(looking.size());
  for (const Looking& l : looking) {
    ClockInSearchResult r = l.best;
    if (r.found != ClockInFound::kFound && past_horizon) r.found = ClockInFound::kBeyondHorizon;
    results.push_back(r);
  }
  return results;
}

ClockInSearchResult FindClockInEvent(const std::filesystem::path& data_dir, const OpenClockIn& open,
                                     const ClockInSearchOptions& options, std::error_code& error,
                                     ClockInSearchCost* cost) {
  return FindClockInEvents(data_dir, std::span(&open, 1), options, error, cost).front();
}

}  // namespace ferrow
