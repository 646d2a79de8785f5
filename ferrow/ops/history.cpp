/*
 * Lists journal events, filtered by employee number and by a range of days. The options are
 * checked before the journal is looked for, so a mistyped date is reported as bad usage even where
 * no journal exists. Each event then passes the filter and is flattened into the texts of a
 * HistoryEvent, while faults met in the journal end as warnings beside the result instead of
 * stopping it.
 */
#include "ferrow/ops/history.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "ferrow/data/dates.h"
#include "ferrow/journal/journal.h"
#include "ferrow/journal/journal_log.h"

namespace ferrow::ops {
namespace {

using std::chrono::sys_days;

// Letter case is ignored, so "a12" finds "A12", but the length must match: "12" does not find
// "012". The casts matter because std::tolower is undefined for a negative char.
bool SameNumber(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A full date option, or nullopt when not given; bad usage when it is no date.
std::optional<admin::Date> DateOption(const std::optional<std::string>& text, const char* option) {
  if (!text) return std::nullopt;
  const auto date = admin::ParseIsoDate(*text);
  if (!date) {
    admin::BadUsage(std::string(option) + " \"" + *text + "\": give the date as YYYY-MM-DD");
  }
  return date;
}

// Which events are shown.
struct Filter {
  std::optional<std::string> number;
  std::optional<admin::Date> from, to;

  // An event without a number arrives here with an empty text, so a filter for a number such as 12
  // hides it. Both ends of the range are inclusive, and an end that was not given sets no limit.
  bool Shows(const std::string& event_number, const admin::Date& day) const {
    if (number && !SameNumber(event_number, *number)) return false;
    return !(from && sys_days{day} < sys_days{*from}) && !(to && sys_days{day} > sys_days{*to});
  }
};

// The number comes apart from the event because History has already taken it out for the filter.
HistoryEvent EventOf(const admin::LoggedEvent& e, std::string number) {
  const JournalEvent& event = e.event;
  return {event.at_text,
          event.by,
          std::string(EventName(event.body)),
          std::move(number),
          event.subject.record ? std::to_string(*event.subject.record) : "",
          admin::Describe(event),
          e.file.filename().string(),
          e.line};
}

}  // namespace

Outcome<HistoryResult> History(const Context& context, const HistoryArgs& args) {
  Operation op(context);
  return op.Run<HistoryResult>([&] {
    const Filter filter{args.number, DateOption(args.from, "--from"), DateOption(args.to, "--to")};
    if (filter.from && filter.to && sys_days{*filter.from} > sys_days{*filter.to}) {
      admin::BadUsage("--from " + admin::DateText(*filter.from) + " comes after --to " +
                      admin::DateText(*filter.to));
    }
    const auto& dir = op.Data().dir;
    if (!JournalIsOn(dir)) {
      admin::Fail(admin::FileMessage(JournalDir(dir),
                                     "no journal here; ferrow-admin journal start begins one"));
    }
    HistoryResult result;
    const auto faults = admin::ForEachJournalEvent(dir, [&](const admin::LoggedEvent& e) {
      std::string number = e.event.subject.number.value_or("");
      if (!filter.Shows(number, admin::LocalDate(e.event.at))) return;
      result.events.push_back(EventOf(e, std::move(number)));
    });
    for (const admin::LogFault& f : faults) {
      op.Warn(admin::LogFaultText(f) + " (ferrow-admin verify checks the whole journal)");
    }
    return result;
  });
}

}  // namespace ferrow::ops
