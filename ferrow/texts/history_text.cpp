#include "ferrow/texts/history_text.h"

#include "ferrow/texts/text_table.h"
#include "ferrow/texts/timesheet_text.h"

namespace ferrow::admin {
namespace {

constexpr const char* kEol = "\r\n";

std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t w = TextWidth(text);
  return w >= width ? text + " " : text + std::string(width - w, ' ');
}

std::string Row(const std::string& at, const std::string& by, const std::string& event,
                const std::string& number, const std::string& what) {
  return Padded(at, 27) + Padded(by, 18) + Padded(event, 14) + Padded(number, 8) + what + "\n";
}

// "2026-12-31 22:00:00 +01:00" for 2026-12-31T22:00:00+01:00 (an event's time is read whole
// before it is listed, so it has every part).
std::string AtText(const std::string& at) {
  // To the second, as the table's column is wide: a line's milliseconds are left out here.
  constexpr std::size_t kOffsetLength = 6;  // +01:00
  if (at.size() < 19 + kOffsetLength) return at;
  return at.substr(0, 10) + " " + at.substr(11, 8) + " " + at.substr(at.size() - kOffsetLength);
}

}  // namespace

std::string HistoryText(const ops::HistoryResult& history) {
  std::string text = Row("Date and time", "By", "Event", "Number", "What");
  for (const ops::HistoryEvent& e : history.events) {
    text += Row(AtText(e.at), e.by, e.event, e.number, e.what);
  }
  return text;
}

std::string HistoryCsv(const ops::HistoryResult& history) {
  std::string csv = std::string("at,by,event,number,record,details,journal,line") + kEol;
  for (const ops::HistoryEvent& e : history.events) {
    csv += CsvField(e.at) + "," + CsvText(e.by) + "," + CsvField(e.event) + "," +
           CsvField(e.number) + "," + e.record + "," + CsvText(e.what) + "," + CsvField(e.file) +
           "," + std::to_string(e.line) + kEol;
  }
  return csv;
}

}  // namespace ferrow::admin
