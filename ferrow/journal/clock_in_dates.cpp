#include "ferrow/journal/clock_in_dates.h"

#include <variant>

namespace ferrow::admin::web {

void ClockInDates::Refresh() {
  std::error_code ec;
  const auto files = JournalFiles(data_dir_, ec);
  const std::lock_guard lock(mutex_);
  for (const auto& file : files) ReadFrom(file, followed_[file]);
}

void ClockInDates::ReadFrom(const std::filesystem::path& file,
                            std::unique_ptr<JournalReader>& reader) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return;
  // Not the file read before (shorter than what was read of it): read it anew.
  if (!reader || size < reader->WholeLinesEnd()) reader = std::make_unique<JournalReader>(file);
  if (size == reader->WholeLinesEnd()) return;
  // Whole lines only: one still being written is read once it has its line end.
  for (JournalLine line; reader->NextWhole(line);) {
    // Most lines are no clock-in: those are left unread.
    if (line.text.find(journal_event::kClockIn) == std::string::npos) continue;
    Take(ReadEvent(line.event));
  }
}

void ClockInDates::Take(const EventRead& read) {
  if (!read.event || !read.event->subject.number) return;
  const auto* in = std::get_if<ClockInEvent>(&read.event->body);
  if (in == nullptr) return;
  Latest& latest = latest_[*read.event->subject.number];
  if (read.event->at.utc_seconds < latest.at.utc_seconds) return;  // files are read one by one
  latest = {read.event->at, in->in};
}

std::optional<std::int64_t> ClockInDates::ClockedInAt(const std::string& number, int hour,
                                                      int hundredths) const {
  const auto at = ClockedInTime(number, hour, hundredths);
  if (!at) return std::nullopt;
  return at->utc_seconds;
}

std::optional<EventTime> ClockInDates::ClockedInTime(const std::string& number, int hour,
                                                     int hundredths) const {
  const std::lock_guard lock(mutex_);
  const auto it = latest_.find(number);
  if (it == latest_.end() || it->second.in != StoredClock{hour, hundredths}) return std::nullopt;
  return it->second.at;
}

}  // namespace ferrow::admin::web
