#include "ferrow/journal/clock_in_dates.h"

#include <fstream>

#include "ferrow/journal/journal.h"

namespace ferrow::admin::web {

void ClockInDates::Refresh() {
  std::error_code ec;
  const auto files = JournalFiles(data_dir_, ec);
  const std::lock_guard lock(mutex_);
  for (const auto& file : files) ReadFrom(file, read_to_[file]);
}

void ClockInDates::ReadFrom(const std::filesystem::path& file, std::uint64_t& offset) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return;
  if (size < offset) offset = 0;  // not the file read before: read it anew
  if (size == offset) return;
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string line;
  // Whole lines only: one still being written is read once it has its line end.
  while (std::getline(in, line) && !in.eof()) {
    offset += line.size() + 1;
    Take(line);
  }
}

void ClockInDates::Take(const std::string& line) {
  if (line.find("\"clock-in\"") == std::string::npos) return;  // most lines, without parsing
  const auto event = nlohmann::json::parse(line, nullptr, false);
  if (!event.is_object() || event.value("event", "") != journal_event::kClockIn) return;
  const auto number = event.find("number");
  const auto in = event.find("in");
  const auto at = event.find("at");
  if (number == event.end() || !number->is_string() || in == event.end() || !in->is_object() ||
      at == event.end() || !at->is_string()) {
    return;
  }
  const auto when = ParseAt(at->get<std::string>());
  if (!when) return;
  ClockIn& latest = latest_[number->get<std::string>()];
  if (when->utc_seconds < latest.at) return;  // files are read one after another
  latest = {when->utc_seconds, in->value("hour", -1), in->value("hundredths", -1)};
}

std::optional<std::int64_t> ClockInDates::ClockedInAt(const std::string& number, int hour,
                                                      int hundredths) const {
  const std::lock_guard lock(mutex_);
  const auto it = latest_.find(number);
  if (it == latest_.end() || it->second.hour != hour || it->second.hundredths != hundredths) {
    return std::nullopt;
  }
  return it->second.at;
}

}  // namespace ferrow::admin::web
