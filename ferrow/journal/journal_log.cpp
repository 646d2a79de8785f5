// The merge keeps one reader per file with its next event; the earliest goes next.
#include "ferrow/journal/journal_log.h"

#include <array>
#include <cstdio>
#include <memory>
#include <queue>

#include "ferrow/data/calendar.h"
#include "ferrow/data/dates.h"

namespace ferrow::admin {
namespace {

// NOLINTNEXTLINE(bugprone-exception-escape): nlohmann::json's special members only assert.
struct Source {
  std::filesystem::path file;
  std::unique_ptr<JournalReader> reader;
  JournalLine line;
  EventTime at;
  std::size_t order = 0;     // the file's place in name order
  std::size_t reported = 0;  // faults handed on so far
};

// Moves the source to its next line with a readable event; false at its end.
bool Advance(Source& s) {
  while (s.reader->Next(s.line)) {
    if (!s.line.event.is_object() || !s.line.event.contains("at") ||
        !s.line.event["at"].is_string()) {
      continue;
    }
    const auto at = ParseAt(s.line.event["at"].get_ref<const std::string&>());
    if (!at) continue;
    s.at = *at;
    return true;
  }
  return false;
}

void TakeFaults(Source& s, std::vector<LogFault>& faults) {
  const auto& found = s.reader->Faults();
  for (; s.reported < found.size(); ++s.reported) faults.push_back({s.file, found[s.reported]});
}

std::string Get(const nlohmann::json& event, const char* key) {
  if (!event.contains(key)) return "";
  const nlohmann::json& v = event[key];
  return v.is_string() ? v.get<std::string>() : v.dump();
}

int GetInt(const nlohmann::json& event, const char* key) {
  return event.contains(key) && event[key].is_number_integer() ? event[key].get<int>() : 0;
}

std::string TimeOf(const nlohmann::json& event, const char* key) {
  if (!event.contains(key) || !event[key].is_object()) return "?";
  const nlohmann::json& t = event[key];
  return ClockHHMM(GetInt(t, "hour"), GetInt(t, "hundredths"));
}

}  // namespace

std::vector<LogFault> ForEachJournalEvent(const std::filesystem::path& data_dir,
                                          const std::function<void(const LoggedEvent&)>& visit) {
  std::vector<LogFault> faults;
  std::error_code error;
  const std::vector<std::filesystem::path> files = JournalFiles(data_dir, error);
  if (error) faults.push_back({JournalDir(data_dir), {0, "cannot list it: " + error.message()}});
  std::vector<Source> sources(files.size());
  auto later = [&](std::size_t a, std::size_t b) {
    const Source &x = sources[a], &y = sources[b];
    return x.at.utc_seconds != y.at.utc_seconds ? x.at.utc_seconds > y.at.utc_seconds
                                                : x.order > y.order;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> next(later);
  for (std::size_t i = 0; i < files.size(); ++i) {
    sources[i].file = files[i];
    sources[i].order = i;
    sources[i].reader = std::make_unique<JournalReader>(files[i]);
    if (Advance(sources[i])) next.push(i);
  }
  while (!next.empty()) {
    const std::size_t i = next.top();
    next.pop();
    Source& s = sources[i];
    visit({s.file, s.line, s.at});
    if (Advance(s)) next.push(i);
  }
  for (Source& s : sources) {
    TakeFaults(s, faults);
    if (s.reader->Error()) {
      faults.push_back({s.file, {0, "cannot read: " + s.reader->Error().message()}});
    }
  }
  return faults;
}

std::string LogFaultText(const LogFault& f) {
  if (f.fault.line == 0) return f.file.string() + ": " + f.fault.what;
  return f.file.string() + " line " + std::to_string(f.fault.line) + ": " + f.fault.what;
}

std::string DateText(const Date& date) {
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text.data();
}

std::optional<Date> ParseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto at = ParseAt(std::string(text) + "T00:00:00+00:00");
  if (!at) return std::nullopt;
  return LocalDate(*at);
}

Date LocalDate(const EventTime& at) {
  return Date{std::chrono::year{at.local.year},
              std::chrono::month{static_cast<unsigned>(at.local.month)},
              std::chrono::day{static_cast<unsigned>(at.local.day)}};
}

int DayNumber(const Date& date) {
  return Calendar::DayOfYear(static_cast<int>(static_cast<unsigned>(date.month())),
                             static_cast<int>(static_cast<unsigned>(date.day())));
}

Date WorkDate(const EventTime& at, int day) {
  // Day 60 is two dates in a leap year; a year back holds every day number.
  std::chrono::sys_days d{LocalDate(at)};
  for (int back = 0; back <= 366; ++back, d -= std::chrono::days{1}) {
    if (DayNumber(Date{d}) == day) return Date{d};
  }
  return LocalDate(at);  // a day number no date has (366): the event's own date
}

std::string Describe(const nlohmann::json& e, const EventTime& at) {
  const std::string event = Get(e, "event");
  std::string text;
  if (event == journal_event::kClockIn) {
    text = "zone " + Get(e, "zone") + ", in " + TimeOf(e, "in");
  } else if (event == journal_event::kClockOut) {
    text = DateText(WorkDate(at, GetInt(e, "day"))) + " slot " + Get(e, "slot") + ", " +
           TimeOf(e, "in") + " to " + TimeOf(e, "out") + ", zone " + Get(e, "zone");
  } else if (event == journal_event::kRefused) {
    text = Get(e, "why");
  } else if (event == journal_event::kFailed) {
    text = "seq " + Get(e, "of") + " did not happen";
  } else if (event == journal_event::kAdd || event == journal_event::kRemove) {
    text = Get(e, "first") + " " + Get(e, "last") + ", zones " + Get(e, "zones");
  } else if (event == journal_event::kEdit && e.contains("changes") && e["changes"].is_array()) {
    for (const auto& c : e["changes"]) {
      text += (text.empty() ? "" : "; ") + Get(c, "field") + ": " + Get(c, "old") + " -> " +
              Get(c, "new");
    }
  } else if (event == journal_event::kClear) {
    text = "open clock-in " + TimeOf(e, "in") + ", zone " + Get(e, "zone") + " cleared";
  } else if (event == journal_event::kZone) {
    text = "zone " + Get(e, "zone") + ": " + Get(e, "old") + " -> " + Get(e, "new");
  } else if (event == journal_event::kInit) {
    text = "employee.dat " + Get(e, "employee.dat") + ", tcinit.dat " + Get(e, "tcinit.dat");
  } else if (event == journal_event::kJournalStart) {
    text = Get(e, "records") + " records then";
  } else if (event == journal_event::kDemo) {
    text = Get(e, "records") + " sample records replace employee.dat";
  } else if (event == journal_event::kRepair) {
    text = Get(e, "tail_bytes") + " bytes at offset " + Get(e, "offset") + " cut off, kept in " +
           Get(e, "side");
  } else if (event == journal_event::kCompact) {
    text = "kept " + std::to_string(e.contains("kept") ? e["kept"].size() : 0) + " records";
  }
  if (e.contains("reason")) text += (text.empty() ? "" : "; ") + ("reason: " + Get(e, "reason"));
  return text;
}

}  // namespace ferrow::admin
