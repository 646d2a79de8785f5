// Input lines may end in CR LF (serial badge readers do); the CR is not part of the number.
// Input that is not code page 437 in UTF-8 is passed on as the bytes that were typed, which
// then match no employee number.
#include "ferrow/console.h"

#include <chrono>
#include <istream>
#include <ostream>
#include <thread>

#include "common/cp437.h"
#include "ferrow/punch.h"

namespace ferrow {
namespace {

std::string ToStation(const std::string& utf8) { return cp437::FromUtf8(utf8).value_or(utf8); }

// "  3) Warehouse": the zone number right-aligned in three columns.
std::string ZoneLine(int zone, std::string_view text) {
  std::string number = std::to_string(zone);
  std::string line(number.size() < 3 ? 3 - number.size() : 0, ' ');
  line += number;
  line += ") ";
  line += cp437::ToUtf8(text);
  return line;
}

// The zone named by an answer line, when it is a plain number from 1 to kZoneCount (blanks
// around it allowed).
std::optional<int> ParseZone(std::string_view answer) {
  const std::size_t first = answer.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  answer = answer.substr(first, answer.find_last_not_of(" \t") + 1 - first);
  if (answer.size() > 2) return std::nullopt;
  int zone = 0;
  for (char c : answer) {
    if (c < '0' || c > '9') return std::nullopt;
    zone = zone * 10 + (c - '0');
  }
  if (zone < 1 || zone > kZoneCount) return std::nullopt;
  return zone;
}

}  // namespace

ConsolePanel::ConsolePanel(std::istream& in, std::ostream& out, bool pauses, Sleep sleep)
    : in_(in), out_(out), pauses_(pauses), sleep_(std::move(sleep)) {}

void ConsolePanel::SetStatus(int line, std::string_view text) {
  WriteLine(std::to_string(line) + ": " + cp437::ToUtf8(text));
}

void ConsolePanel::Pause(int ms) {
  if (pauses_) sleep_(ms);
}

std::optional<int> ConsolePanel::ChooseZone(const ZoneChoice& choice) {
  WriteLine(cp437::ToUtf8(choice.full_name));
  for (int z = 1; z <= kZoneCount; ++z)
    WriteLine(ZoneLine(z, choice.zones[static_cast<std::size_t>(z - 1)]));
  const std::optional<std::string> answer = ReadLine();
  if (!answer) return std::nullopt;
  const std::optional<int> zone = ParseZone(*answer);
  if (!zone || !choice.selectable[static_cast<std::size_t>(*zone - 1)]) return std::nullopt;
  return zone;
}

void ConsolePanel::ShowHelp(std::string_view title, std::string_view text) {
  WriteLine(cp437::ToUtf8(title));
  WriteLine(cp437::ToUtf8(text));
}

bool ConsolePanel::NextNumber() {
  std::optional<std::string> line = ReadLine();
  if (!line) return false;
  number_ = ToStation(*line);
  return true;
}

std::optional<std::string> ConsolePanel::ReadLine() {
  std::string line;
  if (!std::getline(in_, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void ConsolePanel::WriteLine(std::string_view utf8) {
  // Flushed line by line: a script or badge reader waits for each line as it happens.
  out_ << utf8 << '\n' << std::flush;
}

int RunConsole(std::istream& in, std::ostream& out, const Clock& clock,
               const std::filesystem::path& data_dir, bool pauses,
               const std::string& station_name) {
  ConsolePanel panel(in, out, pauses,
                     [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
  Station station(panel, clock, data_dir, station_name);
  panel.SetStatus(1, kWaitingForInput);
  while (panel.NextNumber()) {
    station.getname();
    ShowWaiting(panel);
  }
  return 0;
}

}  // namespace ferrow
