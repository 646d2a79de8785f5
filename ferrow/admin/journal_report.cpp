#include "ferrow/admin/journal_report.h"

#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "ferrow/admin/timesheet.h"

namespace ferrow::admin {
namespace {

int Member(const nlohmann::json& object, const char* key) {
  return object.contains(key) && object[key].is_number_integer() ? object[key].get<int>() : -1;
}

std::optional<int> Worked(const nlohmann::json& event) {
  if (!event.contains("in") || !event.contains("out")) return std::nullopt;
  const nlohmann::json &in = event["in"], &out = event["out"];
  if (!in.is_object() || !out.is_object()) return std::nullopt;
  const int ih = Member(in, "hour"), ihh = Member(in, "hundredths");
  const int oh = Member(out, "hour"), ohh = Member(out, "hundredths");
  if (ih < 0 || ih > 23 || oh < 0 || oh > 23 || ihh < 0 || ihh > 98 || ohh < 0 || ohh > 98) {
    return std::nullopt;
  }
  return WorkedHundredths(ih, ihh, oh, ohh);
}

}  // namespace

JournalShifts ReadJournalShifts(const std::filesystem::path& data_dir, const Date& from,
                                const Date& to) {
  JournalShifts result;
  std::vector<std::pair<std::string, std::uint64_t>> keys;  // (file, seq) of each shift
  std::set<std::pair<std::string, std::uint64_t>> failed;
  result.faults = ForEachJournalEvent(data_dir, [&](const LoggedEvent& e) {
    const nlohmann::json& event = e.line.event;
    const std::string name = event.value("event", "");
    const std::uint64_t seq = event.contains("seq") && event["seq"].is_number_unsigned()
                                  ? event["seq"].get<std::uint64_t>()
                                  : 0;
    if (name == journal_event::kFailed && event.contains("of") &&
        event["of"].is_number_unsigned()) {
      failed.insert({e.file.string(), event["of"].get<std::uint64_t>()});
      return;
    }
    if (name != journal_event::kClockOut) return;
    const int day = Member(event, "day");
    const auto worked = Worked(event);
    if (day < 1 || !worked || !event.contains("number") || !event["number"].is_string()) {
      result.faults.push_back(
          {e.file, {e.line.number, "a clock-out without its day, times or number"}});
      return;
    }
    const Date date = WorkDate(e.at, day);
    if (std::chrono::sys_days{date} < std::chrono::sys_days{from} ||
        std::chrono::sys_days{date} > std::chrono::sys_days{to}) {
      return;
    }
    result.shifts.push_back({event["number"].get<std::string>(), date, *worked});
    keys.emplace_back(e.file.string(), seq);
  });
  std::vector<JournalShift> kept;
  for (std::size_t i = 0; i < result.shifts.size(); ++i) {
    if (!failed.contains(keys[i])) kept.push_back(std::move(result.shifts[i]));
  }
  result.shifts = std::move(kept);
  return result;
}

Date WeekStart(const Date& date) {
  const std::chrono::sys_days d{date};
  const unsigned iso = std::chrono::weekday{d}.iso_encoding();  // Monday 1 .. Sunday 7
  return Date{d - std::chrono::days{iso - 1}};
}

std::string IsoWeekText(const Date& date) {
  // The ISO year is the year of the week's Thursday.
  const std::chrono::sys_days thursday =
      std::chrono::sys_days{WeekStart(date)} + std::chrono::days{3};
  const std::chrono::year year = Date{thursday}.year();
  const std::chrono::sys_days first_thursday_week =
      std::chrono::sys_days{WeekStart(Date{year, std::chrono::January, std::chrono::day{4}})};
  const auto week = (std::chrono::sys_days{WeekStart(date)} - first_thursday_week).count() / 7 + 1;
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "%04d-W%02d", static_cast<int>(year),
                static_cast<int>(week));
  return text.data();
}

std::vector<HoursRow> SumHours(const std::vector<JournalShift>& shifts, ReportBy by,
                               std::optional<int> overtime_after) {
  std::map<std::pair<std::string, std::chrono::sys_days>, int> sums;  // (number, first day)
  for (const JournalShift& s : shifts) {
    const Date first = by == ReportBy::kWeek ? WeekStart(s.work_date) : s.work_date;
    sums[{s.number, std::chrono::sys_days{first}}] += s.hundredths;
  }
  std::vector<HoursRow> rows;
  for (const auto& [key, hundredths] : sums) {
    const Date first{key.second};
    HoursRow row{key.first, DateText(first), first, first, hundredths, 0};
    if (by == ReportBy::kWeek) {
      row.period = IsoWeekText(first);
      row.last = Date{key.second + std::chrono::days{6}};
      if (overtime_after && hundredths > *overtime_after)
        row.overtime = hundredths - *overtime_after;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace ferrow::admin
