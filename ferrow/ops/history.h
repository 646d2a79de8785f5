// The events of every journal file merged in time order, with their full dates: all of them,
// or one employee's, or those of a range of days.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ferrow/ops/operation.h"

namespace ferrow::ops {

struct HistoryArgs {
  std::optional<std::string> number;
  std::optional<std::string> from;  // YYYY-MM-DD
  std::optional<std::string> to;
};

struct HistoryEvent {
  std::string at;  // as the event holds it: 2026-12-31T22:00:00+01:00
  std::string by;
  std::string event;
  std::string number;
  std::string record;  // the record index as JSON, empty when the event names none
  std::string what;    // the event in words
  std::string file;    // the journal file's name
  std::size_t line = 0;
};

struct HistoryResult : Reported {
  std::vector<HistoryEvent> events;
};

Outcome<HistoryResult> History(const Context& context, const HistoryArgs& args);

}  // namespace ferrow::ops
