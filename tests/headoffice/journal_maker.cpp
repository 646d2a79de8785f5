/*
 * Builds journal lines in memory and chains them: each Add hashes its event together with the
 * previous line's hash, so the order of calls fixes every later line.
 */
#include "tests/headoffice/journal_maker.h"

namespace ferrow::testing {

nlohmann::ordered_json ClockOutMembers(const Shift& s) {
  // The year is not passed on: "2026-12-31" gives month 12 and day 31.
  const int month = std::stoi(s.work_day.substr(5, 2));
  const int day = std::stoi(s.work_day.substr(8, 2));
  return {{"day", Calendar::DayOfYear(month, day)},
          {"slot", s.slot},
          {"in", {{"hour", s.in_hour}, {"hundredths", s.in_hundredths}}},
          {"out", {{"hour", s.out_hour}, {"hundredths", s.out_hundredths}}},
          {"zone", s.zone}};
}

JournalMaker::JournalMaker(const std::filesystem::path& file)
    : out_(file, std::ios::binary | std::ios::trunc) {}

std::string JournalMaker::Add(const ClockReading& at, std::string_view by, std::string_view event,
                              const EventSubject& subject, const nlohmann::ordered_json& members) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["seq"] = ++seq_;
  object["at"] = FormatAt(at);
  object["by"] = by;
  object["event"] = event;
  object["number"] = subject.number ? nlohmann::ordered_json(*subject.number) : nullptr;
  object["record"] = subject.record ? nlohmann::ordered_json(*subject.record) : nullptr;
  // The default argument is null, not an object, so it adds nothing.
  if (members.is_object()) {
    for (const auto& [key, value] : members.items()) object[key] = value;
  }
  std::string line = object.dump();
  // The closing brace comes off so that the hash covers the members before it; the brace returns
  // after the hash member.
  line.pop_back();
  hash_ = ChainHash(hash_, line);
  line += ",\"hash\":\"" + hash_ + "\"}";
  out_ << line << '\n';
  return line;
}

}  // namespace ferrow::testing
